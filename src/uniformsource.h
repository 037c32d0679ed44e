#ifndef GLSLPAD_UNIFORMSOURCE_H
#define GLSLPAD_UNIFORMSOURCE_H

// What the uniforms panel reads from a pair's source texts, without the GL: where each uniform is
// first declared, and the hints of the comment that ends its declaration's line. A range
// ("// 0.0 .. 10.0") sets a slider's ends; "colour" or "color" marks a vec3 or vec4 as a colour;
// both may stand together ("// colour 0 .. 1"). A comment that holds neither is no hint, and
// nothing a text holds makes the reading fail.

#include <QByteArray>
#include <QHash>
#include <QString>

struct UniformHint {
    bool hasRange = false;
    double low = 0.0;
    double high = 1.0;
    bool colour = false;

    bool operator==(const UniformHint& other) const
    {
        return hasRange == other.hasRange && low == other.low && high == other.high && colour == other.colour;
    }
    bool operator!=(const UniformHint& other) const { return !(*this == other); }
};

// The hints of one comment's text (what follows "//").
UniformHint hintOfComment(const QString& comment);

struct UniformStatement;

class UniformSource
{
public:
    // Reads the declarations of both stages, the vertex stage's first.
    static UniformSource read(const QByteArray& vertex, const QByteArray& fragment);

    // For a name as the driver reports it ("gain", "tint[2]", "light.colour", "lights[1].colour"):
    // the place of its uniform's first declaration, counted over both texts in order; -1 when no
    // text declares it.
    int orderOf(const QString& driverName) const;
    // The hint of its declaration, or of the struct member's.
    UniformHint hintOf(const QString& driverName) const;

private:
    void readStage(const QByteArray& text);
    void readStatement(const UniformStatement& statement);
    void readStruct(const UniformStatement& statement, int& at);

    int nextOrder = 0;
    QHash<QString, int> order;           // uniform name -> place of its first declaration
    QHash<QString, UniformHint> hints;   // uniform name, or "Struct.member" -> hint
    QHash<QString, QString> types;       // uniform name, or "Struct.member" -> its type's name
    QString lastStructName;              // of the struct read last
    int anonymousStructs = 0;
};

#endif
