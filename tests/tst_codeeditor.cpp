#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#ifdef GLSLPAD_HIGHLIGHTING
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>
#endif

#include <QAbstractTextDocumentLayout>
#include <QDockWidget>
#include <QScreen>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace testsupport;

// The editor as a place to write GLSL: how it lays out code, numbers and colours it, marks the
// lines the compiler names, brings a named line into view and takes a reset back.
class tst_CodeEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixedPitchFontWithoutWrapping();
    void tabStopIsFourSpacesWide_data();
    void tabStopIsFourSpacesWide();
    void marginIsAsWideAsTheLargestNumber_data();
    void marginIsAsWideAsTheLargestNumber();
    void marginFollowsTheScroll();
    void glslIsHighlightedInAThemeOfThePalette_data();
    void glslIsHighlightedInAThemeOfThePalette();
    void placeholderUntilAStageIsShown();

    void loggedLinesAreMarked_data();
    void loggedLinesAreMarked();
    void paneClickCentresAndHighlightsTheLine();
    void resetIsUndoneByCtrlZ_data();
    void resetIsUndoneByCtrlZ();

private:
    bool showDock();
    QPushButton* button(const QString& text) const;
    void showText(const QString& text);
    QVector<int> markedLines() const;
    QString tooltipAtLine(int line) const;

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

namespace {
// Whether "i", "m", "W" and the space take the same room, four of each alike.
bool evenAdvances(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance("mmmm");
    for (const char* glyphs : {"iiii", "WWWW", "    "}) {
        if (metrics.horizontalAdvance(QLatin1String(glyphs)) != width)
            return false;
    }
    return width > 0;
}

// A warning on line 5 of the fragment stage (a variable read before it is set) and an error on
// line 6 (an undeclared name); in the vertex stage, undeclared names on lines 4 and 5.
const char fragmentErrors[] = "// fragment\nvoid main()\n{\n    float unset;\n    gl_FragColor = vec4(unset);\n"
                              "    gl_FragColor += vec4(nowhere);\n}\n";
const char vertexErrors[] = "// vertex\nvoid main()\n{\n    gl_Position = ftransform() * nowhere;\n"
                            "    gl_Position += vec4(nor_here);\n}\n";

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString("float line%1;").arg(i);
    return lines.join('\n');
}

// How far right the ink of a row range of an image reaches from its left edge, and how far left:
// the width of what is drawn there. Zero when nothing is drawn.
int inkWidth(const QImage& image, int top, int bottom, QRgb background)
{
    int left = image.width();
    int right = -1;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!closeTo(image.pixel(x, y), background, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < 0 ? 0 : right - left + 1;
}
} // namespace

void tst_CodeEditor::init()
{
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFlatShaderPair(*dir, "flat", Qt::red));
    boxes = std::make_unique<ModalWatcher>();
    window = std::make_unique<ShownWindow>("flat");
    QVERIFY(window->isShown());
}

void tst_CodeEditor::cleanup()
{
    window.reset();
    boxes.reset();
    dir.reset();
}

bool tst_CodeEditor::showDock()
{
    if (!window->shaderEditVisible)
        window->toggleShaderEdition();
    QWidget* central = window->centralWidget();
    QDockWidget* dock = window->shaderDock;
    return QTest::qWaitFor([&] { return dock->isVisible() && central->geometry().right() < dock->geometry().left(); },
                           deadline());
}

