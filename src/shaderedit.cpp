#include "shaderedit.h"

#include "assets.h"
#include "follow.h"
#include "glcompat.h"
#include "glwidget.h"
#include "highlighting.h"
#include "mainwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextStream>
#include <QToolTip>

#include <algorithm>

// The numbers of the lines in view, right-aligned in the editor's font, in a strip left of the
// text that is as wide as the largest number needs.
class LineNumberMargin : public QWidget
{
public:
    explicit LineNumberMargin(QTextEdit* editor)
        : QWidget(editor)
        , editor(editor)
    {
    }

    int neededWidth() const
    {
        const int digits = QString::number(std::max(1, editor->document()->blockCount())).size();
        return 2 * padding + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        // Document coordinates less the scroll are the viewport's, whose top is this strip's top.
        const int scroll = editor->verticalScrollBar()->value();
        const QAbstractTextDocumentLayout* layout = editor->document()->documentLayout();
        for (QTextBlock block = firstBlockInView(); block.isValid(); block = block.next()) {
            const qreal top = layout->blockBoundingRect(block).top() - scroll;
            if (top > height())
                break;
            const QTextLine firstLine = block.layout()->lineAt(0);
            if (!firstLine.isValid())
                continue;
            const QString number = QString::number(block.blockNumber() + 1);
            const qreal x = width() - padding - fontMetrics().horizontalAdvance(number);
            painter.drawText(QPointF(x, top + firstLine.y() + firstLine.ascent()), number);
        }
    }

private:
    // The view's hit test finds it at once, but it can answer from a layout not yet complete: the
    // line found is checked against the layout, and the lines above it taken while they show.
    QTextBlock firstBlockInView() const
    {
        const int scroll = editor->verticalScrollBar()->value();
        const QAbstractTextDocumentLayout* layout = editor->document()->documentLayout();
        QTextBlock block = editor->cursorForPosition(QPoint(0, 0)).block();
        while (block.previous().isValid() && layout->blockBoundingRect(block.previous()).bottom() > scroll)
            block = block.previous();
        return block;
    }

    static constexpr int padding = 4;
    QTextEdit* editor;
};

LoggedLine loggedLineOf(const QTextBlock& paneParagraph)
{
    static const QRegularExpression sourcePlace(R"(^\s*0:(\d+)\(\d+\))");
    const PaneMark mark = PaneMark::of(paneParagraph);
    if (mark.role != PaneMark::Role::Log || mark.stage == PaneMark::program)
        return {};
    const QRegularExpressionMatch place = sourcePlace.match(paneParagraph.text());
    if (!place.hasMatch())
        return {};
    return {mark.stage, place.captured(1).toInt()};
}

namespace {
// Fixed pitch judged by the advances, as the eye sees it: fontconfig gives some fixed fonts no
// spacing property ("Noto Sans Mono"), and the toolkit then calls them proportional.
bool hasEvenAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('m'));
    for (const char glyph : {'i', 'W', ' '}) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(glyph)), advance))
            return false;
    }
    return advance > 0;
}

// The system's fixed font; when its glyphs are not as wide as one another, the first of the usual
// monospace families that has them so.
QFont editorFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (hasEvenAdvances(system))
        return system;
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono",
                               "Source Code Pro", "Ubuntu Mono", "Courier New", "Courier", "monospace"}) {
        QFont font(QString::fromLatin1(family));
        font.setPointSizeF(system.pointSizeF());
        font.setStyleHint(QFont::TypeWriter);
        if (hasEvenAdvances(font))
            return font;
    }
    return system;
}
} // namespace

const char ShaderEdit::noStageHint[] = "Press \"Vertex shader\" or \"Fragment shader\" to edit a stage.";

ShaderEdit::ShaderEdit(Window* window, QWidget* parent)
    : QTextEdit(parent)
    , window(window)
    , lineNumbers(new LineNumberMargin(this))
{
    // The font is judged, the text laid out without wrapping, and the tab stop and the margin
    // measured when the editor is first shown (see showEvent): until then it has the system's
    // fixed font, unmeasured.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fontChanged = false;
    setPlaceholderText(noStageHint);

    connect(document(), &QTextDocument::blockCountChanged, this, &ShaderEdit::placeLineNumbers);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, lineNumbers, qOverload<>(&QWidget::update));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, lineNumbers,
            qOverload<>(&QWidget::update));
    connect(this, &QTextEdit::cursorPositionChanged, this, &ShaderEdit::clearShownLine);
}

