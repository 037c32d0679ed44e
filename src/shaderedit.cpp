#include "shaderedit.h"

#include "glwidget.h"
#include "mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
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

QString ShaderEdit::readFile(const QByteArray& path)
{
    // Paths are byte strings, opened as the directory listing gave them.
    QFile file;
    if (!Catalogue::openAssetFile(file, path, QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::warning(this, "Log warning", "Cannot read file " + QFile::decodeName(path),
                             QMessageBox::Ok);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!file.isOpen())
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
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
    const QString text = readFile("shaders/" + name);
    setPlainText(text);
    QApplication::restoreOverrideCursor();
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setPlainText(*getShader(type));
    QApplication::restoreOverrideCursor();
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
    const QByteArray path = "shaders/" + window->shaderName->toLatin1() + (type == 1 ? ".vs" : ".fs");
    *getShader(type) = readFile(path);
    QApplication::restoreOverrideCursor();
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
