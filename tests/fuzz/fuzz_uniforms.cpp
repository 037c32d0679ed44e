// Fuzz target: reading the uniforms' declarations and the hints of their comments from any text.
//
// The input is read as both stages of a pair. Every word of it is then looked up as a uniform's
// name, alone, as an array's element and as a struct's member, and every line is read as a
// comment. A hint's range, when there is one, must make a slider: finite ends, the low one below.

#include "uniformsource.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void checkHint(const UniformHint& hint, const QString& of)
{
    if (hint.hasRange && !(std::isfinite(hint.low) && std::isfinite(hint.high) && hint.low < hint.high)) {
        std::fprintf(stderr, "hint of \"%s\": range %g .. %g\n", qPrintable(of), hint.low, hint.high);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const UniformSource source = UniformSource::read(text, text);
    const QString asText = QString::fromUtf8(text);
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QStringList words;
    for (auto match = word.globalMatch(asText); match.hasNext() && words.size() < 64;)
        words << match.next().captured();
    for (int i = 0; i < words.size(); ++i) {
        const QString& name = words[i];
        const QString next = words.value(i + 1, name);
        for (const QString& asked : {name, name + "[3]", name + '.' + next, name + "[0]." + next + "[1]." + name}) {
            if (source.orderOf(asked) < -1) {
                std::fprintf(stderr, "order of \"%s\": %d\n", qPrintable(asked), source.orderOf(asked));
                std::abort();
            }
            checkHint(source.hintOf(asked), asked);
        }
    }
    for (const QString& line : asText.split('\n'))
        checkHint(hintOfComment(line), line);
    return 0;
}
