#include "highlighting.h"

#ifdef GLSLPAD_HIGHLIGHTING

#include "glslhighlighter.h"
#include "modules.h"

#include <QtGlobal>

namespace Highlighting {
namespace {
// The colouring module, loaded by the first editor shown. Without it the text stays uncoloured,
// and the program says once why.
const GlslHighlighter* module()
{
    static const GlslHighlighter* const loaded = [] {
        QString why;
        const GlslHighlighter* found = Modules::load<GlslHighlighter>(&why);
        if (!found)
            qWarning("glslpad: the editor's text stays uncoloured: %s", qPrintable(why));
        return found;
    }();
    return loaded;
}
} // namespace

QSyntaxHighlighter* highlightGlsl(QTextDocument* document, const QPalette& palette)
{
    const GlslHighlighter* colouring = module();
    return colouring ? colouring->highlight(document, palette) : nullptr;
}

void followPalette(QSyntaxHighlighter* highlighter, const QPalette& palette)
{
    if (highlighter)
        module()->followPalette(highlighter, palette);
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
