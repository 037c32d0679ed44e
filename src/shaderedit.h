#ifndef GLSLPAD_SHADEREDIT_H
#define GLSLPAD_SHADEREDIT_H

#include <QByteArray>
#include <QString>
#include <QTextEdit>

class Window;

// Holds the vertex (type 1) and fragment (type 2) source texts and shows one of them for editing.
class ShaderEdit : public QTextEdit
{
    Q_OBJECT

public:
    ShaderEdit(Window* window, QWidget* parent);
    ~ShaderEdit() override;

    void loadDocument(const QByteArray& name, int type);
    void loadShader(int type);
    QString* getShader(int type);
    // True when the text of a stage held here, stored or shown, differs from that stage's file
    // (a file that cannot be read differs from any text). Empty texts hold nothing.
    bool holdsUnsavedText();

public slots:
    void validate();
    void resetFragment();
    void resetVertex();

public:
    int currentType = 0;
    Window* window = nullptr;
    QString fragmentSource;
    QString vertexSource;
    bool fragmentEdited = false;
    bool vertexEdited = false;

private:
    // Reads the file at a byte path, after the warning box when it cannot be read.
    QString readFile(const QByteArray& path);
    void resetStage(int type);
};

#endif
