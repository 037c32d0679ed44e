/*
 * Table-driven and direct tests of the text reading behind the uniforms panel, without a window or
 * a GL context. hintOfComment() is tested alone on comment texts, then UniformSource::read() is
 * given a vertex and a fragment text and asked for the order and hint of uniforms by name. The
 * last test feeds it damaged texts, where returning at all is most of what is checked.
 */
#include "uniformsource.h"

#include <QtTest>

// Lets QTest::addColumn and QFETCH carry a UniformHint through QVariant. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(UniformHint)

namespace {
// Builds an expected hint that has a range; colour is off unless asked for, which covers comments
// that hold both.
UniformHint range(double low, double high, bool colour = false)
{
    UniformHint hint;
    hint.hasRange = true;
    hint.low = low;
    hint.high = high;
    hint.colour = colour;
    return hint;
}

UniformHint colour()
{
    UniformHint hint;
    hint.colour = true;
    return hint;
}
} // namespace

// What the uniforms panel reads from the texts: the order of first declarations and the hints of
// the comments that end the declarations' lines.
class tst_UniformSource : public QObject
{
    Q_OBJECT

private slots:
    void comments_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<UniformHint>("expected");

        QTest::newRow("a range") << " 0.0 .. 10.0" << range(0, 10);
        QTest::newRow("a range without spaces") << "0..1" << range(0, 1);
        // Signs, exponents and a missing leading zero are part of a number: -2.5e1 is -25 and +.5
        // is 0.5.
        QTest::newRow("negative ends and exponents") << " -2.5e1 .. +.5" << range(-25, 0.5);
        QTest::newRow("colour") << " colour" << colour();
        QTest::newRow("color, in capitals") << " Color" << colour();
        QTest::newRow("colour and a range") << " colour 0 .. 1" << range(0, 1, true);
        QTest::newRow("a range, then colour and words") << " 0 .. 2: the tint's colour" << range(0, 2, true);
        QTest::newRow("words around a range") << " brightness, 0 .. 4 is plenty" << range(0, 4);
        QTest::newRow("no hint") << " how bright the sky is" << UniformHint();
        QTest::newRow("colourful is not colour") << " colourful" << UniformHint();
        // The low end has to be below the high end, so a reversed range and one of zero width both
        // count as no range, not as one to be swapped or widened.
        QTest::newRow("an upside-down range is none") << " 10 .. 0" << UniformHint();
        QTest::newRow("an empty range is none") << " 1 .. 1" << UniformHint();
        QTest::newRow("half a range") << " 0 .. " << UniformHint();
        QTest::newRow("three dots") << " 0 ... 1" << UniformHint();
        // 1e999 is more than a double can hold, so the whole range is refused.
        QTest::newRow("an end beyond a double") << " 0 .. 1e999" << UniformHint();
        QTest::newRow("a version, not a range") << " 1.2.3 .. 4" << UniformHint();
        QTest::newRow("empty") << "" << UniformHint();
    }

    void comments()
    {
        QFETCH(QString, comment);
        QFETCH(UniformHint, expected);
        const UniformHint hint = hintOfComment(comment);
        QCOMPARE(hint.hasRange, expected.hasRange);
        QCOMPARE(hint.colour, expected.colour);
        // The ends only mean something when there is a range, so they are left uncompared
        // otherwise.
        if (expected.hasRange) {
            QCOMPARE(hint.low, expected.low);
            QCOMPARE(hint.high, expected.high);
        }
    }

    // First declarations in the vertex stage, then the fragment stage; what comments, strings of
    // tokens in function bodies and preprocessor lines hold is not a declaration.
    void declarationOrder()
    {
        // The first line and the body of main() hold names that begin with "uniform" without being
        // the keyword; the reader has to match whole words.
        const QByteArray vertex = "#define uniform_count 3\n"
                                  "uniform float gain = 0.5; // 0 .. 2\n"
                                  "/* uniform float hidden; */\n"
                                  "// uniform float commented;\n"
                                  "void main() { float uniformLike = 1.0; gl_Position = ftransform(); }\n"
                                  "uniform vec3 tint;\n";
        // Tint is declared again here but keeps place 1 from the vertex stage, so stripes follows
        // at 2. Count shares its line yet gets its own place, 3, and the precision word before
        // "float late" must not be taken for a type or name.
        const QByteArray fragment = "uniform vec3 tint; // colour\n"
                                    "uniform int stripes[4], count;\n"
                                    "uniform highp float late;\n";
        const UniformSource source = UniformSource::read(vertex, fragment);
        QCOMPARE(source.orderOf("gain"), 0);
        QCOMPARE(source.orderOf("tint"), 1);
        // Elements of an array share the place of its declaration, since the index is not part of
        // the declared name.
        QCOMPARE(source.orderOf("stripes[0]"), 2);
        QCOMPARE(source.orderOf("stripes[3]"), 2);
        QCOMPARE(source.orderOf("count"), 3);
        QCOMPARE(source.orderOf("late"), 4);
        // A negative order means that the name was not declared as a uniform.
        for (const char* absent : {"hidden", "commented", "uniformLike", "uniform_count", "main"})
            QVERIFY2(source.orderOf(absent) < 0, absent);

        // The fragment stage's comment marks the colour the vertex stage declared first.
        QVERIFY(source.hintOf("tint").colour);
        QCOMPARE(source.hintOf("gain").high, 2.0);
        QVERIFY(!source.hintOf("count").hasRange);
    }

    // Hints of struct members come from the member's line in the struct, found through the
    // uniform's type, also for arrays of structs and structs in structs.
    void structMembers()
    {
        // The comment after lamps marks the array, while the members' hints are in the struct. The
        // last uniform has an unnamed struct type, so its member can only be found through the
        // declaration itself.
        const QByteArray fragment = "struct Spot {\n"
                                    "    float width; // 0 .. 90\n"
                                    "};\n"
                                    "struct Light {\n"
                                    "    vec3 colour; // colour\n"
                                    "    float power; // 0 .. 10\n"
                                    "    Spot spot;\n"
                                    "};\n"
                                    "uniform Light light;\n"
                                    "uniform Light lamps[2]; // colour\n"
                                    "uniform struct { vec4 glow; // color 0 .. 1\n"
                                    "} halo;\n"
                                    "void main() {}\n";
        const UniformSource source = UniformSource::read(QByteArray(), fragment);
        QVERIFY(source.hintOf("light.colour").colour);
        QCOMPARE(source.hintOf("light.power").high, 10.0);
        QCOMPARE(source.hintOf("lamps[1].power").high, 10.0);
        // Resolved in two steps: light is a Light, whose member spot is a Spot, whose width line
        // carries 0 .. 90.
        QCOMPARE(source.hintOf("light.spot.width").high, 90.0);
        QVERIFY(source.hintOf("halo.glow").colour);
        QCOMPARE(source.hintOf("halo.glow").high, 1.0);
        QCOMPARE(source.orderOf("light.colour"), 0);
        QCOMPARE(source.orderOf("lamps[0].spot.width"), 1);
        QCOMPARE(source.orderOf("halo.glow"), 2);
    }

    // Texts that are not GLSL, or are cut short anywhere, read without failing.
    void brokenTextsReadWithoutFailing_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray whole = "struct S { float a; // 0 .. 1\n}; uniform S s[3]; uniform float b = f(1.0, (2.0)); "
                                 "/* c */ uniform vec2 c; // colour\n#if 1\nvoid main() { }\n";
        // Cutting at each seventh byte, from the empty text on, ends the input inside words,
        // comments, brackets and the struct.
        for (int cut = 0; cut < whole.size(); cut += 7)
            QTest::newRow(qPrintable(QString("cut at %1").arg(cut))) << whole.left(cut);
        QTest::newRow("closing brackets only") << QByteArray("}}}) ] ; uniform ; uniform struct ; struct {");
        QTest::newRow("bytes") << QByteArray("\xff\xfe uniform \x01 float \x80; //\xc3\n");
    }

    void brokenTextsReadWithoutFailing()
    {
        QFETCH(QByteArray, text);
        // The same text serves as both stages, so the declarations that survive the cut are also
        // met twice.
        const UniformSource source = UniformSource::read(text, text);
        // The results are not compared, because they depend on the cut; these calls only have to
        // return. The name ".." tries a path made of nothing but separators.
        source.orderOf("s[0].a");
        source.hintOf("s[0].a");
        source.hintOf("..");
        QVERIFY(source.orderOf("nothing") < 0);
    }
};

QTEST_MAIN(tst_UniformSource)
#include "tst_uniformsource.moc"