QPushButton* tst_CodeEditor::button(const QString& text) const
{
    for (QPushButton* candidate : window->shaderDock->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The fragment stage shown, holding the text given, laid out in the dock.
void tst_CodeEditor::showText(const QString& text)
{
    QVERIFY(showDock());
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    window->shaderEdit->setPlainText(text);
}

// The lines, counted from 1, that carry the wavy red underline of a log mark.
QVector<int> tst_CodeEditor::markedLines() const
{
    QVector<int> lines;
    for (const QTextEdit::ExtraSelection& selection : window->shaderEdit->extraSelections()) {
        if (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline
            && selection.format.underlineColor() == QColor(Qt::red))
            lines.append(selection.cursor.blockNumber() + 1);
    }
    return lines;
}

// The tooltip that the editor shows when the pointer rests on a line.
QString tst_CodeEditor::tooltipAtLine(int line) const
{
    ShaderEdit* editor = window->shaderEdit;
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, deadline()))
        return "the last tooltip stays";
    const QTextCursor at(editor->document()->findBlockByNumber(line - 1));
    const QPoint pos = editor->cursorRect(at).center() + QPoint(4, 0);
    QHelpEvent help(QEvent::ToolTip, pos, editor->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(editor->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// ---- Layout of the text --------------------------------------------------------------------------

void tst_CodeEditor::fixedPitchFontWithoutWrapping()
{
    ShaderEdit* editor = window->shaderEdit;
    // The font is judged when the editor is first shown.
    QVERIFY(showDock());
    // Fixed pitch as it shows: fontconfig leaves out the spacing property of some fixed fonts, so
    // QFontInfo::fixedPitch() is no judge. The system's fixed font, where its glyphs are even.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (evenAdvances(fixed))
        QCOMPARE(editor->font().family(), fixed.family());
    QVERIFY2(evenAdvances(editor->font()), qPrintable(QFontInfo(editor->font()).family()));

    // A line ten times as wide as the view stays one line.
    showText("float x = 1.0;" + QString(" + 1.0").repeated(200));
    const QTextBlock line = editor->document()->firstBlock();
    QVERIFY(editor->fontMetrics().horizontalAdvance(line.text()) > 10 * editor->viewport()->width());
    QCOMPARE(line.layout()->lineCount(), 1);
    QVERIFY(editor->horizontalScrollBar()->maximum() > 0);
}

// A tab reaches as far as four spaces do, in the font the editor has and in one set later.
void tst_CodeEditor::tabStopIsFourSpacesWide_data()
{
    QTest::addColumn<int>("pointSize"); // 0: the font the editor starts with

    QTest::newRow("the system's fixed font") << 0;
    QTest::newRow("a larger font set later") << 24;
}

void tst_CodeEditor::tabStopIsFourSpacesWide()
{
    QFETCH(int, pointSize);
    ShaderEdit* editor = window->shaderEdit;
    if (pointSize) {
        QFont larger = editor->font();
        larger.setPointSize(pointSize);
        editor->setFont(larger);
    }
    showText("x\n\tx\n    x\n\t\tx\n        x");
    // Where the x of each line stands, as laid out: positions within a pixel's 64th.
    const auto xOfLine = [editor](int line) {
        const QTextBlock block = editor->document()->findBlockByNumber(line);
        editor->document()->documentLayout()->blockBoundingRect(block);
        return block.layout()->lineAt(0).cursorToX(block.length() - 2);
    };
    const qreal fourSpaces = QFontMetricsF(editor->document()->defaultFont(), editor->viewport()).horizontalAdvance("    ");
    QVERIFY(fourSpaces > 0);
    QCOMPARE(xOfLine(0), 0.0);
    QVERIFY2(qAbs(xOfLine(2) - fourSpaces) < 0.1, qPrintable(QString::number(xOfLine(2))));
    QVERIFY2(qAbs(xOfLine(1) - xOfLine(2)) < 0.1, qPrintable(QString("%1 %2").arg(xOfLine(1)).arg(xOfLine(2))));
    QVERIFY2(qAbs(xOfLine(3) - xOfLine(4)) < 0.1, qPrintable(QString("%1 %2").arg(xOfLine(3)).arg(xOfLine(4))));
}

// The margin grows by one digit when the line count reaches 10, 100 and 1000, and not before.
void tst_CodeEditor::marginIsAsWideAsTheLargestNumber_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");

    QTest::newRow("9 lines") << 9 << 1;
    QTest::newRow("10 lines") << 10 << 2;
    QTest::newRow("99 lines") << 99 << 2;
    QTest::newRow("100 lines") << 100 << 3;
    QTest::newRow("1000 lines") << 1000 << 4;
}

void tst_CodeEditor::marginIsAsWideAsTheLargestNumber()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    ShaderEdit* editor = window->shaderEdit;
    const auto marginWidth = [editor] { return editor->viewport()->geometry().left() - editor->contentsRect().left(); };
    showText("x");
    const int oneDigit = marginWidth();
    const int digitWidth = editor->fontMetrics().horizontalAdvance('9');
    QVERIFY(oneDigit >= digitWidth);

    showText(numberedLines(lines));
    QCOMPARE(marginWidth(), oneDigit + (digits - 1) * digitWidth);
    // The numbers stand in the margin, left of the text.
    QVERIFY(marginWidth() >= editor->fontMetrics().horizontalAdvance(QString::number(lines)));
}

// Scrolled to the end of 150 lines, the margin shows three-digit numbers beside the lines in view.
void tst_CodeEditor::marginFollowsTheScroll()
{
    ShaderEdit* editor = window->shaderEdit;
    showText(numberedLines(150));
    QWidget* margin = editor->childAt(editor->contentsRect().left() + 2, editor->viewport()->geometry().center().y());
    QVERIFY(margin && margin != editor->viewport());
    const QRgb background = margin->palette().color(QPalette::Window).rgb();
    const auto topLine = [editor] {
        QTextBlock block = editor->document()->firstBlock();
        while (editor->cursorRect(QTextCursor(block)).bottom() < 0)
            block = block.next();
        return block;
    };
    const auto inkBesideTopLine = [&] {
        const QRect line = editor->cursorRect(QTextCursor(topLine()));
        const QImage image = margin->grab().toImage();
        return inkWidth(image, line.top() + 1, line.bottom() - 1, background);
    };
    const int digitWidth = editor->fontMetrics().horizontalAdvance('9');

    const int atTop = inkBesideTopLine();
    QVERIFY2(atTop > 0 && atTop <= digitWidth, qPrintable(QString::number(atTop)));
    // The layout and the highlighting settle while events run, and the end of the text moves with
    // them: the scroll goes to the end again until the lines in view are those of the end.
    QScrollBar* bar = editor->verticalScrollBar();
    int scrolled = 0;
    QTRY_VERIFY_WITH_TIMEOUT((bar->setValue(bar->maximum()), topLine().blockNumber() >= 99
                              && (scrolled = inkBesideTopLine()) > 2 * digitWidth),
                             deadline());
    QVERIFY2(scrolled > 2 * digitWidth && scrolled <= 3 * digitWidth, qPrintable(QString::number(scrolled)));
}

// ---- Colours -------------------------------------------------------------------------------------

void tst_CodeEditor::glslIsHighlightedInAThemeOfThePalette_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("darkTheme");

    QTest::newRow("light palette") << QColor(250, 250, 250) << false;
    QTest::newRow("dark palette") << QColor(30, 30, 34) << true;
}

