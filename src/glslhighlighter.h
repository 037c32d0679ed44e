#ifndef GLSLPAD_GLSLHIGHLIGHTER_H
#define GLSLPAD_GLSLHIGHLIGHTER_H

// What the program and its colouring module (glslhighlighter.cpp, the only code that sees
// KSyntaxHighlighting) tell each other; highlighting.h is the program's side. Both are built from
// this header in one build; `version` guards against a module of another build.

class QPalette;
class QSyntaxHighlighter;
class QTextDocument;

struct GlslHighlighter {
    static constexpr int currentVersion = 1;
    int version;
    QSyntaxHighlighter* (*highlight)(QTextDocument* document, const QPalette& palette);
    void (*followPalette)(QSyntaxHighlighter* highlighter, const QPalette& palette);
};

// The module's one exported function and its file name.
extern "C" const GlslHighlighter* glslpad_glsl_highlighter();
constexpr const char* glslHighlighterModule = "glslpad_highlighting.so";
constexpr const char* glslHighlighterEntry = "glslpad_glsl_highlighter";

#endif
