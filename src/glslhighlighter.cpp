// The colouring module: GLSL colouring from KSyntaxHighlighting's "GLSL" definition. The library
// is loaded with this module, when the editor is first shown (modules.h).

#include "glslhighlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

#include <QPalette>

namespace {
// Reading the definitions' index takes a while: one repository serves every editor.
KSyntaxHighlighting::Repository& repository()
{
    static KSyntaxHighlighting::Repository shared;
    return shared;
}

KSyntaxHighlighting::Theme themeFor(const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    return repository().defaultTheme(dark ? KSyntaxHighlighting::Repository::DarkTheme
                                          : KSyntaxHighlighting::Repository::LightTheme);
}

QSyntaxHighlighter* highlight(QTextDocument* document, const QPalette& palette)
{
    auto* highlighter = new KSyntaxHighlighting::SyntaxHighlighter(document);
    highlighter->setTheme(themeFor(palette));
    highlighter->setDefinition(repository().definitionForName("GLSL"));
    return highlighter;
}

void followPalette(QSyntaxHighlighter* highlighter, const QPalette& palette)
{
    auto* glsl = static_cast<KSyntaxHighlighting::SyntaxHighlighter*>(highlighter);
    glsl->setTheme(themeFor(palette));
    glsl->rehighlight();
}
} // namespace

extern "C" const GlslHighlighter* glslpad_glsl_highlighter()
{
    static const GlslHighlighter highlighter{GlslHighlighter::currentVersion, highlight, followPalette};
    return &highlighter;
}