void tst_CodeEditor::glslIsHighlightedInAThemeOfThePalette()
{
#ifndef GLSLPAD_HIGHLIGHTING
    QSKIP("built without KSyntaxHighlighting");
#else
    QFETCH(QColor, base);
    QFETCH(bool, darkTheme);
    ShaderEdit* editor = window->shaderEdit;
    // The palette changes while the editor is shown.
    QVERIFY(showDock());
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, darkTheme ? Qt::white : Qt::black);
    editor->setPalette(palette);

    const auto highlighters = editor->document()->findChildren<KSyntaxHighlighting::SyntaxHighlighter*>();
    QCOMPARE(highlighters.size(), 1);
    const KSyntaxHighlighting::SyntaxHighlighter* glsl = highlighters.first();
    QCOMPARE(glsl->definition().name(), QString("GLSL"));
    // The theme's plain text stands out from the palette's background.
    const QColor text = QColor::fromRgb(glsl->theme().textColor(KSyntaxHighlighting::Theme::Normal));
    QCOMPARE(text.lightness() > 128, darkTheme);

    // A keyword, a type and a comment each get a colour of their own; the name gets none.
    showText("uniform vec3 colour; // tint");
    const QTextBlock line = editor->document()->firstBlock();
    const auto foregroundAt = [&line](int position) {
        for (const QTextLayout::FormatRange& range : line.layout()->formats()) {
            if (position >= range.start && position < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
                return range.format.foreground().color();
        }
        return QColor();
    };
    const QColor keyword = foregroundAt(0);
    const QColor type = foregroundAt(8);
    const QColor comment = foregroundAt(22);
    QVERIFY(keyword.isValid() && type.isValid() && comment.isValid());
    QVERIFY(keyword != comment && type != comment);
#endif
}