ShaderEdit::~ShaderEdit() = default;

QString* ShaderEdit::getShader(int type)
{
    if (type == 1)
        return &vertexSource;
    if (type == 2)
        return &fragmentSource;
    return nullptr;
}

namespace {
// The wait cursor for the lifetime of the guard: every way out of its scope restores it.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void warnCannotRead(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, "Log warning", text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // a file name is shown as it is, whatever it holds
    box.exec();
}

// Decodes a shader file's text as the editor's text stream reads it: UTF-8, whatever the locale,
// the text the program compiles from the editor (as UTF-8) holding the same characters.
QString decodedText(const QByteArray& bytes)
{
    QTextStream stream(bytes);
    glcompat::useUtf8(stream);
    return stream.readAll();
}

// The bytes of a text as the editor's text stream reads them back: UTF-8 too.
QByteArray encodedText(const QString& text)
{
    QByteArray bytes;
    QTextStream stream(&bytes);
    glcompat::useUtf8(stream);
    stream << text;
    stream.flush();
    return bytes;
}

// The text of a shader file as the editor would show it, or a null string when it cannot be read.
QString shownFileText(const QByteArray& path)
{
    const Catalogue::ShaderFile file = Catalogue::readShaderFile(path, QIODevice::ReadOnly | QIODevice::Text);
    if (file.status != Catalogue::ShaderFile::Status::Read)
        return QString();
    // The document turns a few characters into others (no-break spaces, line separators).
    QTextDocument document;
    document.setPlainText(decodedText(file.bytes));
    return document.toPlainText();
}
} // namespace

QString ShaderEdit::readFile(const QByteArray& path)
{
    const Catalogue::ShaderFile file = Catalogue::readShaderFile(path, QIODevice::ReadOnly | QIODevice::Text);
    if (file.status == Catalogue::ShaderFile::Status::TooLarge)
        warnCannotRead(this, file.tooLarge);
    else if (file.status == Catalogue::ShaderFile::Status::Unreadable)
        warnCannotRead(this, "Cannot read file " + QFile::decodeName(path));
    const WaitCursor busy; // only once the box is gone
    return decodedText(file.bytes);
}

QString ShaderEdit::heldText(int type)
{
    return type == currentType ? toPlainText() : *getShader(type);
}

// Text the file holds is saved; else the text is unsaved when it was edited since it was read or
// written, or when its file is gone. An unedited stage whose file another program changed holds
// nothing of the user's: following takes the new file in.
bool ShaderEdit::stageHoldsUnsavedText(int type)
{
    const QString held = heldText(type);
    if (held.isEmpty())
        return false;
    const QString onDisk = shownFileText(Catalogue::shaderStagePath(*window->shaderName, type));
    if (onDisk.isNull())
        return true;
    return held != onDisk && held != fileText(type);
}

bool ShaderEdit::holdsUnsavedText()
{
    return stageHoldsUnsavedText(1) || stageHoldsUnsavedText(2);
}

QString& ShaderEdit::fileText(int type)
{
    return type == 1 ? vertexFileText : fragmentFileText;
}

bool& ShaderEdit::fileRead(int type)
{
    return type == 1 ? vertexFileRead : fragmentFileRead;
}

bool ShaderEdit::fileChangedSinceRead(int type)
{
    return shownFileText(Catalogue::shaderStagePath(*window->shaderName, type)) != fileText(type);
}

QString ShaderEdit::saveStage(int type)
{
    const QString held = heldText(type);
    const QByteArray path = Catalogue::shaderStagePath(*window->shaderName, type);
    const QByteArray bytes = encodedText(held);
    const Catalogue::SaveResult result = Catalogue::saveFileAtomically(path, bytes);
    if (!result.saved)
        return result.reason;
    // The save's own events are no change; the other stage's file is followed as before.
    window->fileFollower->wrote(path, bytes);
    *getShader(type) = held;
    fileText(type) = held;
    fileRead(type) = true;
    (type == 1 ? vertexEdited : fragmentEdited) = false;
    return QString();
}

