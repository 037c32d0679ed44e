#ifndef GLSLPAD_HIGHLIGHTING_H
#define GLSLPAD_HIGHLIGHTING_H

class QPalette;
class QSyntaxHighlighter;
class QTextDocument;

// GLSL colouring from KSyntaxHighlighting's "GLSL" definition. The library is used only by the
// colouring module (glslhighlighter.*), loaded by the first call here, so that a start-up with the
// editor hidden loads none of it, and a build against another major version of it changes the
// module alone. Without the module the text stays uncoloured.
namespace Highlighting {

// Colours the document from now on, in the theme that suits the palette. The highlighter is a
// child of the document; null in a build without the library.
QSyntaxHighlighter* highlightGlsl(QTextDocument* document, const QPalette& palette);

// Picks the theme again for a changed palette: a dark palette gets a dark theme, a light one a
// light theme. Does nothing for a null highlighter.
void followPalette(QSyntaxHighlighter* highlighter, const QPalette& palette);

} // namespace Highlighting

#endif