void tst_CodeEditor::placeholderUntilAStageIsShown()
{
    ShaderEdit* editor = window->shaderEdit;
    const QString hint = "Press \"Vertex shader\" or \"Fragment shader\" to edit a stage.";
    QCOMPARE(editor->placeholderText(), hint);
    QVERIFY(showDock());
    QTest::mouseClick(window->vertButton, Qt::LeftButton);
    QCOMPARE(editor->placeholderText(), QString());
    // Emptied by the user, a stage shown stays a stage shown.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QVERIFY(editor->document()->isEmpty());
    QCOMPARE(editor->placeholderText(), QString());
}

// ---- Marks of the compiler's log -----------------------------------------------------------------

// The fragment stage (lines 5 and 6 named) and the vertex stage (lines 4 and 5) both fail.
void tst_CodeEditor::loggedLinesAreMarked_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QVector<int>>("marked");

    QTest::newRow("fragment shown: its warning and errors")
        << QStringList{"fragment", "validate"} << QVector<int>{5, 6};
    QTest::newRow("vertex shown: its errors only")
        << QStringList{"vertex", "validate"} << QVector<int>{4, 5};
    QTest::newRow("a build before the stage is shown marks nothing")
        << QStringList{"build", "fragment"} << QVector<int>{};
    QTest::newRow("switching stage takes them away")
        << QStringList{"fragment", "validate", "vertex"} << QVector<int>{};
    QTest::newRow("a build that passes takes them away")
        << QStringList{"fragment", "validate", "type good", "validate"} << QVector<int>{};
    QTest::newRow("a line past the end marks the last line")
        << QStringList{"fragment", "validate", "cut to two lines", "validate"} << QVector<int>{2};
    QTest::newRow("an edit above keeps the mark on its line")
        << QStringList{"fragment", "validate", "insert line"} << QVector<int>{6, 7};
}

void tst_CodeEditor::loggedLinesAreMarked()
{
    GLSLPAD_SKIP_UNLESS_MESA("the line numbers are those of Mesa's compiler messages");
    QFETCH(QStringList, steps);
    QFETCH(QVector<int>, marked);
    QVERIFY(dir->write("shaders/flat.fs", fragmentErrors));
    QVERIFY(dir->write("shaders/flat.vs", vertexErrors));
    // The window follows the files: its rebuild comes before the steps, not among them.
    QVERIFY(watchCaughtUp(*dir, *window));
    QVERIFY(showDock());
    ShaderEdit* editor = window->shaderEdit;
    for (const QString& step : steps) {
        if (step == "fragment") {
            QTest::mouseClick(window->fragButton, Qt::LeftButton);
        } else if (step == "vertex") {
            QTest::mouseClick(window->vertButton, Qt::LeftButton);
        } else if (step == "validate") {
            QTest::mouseClick(button("Validate shader"), Qt::LeftButton);
        } else if (step == "build") {
            window->glWidget->reloadShader();
        } else if (step == "type good") {
            editor->selectAll();
            QTest::keyClicks(editor, "void main(){gl_FragColor=vec4(1.0);}");
        } else if (step == "cut to two lines") {
            // The second line ends the program early: Mesa names the line after the end.
            editor->selectAll();
            QTest::keyClicks(editor, "void main(){gl_FragColor=vec4(1.0);");
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, "gl_FragColor=vec4(x);");
        } else if (step == "insert line") {
            editor->moveCursor(QTextCursor::Start);
            QTest::keyClick(editor, Qt::Key_Return);
        }
    }
    QCOMPARE(markedLines(), marked);

    // Each mark's tooltip is the log line that names it; unmarked lines have none.
    const QString pane = window->compileOutput->toPlainText();
    for (int line : marked) {
        const QString tip = tooltipAtLine(line);
        QVERIFY2(!tip.isEmpty() && pane.contains(tip), qPrintable(tip + "\n" + pane));
        QVERIFY2(tip.contains(QRegularExpression(R"(^0:\d+\(\d+\): (error|warning))")), qPrintable(tip));
    }
    if (!marked.contains(3))
        QCOMPARE(tooltipAtLine(3), QString());
}

