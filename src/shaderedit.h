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
    // The same for one stage.
    bool stageHoldsUnsavedText(int type);
    // The text of a stage held here: the document for the stage shown, the stored source otherwise.
    QString heldText(int type);
    // True when the stage's file no longer holds what the editor last read from it (or saved).
    bool fileChangedSinceRead(int type);
    // Writes the stage's held text to its file; on success its edited flag is cleared. The
    // system's text for why it could not be written, or an empty string.
    QString saveStage(int type);
    // The stage's file changed on disk: a stage whose text is still what was read from the file
    // takes the new file's text. False when the stage keeps edited text of its own.
    bool followFile(int type);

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
    // What the editor last read from each stage's file, or wrote to it: a null string before.
    QString fragmentFileText;
    QString vertexFileText;

private:
    // Reads the file at a byte path, after the warning box when it cannot be read.
    QString readFile(const QByteArray& path);
    void resetStage(int type);
    QString& fileText(int type);
    // Shows a new text for the stage shown, with the cursor on its line where that line remains.
    void showKeepingCursorLine(const QString& text);
};

#endif