bool ShaderEdit::followFile(int type)
{
    if (!fileRead(type))
        return true; // never shown: the build reads the file itself
    const QString held = heldText(type);
    const QString onDisk = shownFileText(Catalogue::shaderStagePath(*window->shaderName, type));
    if (!onDisk.isNull() && held == onDisk) {
        fileText(type) = onDisk; // the file now holds the editor's text
        return true;
    }
    if (held != fileText(type))
        return false;
    if (onDisk.isNull())
        return true; // gone or unreadable: the text stays until the file is back
    *getShader(type) = onDisk;
    fileText(type) = onDisk;
    if (type == currentType)
        showKeepingCursorLine(onDisk);
    return true;
}

void ShaderEdit::showKeepingCursorLine(const QString& text)
{
    const int line = textCursor().blockNumber();
    // One edit, as a reset: Ctrl+Z gives the text read before back.
    replaceTextUndoably(text);
    const QTextBlock block = document()->findBlockByNumber(line);
    if (block.isValid())
        setTextCursor(QTextCursor(block));
}

void ShaderEdit::loadDocument(const QByteArray& name, int type)
{
    currentType = type;
    // The text shown belongs to the other stage: keep it before it is replaced.
    if (!document()->isEmpty()) {
        if (type == 1)
            fragmentSource = toPlainText();
        else if (type == 2)
            vertexSource = toPlainText();
    }
    const QString text = readFile(Catalogue::shaderFilePath(name));
    {
        const WaitCursor busy;
        showStageText(text);
    }
    if (type == 1)
        vertexSource = toPlainText();
    else if (type == 2)
        fragmentSource = toPlainText();
    if (type == 1 || type == 2) {
        fileText(type) = toPlainText();
        fileRead(type) = true;
    }
}

void ShaderEdit::loadShader(int type)
{
    if (type != 1 && type != 2)
        return;
    QString* shownBefore = getShader(type == 1 ? 2 : 1);
    *shownBefore = toPlainText();
    currentType = type;
    const WaitCursor busy;
    showStageText(*getShader(type));
}

void ShaderEdit::validate()
{
    if (QString* shown = getShader(window->editedShaderType))
        *shown = toPlainText();
    if (!vertexSource.isEmpty())
        vertexEdited = true;
    if (!fragmentSource.isEmpty())
        fragmentEdited = true;
    window->glWidget->reloadShader();
}

void ShaderEdit::resetStage(int type)
{
    (type == 1 ? vertexEdited : fragmentEdited) = false;
    *getShader(type) = readFile(Catalogue::shaderStagePath(*window->shaderName, type));
    if (currentType == type)
        replaceTextUndoably(*getShader(type));
    fileText(type) = shownFileText(Catalogue::shaderStagePath(*window->shaderName, type));
    fileRead(type) = true;
}

void ShaderEdit::resetFragment()
{
    resetStage(2);
}

void ShaderEdit::resetVertex()
{
    resetStage(1);
}

void ShaderEdit::showStageText(const QString& text)
{
    clearLineMarks();
    stageShown = true;
    setPlaceholderText(QString());
    setPlainText(text);
}

void ShaderEdit::showNoStage()
{
    clearLineMarks();
    stageShown = false;
    clear();
    setPlaceholderText(noStageHint);
}

void ShaderEdit::markLoggedLines(const QTextDocument* pane)
{
    lineMarks.clear();
    for (QTextBlock paragraph = pane->begin(); stageShown && paragraph.isValid(); paragraph = paragraph.next()) {
        const LoggedLine logged = loggedLineOf(paragraph);
        if (logged.stage != currentType)
            continue;
        // A compiler may name line 0 or a line past the end; the nearest line is meant.
        const int number = std::clamp(logged.line, 1, document()->blockCount());
        QTextCursor line(document()->findBlockByNumber(number - 1));
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        auto same = std::find_if(lineMarks.begin(), lineMarks.end(),
                                 [&](const LineMark& mark) { return mark.text.block() == line.block(); });
        if (same != lineMarks.end())
            same->log += '\n' + paragraph.text().trimmed();
        else
            lineMarks.append({line, paragraph.text().trimmed()});
    }
    applyExtraSelections();
}

void ShaderEdit::clearLineMarks()
{
    lineMarks.clear();
    applyExtraSelections();
}

QString ShaderEdit::lineMarkText(const QTextBlock& line) const
{
    for (const LineMark& mark : lineMarks) {
        if (mark.text.block() == line)
            return mark.log;
    }
    return QString();
}

void ShaderEdit::replaceTextUndoably(const QString& text)
{
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.beginEditBlock();
    all.removeSelectedText();
    all.insertText(text);
    all.endEditBlock();
    clearLineMarks();
    // As after showing a file: the cursor at the start, the top of the text in view.
    setTextCursor(QTextCursor(document()));
}