// A click on a log line far down a long text puts that line in the middle of the view and
// highlights it across the editor, until the cursor moves.
void tst_CodeEditor::paneClickCentresAndHighlightsTheLine()
{
    GLSLPAD_SKIP_UNLESS_MESA("the line numbers are those of Mesa's compiler messages");
    QByteArray text = "void main()\n{\n";
    for (int i = 3; i < 200; ++i)
        text += i == 120 ? "    gl_FragColor = vec4(nowhere);\n" : "    float v" + QByteArray::number(i) + " = 1.0;\n";
    text += "}\n";
    QVERIFY(dir->write("shaders/flat.fs", text));
    QVERIFY(watchCaughtUp(*dir, *window));
    QVERIFY(showDock());
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    window->glWidget->reloadShader();

    QTextEdit* pane = window->compileOutput;
    QTextBlock logLine;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith("0:120("))
            logLine = block;
    }
    QVERIFY2(logLine.isValid(), qPrintable(pane->toPlainText()));
    pane->verticalScrollBar()->setValue(0);
    pane->setTextCursor(QTextCursor(logLine));
    pane->ensureCursorVisible();
    const QPoint at = pane->cursorRect(QTextCursor(logLine)).center() + QPoint(2, 0);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    ShaderEdit* editor = window->shaderEdit;
    QCOMPARE(editor->textCursor().blockNumber() + 1, 120);
    const int lineCentre = editor->cursorRect().center().y();
    const int viewCentre = editor->viewport()->height() / 2;
    QVERIFY2(qAbs(lineCentre - viewCentre) <= editor->fontMetrics().height(),
             qPrintable(QString("line at %1, middle at %2").arg(lineCentre).arg(viewCentre)));
    const auto highlighted = [editor] {
        QVector<int> lines;
        for (const QTextEdit::ExtraSelection& selection : editor->extraSelections()) {
            if (selection.format.property(QTextFormat::FullWidthSelection).toBool() && selection.format.hasProperty(QTextFormat::BackgroundBrush))
                lines.append(selection.cursor.blockNumber() + 1);
        }
        return lines;
    };
    QCOMPARE(highlighted(), QVector<int>{120});
    QCOMPARE(markedLines(), QVector<int>{120});

    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(highlighted(), QVector<int>{});
    QCOMPARE(markedLines(), QVector<int>{120});
}

// ---- Resets --------------------------------------------------------------------------------------

void tst_CodeEditor::resetIsUndoneByCtrlZ_data()
{
    QTest::addColumn<bool>("vertexStage");

    QTest::newRow("Reset Fragment") << false;
    QTest::newRow("Reset Vertex") << true;
}

void tst_CodeEditor::resetIsUndoneByCtrlZ()
{
    QFETCH(bool, vertexStage);
    QVERIFY(showDock());
    ShaderEdit* editor = window->shaderEdit;
    QTest::mouseClick(vertexStage ? window->vertButton : window->fragButton, Qt::LeftButton);
    const QString file = editor->toPlainText();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, "// one");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "// two");
    const QString edited = editor->toPlainText();

    QTest::mouseClick(button(vertexStage ? "Reset Vertex" : "Reset Fragment"), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), file);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), edited);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->toPlainText(), file);
    // The reset's own state is as before: the stage is not edited and holds the file's text.
    QCOMPARE(vertexStage ? editor->vertexEdited : editor->fragmentEdited, false);
    QCOMPARE(*editor->getShader(vertexStage ? 1 : 2), file);
}

QTEST_MAIN(tst_CodeEditor)
#include "tst_codeeditor.moc"
