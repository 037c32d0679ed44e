#include "commands.h"
#include "glcompat.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The commands draw without a window, and need no display.
    if (Commands::isCommand(argc, argv))
        return Commands::run(argc, argv);
    QApplication app(argc, argv);
    // Task bars match the window to the menu entry glslpad.desktop.
    QGuiApplication::setDesktopFileName("glslpad");
    if (!glcompat::windowCanBeShown())
        return 1;
    const StartupNames names = startupNamesFromArguments(argc, argv);
    Window window(names.shader, names.tex2D, names.cubePrefix);
    showAtStartupSize(window);
    return app.exec();
}