void ShaderEdit::showLine(int line)
{
    const int number = std::clamp(line, 1, document()->blockCount());
    setTextCursor(QTextCursor(document()->findBlockByNumber(number - 1)));
    // Laid out up to the line, the view can put it in its middle.
    ensureCursorVisible();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + cursorRect().center().y() - viewport()->height() / 2);
    shownLine = textCursor();
    applyExtraSelections();
}

void ShaderEdit::clearShownLine()
{
    if (shownLine.isNull())
        return;
    shownLine = QTextCursor();
    applyExtraSelections();
}

void ShaderEdit::applyExtraSelections()
{
    QList<ExtraSelection> selections;
    if (!shownLine.isNull()) {
        ExtraSelection line;
        QColor colour = palette().color(QPalette::Highlight);
        colour.setAlpha(80);
        line.format.setBackground(colour);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = shownLine;
        line.cursor.clearSelection();
        selections.append(line);
    }
    for (const LineMark& mark : lineMarks) {
        ExtraSelection marked;
        marked.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        marked.format.setUnderlineColor(Qt::red);
        marked.cursor = mark.text;
        selections.append(marked);
    }
    setExtraSelections(selections);
}

namespace {
// How far a lone tab reaches in a document laid out as the given one is.
qreal laidOutTabWidth(const QTextDocument* like)
{
    QTextDocument scratch;
    scratch.setDefaultFont(like->defaultFont());
    scratch.setDefaultTextOption(like->defaultTextOption());
    scratch.documentLayout()->setPaintDevice(like->documentLayout()->paintDevice());
    scratch.setPlainText("\t");
    const QTextBlock tab = scratch.firstBlock();
    scratch.documentLayout()->blockBoundingRect(tab); // lays the block out
    const QTextLine line = tab.layout()->lineAt(0);
    return line.isValid() ? line.cursorToX(1) : 0;
}
} // namespace

// Text layout scales tab stops by a ratio of resolutions that is not always 1: the stop is set,
// measured as laid out, and set again so that a tab reaches exactly where four spaces do.
void ShaderEdit::useTabStopOfFourSpaces()
{
    const qreal fourSpaces = QFontMetricsF(document()->defaultFont(), viewport()).horizontalAdvance("    ");
    setTabStopDistance(fourSpaces);
    const qreal laidOut = laidOutTabWidth(document());
    if (laidOut > 0)
        setTabStopDistance(fourSpaces * fourSpaces / laidOut);
}

void ShaderEdit::placeLineNumbers()
{
    if (!shownOnce)
        return;
    const int width = lineNumbers->neededWidth();
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
    const QRect view = viewport()->geometry();
    lineNumbers->setGeometry(contentsRect().left(), view.top(), width, view.height());
    lineNumbers->update();
}

void ShaderEdit::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fontChanged = true;
    if (event->type() == QEvent::FontChange && shownOnce) {
        useTabStopOfFourSpaces();
        placeLineNumbers();
    } else if (event->type() == QEvent::PaletteChange) {
        Highlighting::followPalette(highlighter, palette());
    }
}

void ShaderEdit::showEvent(QShowEvent* event)
{
    // Laying the text out and measuring the font load the font, which a hidden editor has no need
    // of: the window builds the editor at start-up, hidden, and the first show does both. A font
    // set on the editor before then is kept as it is.
    if (!shownOnce) {
        if (!fontChanged)
            setFont(editorFont());
        shownOnce = true;
        setLineWrapMode(QTextEdit::NoWrap);
        useTabStopOfFourSpaces();
        placeLineNumbers();
    }
    QTextEdit::showEvent(event);
    // The syntax definitions take time and memory to read: not before the editor is first seen.
    if (!highlighter)
        highlighter = Highlighting::highlightGlsl(document(), palette());
}

void ShaderEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    placeLineNumbers();
}

bool ShaderEdit::viewportEvent(QEvent* event)
{
    // The scroll bars coming and going resize the view alone.
    if (event->type() == QEvent::Resize)
        placeLineNumbers();
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString log = lineMarkText(cursorForPosition(help->pos()).block());
        if (!log.isEmpty()) {
            QToolTip::showText(help->globalPos(), log, viewport());
            return true;
        }
        QToolTip::hideText();
    }
    return QTextEdit::viewportEvent(event);
}
