#ifndef GLSLPAD_PROGRAMBUILD_H
#define GLSLPAD_PROGRAMBUILD_H

// The two program classes a build fills: the toolkit's, under a context the toolkit made, and plain
// GL, under a context it knows nothing of (surfaceless EGL).

#include "glcompat.h"
#include "renderer.h"

#include <memory>

// A program that is not taken is deleted with the build, while the context is current.
class ToolkitProgramBuild : public ProgramBuild
{
public:
    explicit ToolkitProgramBuild(std::unique_ptr<ShaderProgram> program);
    ~ToolkitProgramBuild() override;
    ToolkitProgramBuild(const ToolkitProgramBuild&) = delete;
    ToolkitProgramBuild& operator=(const ToolkitProgramBuild&) = delete;

    bool addStage(int type, const QByteArray& source) override;
    bool link() override;
    QString log() const override;
    // The program itself, which the caller owns from then on.
    ShaderProgram* take();
    GLuint programId() const override;

private:
    std::unique_ptr<ShaderProgram> program;
};

// The program object and its shaders are deleted with the build, while the context is current.
class PlainProgramBuild : public ProgramBuild
{
public:
    PlainProgramBuild();
    ~PlainProgramBuild() override;
    PlainProgramBuild(const PlainProgramBuild&) = delete;
    PlainProgramBuild& operator=(const PlainProgramBuild&) = delete;

    bool addStage(int type, const QByteArray& source) override;
    bool link() override;
    QString log() const override;
    GLuint programId() const override { return program; }

private:
    GLuint program = 0;
    QVector<GLuint> shaders;
    QString lastLog;
};

#endif
