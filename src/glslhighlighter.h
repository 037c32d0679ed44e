#ifndef GLSLPAD_GLSLHIGHLIGHTER_H
#define GLSLPAD_GLSLHIGHLIGHTER_H

// What the program and its colouring module (glslhighlighter.cpp, the only code that sees
// KSyntaxHighlighting) tell each other; highlighting.h is the program's side. Both are built from
// this header in one build; `version` guards against a module of another build.

class QPalette;
class QSyntaxHighlighter;
class QTextDocument;

struct GlslHighlighter {
    static constexpr const char* fileName = "glslpad_highlighting.so";
    static constexpr const char* entryName = "glslpad_glsl_highlighter";
    static constexpr int currentVersion = 1;
    int version;
    QSyntaxHighlighter* (*highlight)(QTextDocument* document, const QPalette& palette);
    void (*followPalette)(QSyntaxHighlighter* highlighter, const QPalette& palette);
};

// The module's one exported function, GlslHighlighter::entryName.
extern "C" const GlslHighlighter* glslpad_glsl_highlighter();

#endif
