/*
 * Attaches a GLSL highlighter to a text document and rethemes it when the palette changes. Both
 * operations choose the theme through themeFor, from one shared repository; without
 * GLSLPAD_HIGHLIGHTING, stubs take their place.
 */
#include "highlighting.h"

#ifdef GLSLPAD_HIGHLIGHTING

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

#include <QPalette>

namespace Highlighting {
namespace {
// Reading the definitions' index takes a while: one repository serves every editor.
KSyntaxHighlighting::Repository& repository()
{
    // Built on the first call, so the index is read only once a highlighter is wanted.
    static KSyntaxHighlighting::Repository shared;
    return shared;
}

KSyntaxHighlighting::Theme themeFor(const QPalette& palette)
{
    // Lightness runs from 0 to 255: a white base (255) gets the light theme, a base of 127 the
    // dark one.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    return repository().defaultTheme(dark ? KSyntaxHighlighting::Repository::DarkTheme
                                          : KSyntaxHighlighting::Repository::LightTheme);
}
} // namespace

QSyntaxHighlighter* highlightGlsl(QTextDocument* document, const QPalette& palette)
{
    auto* highlighter = new KSyntaxHighlighting::SyntaxHighlighter(document);
    highlighter->setTheme(themeFor(palette));
    highlighter->setDefinition(repository().definitionForName("GLSL"));
    return highlighter;
}

void followPalette(QSyntaxHighlighter* highlighter, const QPalette& palette)
{
    // The cast is unchecked: only a highlighter from highlightGlsl, or null, may be passed.
    auto* glsl = static_cast<KSyntaxHighlighting::SyntaxHighlighter*>(highlighter);
    if (!glsl)
        return;
    glsl->setTheme(themeFor(palette));
    // Setting a theme does not recolour text already formatted.
    glsl->rehighlight();
}

} // namespace Highlighting

#else // built without KSyntaxHighlighting: the text stays uncoloured

namespace Highlighting {

// Same signatures as above, so callers need no conditional code.
QSyntaxHighlighter* highlightGlsl(QTextDocument*, const QPalette&)
{
    return nullptr;
}

void followPalette(QSyntaxHighlighter*, const QPalette&) {}

} // namespace Highlighting

#endif
