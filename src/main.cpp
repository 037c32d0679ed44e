#include "commands.h"
#include "glcompat.h"
#include "mainwindow.h"
#include "modelchoice.h"

#include <QApplication>

#include <cstdio>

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
    bool objectNameMissing = false;
    const QString object = takeObjectArgument(argc, argv, &objectNameMissing);
    const StartupNames names = startupNamesFromArguments(argc, argv);
    Window window(names.shader, names.tex2D, names.cubePrefix);
    // An object that is not there is said, and the window starts on the cube.
    if (objectNameMissing || (!object.isNull() && !window.objectChoice->choose(object)))
        std::fprintf(stderr, "%s\n", unknownObjectLine(object).toLocal8Bit().constData());
    showAtStartupSize(window);
    return app.exec();
}
