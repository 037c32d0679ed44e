#ifndef GLSLPAD_SHADEREDIT_H
#define GLSLPAD_SHADEREDIT_H

#include <QByteArray>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QVector>

class LineNumberMargin;
class QSyntaxHighlighter;
class QTextBlock;
class QTextDocument;
class Window;

// A line of a stage's text that a paragraph of the compile pane names: a line of that stage's log
// that begins as Mesa writes a place, "0:LINE(COLUMN)".
struct LoggedLine {
    int stage = 0; // a shader type code; 0 when the paragraph names no line
    int line = 0;  // counted from 1, as the log counts; may lie outside the text
};
LoggedLine loggedLineOf(const QTextBlock& paneParagraph);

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

    // Puts a line (counted from 1) in the middle of the view, with the cursor on it, and
    // highlights it until the cursor moves.
    void showLine(int line);
    // Empties the editor, which then says how to show a stage.
    void showNoStage();
    // Marks the lines of the stage shown that the pane's logs name, each with its log lines as
    // tooltip, in place of the marks of the last build.
    void markLoggedLines(const QTextDocument* pane);

    static const char noStageHint[];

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
    // Whether each stage was read from its file (or written to it) since the pair was chosen; an
    // empty file read is text like any other.
    bool fragmentFileRead = false;
    bool vertexFileRead = false;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Reads the file at a byte path, after the warning box when it cannot be read.
    QString readFile(const QByteArray& path);
    void resetStage(int type);
    QString& fileText(int type);
    bool& fileRead(int type);
    // Shows a new text for the stage shown, with the cursor on its line where that line remains.
    void showKeepingCursorLine(const QString& text);
    // Shows a stage's text in place of the other's: the undo history starts again.
    void showStageText(const QString& text);
    // Replaces the text shown as one edit, which Ctrl+Z takes back.
    void replaceTextUndoably(const QString& text);
    void useTabStopOfFourSpaces();
    void placeLineNumbers();
    void clearShownLine();
    void clearLineMarks();
    QString lineMarkText(const QTextBlock& line) const;
    void applyExtraSelections();

    LineNumberMargin* lineNumbers = nullptr;
    QSyntaxHighlighter* highlighter = nullptr;
    QTextCursor shownLine; // the line a click on the pane put in view; null once the cursor moves
    struct LineMark {
        QTextCursor text; // the marked line's text, kept in place by the edits around it
        QString log;      // the log lines that name it
    };
    QVector<LineMark> lineMarks;
    bool stageShown = false;
    bool shownOnce = false; // the layout without wrapping, the tab stop and the margin's width are set
    bool fontChanged = false; // a font was set before the first show: it is kept
};

#endif
