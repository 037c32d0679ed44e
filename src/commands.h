#ifndef GLSLPAD_COMMANDS_H
#define GLSLPAD_COMMANDS_H

// The commands that draw without a window: `--render` writes pictures of a scene, `--check`
// builds shader pairs and says how each went. They draw on Mesa's surfaceless EGL, which needs no
// display, and where it is not there on a context of the toolkit's on the display.

namespace Commands {

// Exit statuses besides 0 (done) and 1 (a build failed, or an asset was missing under --strict).
constexpr int badArgument = 2;   // also an output that cannot be written
constexpr int noContext = 3;     // neither a display nor surfaceless EGL

// Whether the arguments ask for a command rather than the window.
bool isCommand(int argc, char** argv);
// Runs the command the arguments ask for; its exit status.
int run(int argc, char** argv);

} // namespace Commands

#endif
