/*
 * Scans GLSL text for uniform declarations without a full parser. tokenize turns a stage into
 * tokens plus its line comments, readStage cuts the tokens into statements at semicolons, and
 * readStatement and readStruct file places, hints and type names in the object's hashes. Both
 * stages fill the same hashes, so the order of reading decides which place and hint a shared
 * uniform keeps. Struct members are filed under "Struct.member", and a dotted name is resolved
 * later by going from each part's type to the next member.
 */
#include "uniformsource.h"

#include <QRegularExpression>
#include <QVector>

#include <cmath>

UniformHint hintOfComment(const QString& comment)
{
    // The word boundaries keep longer words such as "colourful" from counting.
    static const QRegularExpression colourWord(QStringLiteral("\\bcolou?r\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QString number = QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)");
    // Digits inside a name or a longer number cannot serve as an end. "0..1" still works: the
    // first number gives back the dot it took, leaving 0 and 1.
    static const QRegularExpression range("(?:^|[^\\w.])" + number + "\\s*\\.\\.(?!\\.)\\s*" + number + "(?![\\w.])");

    UniformHint hint;
    hint.colour = colourWord.match(comment).hasMatch();
    const QRegularExpressionMatch found = range.match(comment);
    if (found.hasMatch()) {
        // Both ends must pass before anything is stored, so "5 .. 5", "10 .. 0" or an end that
        // overflows to infinity leaves the default hint, while the colour flag stands on its own.
        const double low = found.captured(1).toDouble();
        const double high = found.captured(2).toDouble();
        // A range that cannot make a slider is no range at all.
        if (std::isfinite(low) && std::isfinite(high) && low < high) {
            hint.hasRange = true;
            hint.low = low;
            hint.high = high;
        }
    }
    return hint;
}

namespace {
struct Token {
    QByteArray text;
    // Counted from 1; the key that leads from a token to the comment on its line.
    int line;
};

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNamePart(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The text as tokens, with the line comments by line. Preprocessor lines and block comments are
// left out; a number is one token whatever it spells.
struct Tokens {
    QVector<Token> tokens;
    QHash<int, QString> comments;
};

Tokens tokenize(const QByteArray& text)
{
    Tokens out;
    const int size = text.size();
    int line = 1;
    // True while only blanks have been seen on the line, the one place where "#" opens a
    // directive.
    bool lineStart = true;
    int i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '#' && lineStart) {
            // To the end of the line, continued lines included.
            while (i < size && text[i] != '\n') {
                // The continued newline is stepped over here and never reaches the newline branch,
                // so it must be counted here or later tokens would miss their comments.
                if (text[i] == '\\' && i + 1 < size && text[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            const int end = text.indexOf('\n', i);
            const int stop = end < 0 ? size : end;
            out.comments.insert(line, QString::fromUtf8(text.mid(i + 2, stop - i - 2)));
            // Stops on the newline, not past it, so that the main loop counts the line.
            i = stop;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            const int end = text.indexOf("*/", i + 2);
            const int stop = end < 0 ? size : end + 2;
            line += int(text.mid(i, stop - i).count('\n'));
            i = stop;
            lineStart = false;
        } else {
            lineStart = false;
            // A token has at least one character, which is why later code may read its first one
            // unchecked. Other signs stay single: "==" becomes two tokens.
            int end = i + 1;
            if (isNameStart(c)) {
                while (end < size && isNamePart(text[end]))
                    ++end;
            } else if ((c >= '0' && c <= '9') || (c == '.' && end < size && text[end] >= '0' && text[end] <= '9')) {
                // A sign belongs to the number only right after an e: "2e-3" is one token, "2-3"
                // is three.
                while (end < size && (isNamePart(text[end]) || text[end] == '.'
                                      || ((text[end] == '+' || text[end] == '-')
                                          && (text[end - 1] == 'e' || text[end - 1] == 'E'))))
                    ++end;
            }
            out.tokens.push_back({text.mid(i, end - i), line});
            i = end;
        }
    }
    return out;
}

bool isQualifier(const QByteArray& word)
{
    static const QByteArray words[] = {"highp", "mediump", "lowp", "const", "invariant", "precise"};
    for (const QByteArray& qualifier : words) {
        if (word == qualifier)
            return true;
    }
    return false;
}

// The index just past the bracket that closes the one at `at` (or the end).
int pastClosing(const QVector<Token>& tokens, int at, int end)
{
    // The three bracket kinds share one depth: "[(1)]" goes 1, 2, 1, 0 and ends at the last
    // bracket.
    int depth = 0;
    for (int i = at; i < end; ++i) {
        const QByteArray& t = tokens[i].text;
        if (t == "(" || t == "[" || t == "{")
            ++depth;
        else if ((t == ")" || t == "]" || t == "}") && --depth == 0)
            return i + 1;
    }
    return end;
}

// The declared names of "name [N] = init, name2, ..." from `at` up to `end`.
QVector<QByteArray> declaredNames(const QVector<Token>& tokens, int at, int end)
{
    QVector<QByteArray> names;
    // A name counts only at the start or after a comma. "a = b, c[2]" gives a and c: "=" turns the
    // flag off before b, and the comma turns it on again.
    bool expectName = true;
    int i = at;
    while (i < end) {
        const QByteArray& t = tokens[i].text;
        if (t == "(" || t == "[" || t == "{") {
            // Skipping the whole group hides its commas, so "a = vec2(x, y)" does not declare y.
            i = pastClosing(tokens, i, end);
            continue;
        }
        if (t == ",")
            expectName = true;
        else if (t == "=")
            expectName = false;
        else if (expectName && isNameStart(t[0])) {
            names << t;
            expectName = false;
        }
        ++i;
    }
    return names;
}
} // namespace

// One statement as a range over the tokens of readStage; it borrows them and must not outlive that
// call.
struct UniformStatement {
    const QVector<Token>* tokens;
    const QHash<int, QString>* comments;
    int begin;
    int end; // the index of its ";", or of the end
    QString commentAt(int index) const
    {
        return index < tokens->size() ? comments->value((*tokens)[index].line) : QString();
    }
};

UniformSource UniformSource::read(const QByteArray& vertex, const QByteArray& fragment)
{
    UniformSource source;
    source.readStage(vertex);
    source.readStage(fragment);
    return source;
}

void UniformSource::readStage(const QByteArray& text)
{
    const Tokens all = tokenize(text);
    const QVector<Token>& tokens = all.tokens;
    const int size = tokens.size();
    int begin = 0;
    int i = 0;
    bool declaration = false; // the statement so far names "uniform" or "struct"
    while (i < size) {
        const QByteArray& t = tokens[i].text;
        // Tells the braces of a struct or uniform block, which belong to the statement, from those
        // of a function body.
        if (t == "uniform" || t == "struct")
            declaration = true;
        if (t == "{" || t == "(" || t == "[") {
            const int past = pastClosing(tokens, i, size);
            if (t == "{" && !declaration) {
                // A function's body: the statement ends with it.
                i = begin = past;
                continue;
            }
            // Semicolons inside the group are passed over, so a struct with all its members
            // reaches readStatement as one statement.
            i = past;
            continue;
        }
        if (t == ";") {
            readStatement({&tokens, &all.comments, begin, i});
            begin = i + 1;
            declaration = false;
        }
        ++i;
    }
}

void UniformSource::readStatement(const UniformStatement& statement)
{
    const QVector<Token>& tokens = *statement.tokens;
    int at = statement.begin;
    // Steps over each "layout" and its parenthesised list to reach the word that decides the kind
    // of statement.
    while (at < statement.end && tokens[at].text == "layout")
        at = pastClosing(tokens, at + 1, statement.end);
    if (at >= statement.end)
        return;
    if (tokens[at].text == "struct") {
        readStruct(statement, at);
        return;
    }
    if (tokens[at].text != "uniform")
        return;
    ++at;
    while (at < statement.end && isQualifier(tokens[at].text))
        ++at;
    if (at >= statement.end)
        return;
    QString type;
    if (tokens[at].text == "struct") {
        // Files the members and moves the index past the closing brace, so the declared names come
        // next.
        readStruct(statement, at);
        type = lastStructName;
    } else if (isNameStart(tokens[at].text[0]) && at + 1 < statement.end && tokens[at + 1].text != "{") {
        type = QString::fromLatin1(tokens[at].text);
        ++at;
    } else {
        return; // a block of uniforms: its members are not the panel's
    }
    // The comment is taken from the line of the semicolon, and all names of the statement share
    // it: "uniform float a, b; // 0 .. 2" gives both that range.
    const UniformHint hint = hintOfComment(statement.commentAt(statement.end));
    for (const QByteArray& name : declaredNames(tokens, at, statement.end)) {
        const QString key = QString::fromLatin1(name);
        if (!order.contains(key))
            order.insert(key, nextOrder++);
        // The first hint that says something stays. A bare declaration in the vertex text lets the
        // fragment text supply the range, but a range already found is not replaced.
        if (!hints.contains(key) || hints.value(key) == UniformHint())
            hints.insert(key, hint);
        types.insert(key, type);
    }
}

// "struct Name { members }" from `at` (the word struct); leaves `at` past its closing brace and
// the struct's name in lastStructName (one of its own for a struct without a name).
void UniformSource::readStruct(const UniformStatement& statement, int& at)
{
    const QVector<Token>& tokens = *statement.tokens;
    ++at;
    if (at < statement.end && isNameStart(tokens[at].text[0])) {
        lastStructName = QString::fromLatin1(tokens[at].text);
        ++at;
    } else {
        // "#" cannot start a name token, so "#1" never meets a real struct's name. The counter
        // runs on across both stages.
        lastStructName = QStringLiteral("#%1").arg(++anonymousStructs);
    }
    // With no body, as in "uniform struct Light l;", the index is left on the declared name for
    // the caller.
    if (at >= statement.end || tokens[at].text != "{")
        return;
    const int close = pastClosing(tokens, at, statement.end) - 1;
    const QString structName = lastStructName;
    int member = at + 1;
    for (int i = member; i < close; ++i) {
        const QByteArray& t = tokens[i].text;
        if (t == "(" || t == "[" || t == "{") {
            // One less, because the loop's own increment follows.
            i = pastClosing(tokens, i, close) - 1;
            continue;
        }
        if (t != ";")
            continue;
        int first = member;
        while (first < i && isQualifier(tokens[first].text))
            ++first;
        if (first < i && isNameStart(tokens[first].text[0])) {
            const QString memberType = QString::fromLatin1(tokens[first].text);
            const UniformHint hint = hintOfComment(statement.commentAt(i));
            for (const QByteArray& name : declaredNames(tokens, first + 1, i)) {
                const QString key = structName + '.' + QString::fromLatin1(name);
                // Unlike a uniform's hint, this one is replaced when a struct of the same name is
                // read again.
                hints.insert(key, hint);
                types.insert(key, memberType);
            }
        }
        member = i + 1;
    }
    at = close + 1;
    lastStructName = structName;
}

namespace {
// "lights[1]" -> "lights"
QString withoutSubscripts(const QString& part)
{
    const int bracket = part.indexOf('[');
    return bracket < 0 ? part : part.left(bracket);
}
} // namespace

int UniformSource::orderOf(const QString& driverName) const
{
    // Only the part before the first dot is looked up: "lights[1].colour" asks for "lights".
    return order.value(withoutSubscripts(driverName.section('.', 0, 0)), -1);
}

UniformHint UniformSource::hintOf(const QString& driverName) const
{
    const QStringList parts = driverName.split('.');
    QString key = withoutSubscripts(parts.first());
    // Each step swaps the key for its type and adds the next member: with lights of type Light,
    // "lights[1].colour" goes from "lights" to "Light.colour". An unknown part leaves an empty
    // type, which matches no key, so the result is a default hint.
    for (int k = 1; k < parts.size(); ++k)
        key = types.value(key) + '.' + withoutSubscripts(parts[k]);
    return hints.value(key);
}
