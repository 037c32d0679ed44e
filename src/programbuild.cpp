/*
 * Carries out the steps of a program build in two ways: one forwards each to a ShaderProgram, the
 * other calls GL directly. Stages are added before linking, and the log is read after the step it
 * describes, since the next step replaces it.
 */
#include "programbuild.h"

ToolkitProgramBuild::ToolkitProgramBuild(std::unique_ptr<ShaderProgram> program)
    : program(std::move(program))
{
}

ToolkitProgramBuild::~ToolkitProgramBuild()
{
    // After take() the pointer is null, so the new owner's program keeps its shaders.
    if (program)
        program->removeAllShaders();
}

bool ToolkitProgramBuild::addStage(int type, const QByteArray& source)
{
    return program->addShaderFromSourceCode(ShaderStage::ShaderType(type), source);
}

bool ToolkitProgramBuild::link()
{
    return program->link();
}

QString ToolkitProgramBuild::log() const
{
    return program->log();
}

ShaderProgram* ToolkitProgramBuild::take()
{
    return program.release();
}

GLuint ToolkitProgramBuild::programId() const
{
    return program ? program->programId() : 0;
}

namespace {
// A shader's or a program's info log, as the toolkit's class gives it.
template <typename LengthQuery, typename LogQuery>
QString infoLog(GLuint object, LengthQuery queryLength, LogQuery queryLog)
{
    GLint length = 0;
    queryLength(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating null, so 1 means an empty log.
    if (length <= 1)
        return QString();
    QByteArray log(length, '\0');
    GLsizei written = 0;
    queryLog(object, length, &written, log.data());
    // The written count leaves out the terminator: for "ab" the length is 3 and written is 2.
    log.truncate(written);
    return QString::fromLatin1(log); // as the toolkit reads it
}
} // namespace

PlainProgramBuild::PlainProgramBuild()
    : program(glCreateProgram())
{
}

PlainProgramBuild::~PlainProgramBuild()
{
    // GL only marks an attached shader for deletion; it goes once the program is deleted.
    for (const GLuint shader : shaders)
        glDeleteShader(shader);
    glDeleteProgram(program);
}

bool PlainProgramBuild::addStage(int type, const QByteArray& source)
{
    const GLuint shader = glCreateShader(type == 1 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.constData();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // Read before a failed shader is deleted, and kept on success too, so warnings are not lost.
    lastLog = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (!compiled) {
        glDeleteShader(shader);
        return false;
    }
    glAttachShader(program, shader);
    // Only attached shaders are listed, so the destructor does not delete a failed one again.
    shaders << shader;
    return true;
}

bool PlainProgramBuild::link()
{
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    lastLog = infoLog(program, glGetProgramiv, glGetProgramInfoLog);
    return linked == GL_TRUE;
}

QString PlainProgramBuild::log() const
{
    return lastLog;
}
