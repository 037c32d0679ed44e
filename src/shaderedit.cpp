#include "shaderedit.h"

#include "assets.h"
#include "glcompat.h"
#include "glwidget.h"
#include "mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTextDocument>
#include <QTextStream>

ShaderEdit::ShaderEdit(Window* window, QWidget* parent)
    : QTextEdit(parent)
    , window(window)
{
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

bool ShaderEdit::holdsUnsavedText()
{
    for (int type : {1, 2}) {
        // The shown stage's text is the document; the other's is its stored source.
        const QString held = type == currentType ? toPlainText() : *getShader(type);
        if (held.isEmpty())
            continue;
        const QString onDisk = shownFileText(Catalogue::shaderStagePath(*window->shaderName, type));
        if (onDisk.isNull() || held != onDisk)
            return true;
    }
    return false;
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
        setPlainText(text);
    }
    if (type == 1)
        vertexSource = toPlainText();
    else if (type == 2)
        fragmentSource = toPlainText();
}

void ShaderEdit::loadShader(int type)
{
    if (type != 1 && type != 2)
        return;
    QString* shownBefore = getShader(type == 1 ? 2 : 1);
    *shownBefore = toPlainText();
    currentType = type;
    const WaitCursor busy;
    setPlainText(*getShader(type));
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
        setPlainText(*getShader(type));
}

void ShaderEdit::resetFragment()
{
    resetStage(2);
}

void ShaderEdit::resetVertex()
{
    resetStage(1);
}
