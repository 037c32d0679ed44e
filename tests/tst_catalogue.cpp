/*
 * Checks which names the window lists from the "shaders" and "textures" directories, and in what
 * order. The window tests set up a WorkDir, make entries below it by relative path and then build
 * a Window; that order matters, because the constructor does the scan. The window's name arrays,
 * and in some tests its combo boxes, are then compared with an expectation. Where two entries
 * claim one name, the directory is listed again to learn which came first. The order of plain
 * names is tested without a window, by comparing Catalogue::sortedNames with a QCollator on
 * generated names.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QCollator>
#include <QComboBox>
#include <QtTest>

#include <algorithm>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The program's locale for the scope's lifetime; the one before comes back after.
class DefaultLocale
{
public:
    // Members are initialised before this body runs, so `before` already holds the old default
    // when the new one is set.
    explicit DefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(before); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // Default-constructed, a QLocale is a copy of the current default; no initialiser is needed,
    // but the saving relies on that.
    const QLocale before;
};

// The entry names of a directory in the order the system returns them.
QList<QByteArray> listingOrder(const char* directory)
{
    // Stays empty when the directory cannot be opened. Otherwise it also holds "." and "..", which
    // do no harm in expectedArray because they match no listing.
    QList<QByteArray> names;
    if (DIR* dir = opendir(directory)) {
        // The name is copied into a QByteArray at once, since the next readdir() may overwrite the
        // entry.
        while (const dirent* entry = readdir(dir))
            names << QByteArray(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Copies the strings behind the window's arrays of pointers, so that they can be compared by
// value. The pointers must not be null.
QStringList texts(const QVector<QString*>& names)
{
    QStringList result;
    for (const QString* name : names)
        result << *name;
    return result;
}

// Sorts its own copy, so two lists can be compared whatever their order. Duplicates stay in, so a
// name listed twice still fails against one listed once.
QStringList inAnyOrder(QStringList names)
{
    names.sort();
    return names;
}

// The names a combo box shows, top to bottom.
QStringList boxItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Makes each entry below `directory`: a name ending in '/' becomes a directory, any other an
// empty file. Names are raw bytes, created with the system calls so that no encoding touches them.
bool makeEntries(const QByteArray& directory, const QList<QByteArray>& entries)
{
    // With no entries the directory itself is not made either, so a row with an empty column also
    // runs the scan with that directory absent.
    if (!entries.isEmpty() && mkdir(directory.constData(), 0755) != 0)
        return false;
    for (const QByteArray& entry : entries) {
        const QByteArray path = directory + '/' + entry;
        if (entry.endsWith('/')) {
            if (mkdir(path.constData(), 0755) != 0)
                return false;
        } else {
            // O_EXCL makes a repeated entry fail here rather than pass unnoticed as the same file.
            const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
            if (fd < 0)
                return false;
            close(fd);
        }
    }
    return true;
}

// makeEntries needs the trailing slash to tell a directory, but readdir() returns the bare name:
// "folder.vs/" has to be compared as "folder.vs".
QByteArray withoutSlash(QByteArray entry)
{
    if (entry.endsWith('/'))
        entry.chop(1);
    return entry;
}

// What a row expects of one entry: the catalogue it adds to and the name it is listed under.
struct Listing {
    QByteArray entry;
    char kind; // 's' shader, 'c' cube map, 't' 2D texture, '-' not listed
    QString name;
};

// The arrays expected when the directory returns the entries in `order`: each name in the order
// in which its first entry comes, once, cube-map prefixes and 2D names sharing one list of names
// taken.
QStringList expectedArray(const QList<QByteArray>& order, const QVector<Listing>& listings, char kind)
{
    // Holds the names claimed so far by either kind of texture, not just the kind asked for. With
    // sky.png returned before sky_up.png, the image claims "sky"; asked for 'c', the function then
    // finds "sky" taken and returns an empty list.
    QStringList taken;
    QStringList result;
    for (const QByteArray& entry : order) {
        for (const Listing& listing : listings) {
            if (withoutSlash(listing.entry) != entry || listing.kind == '-' || taken.contains(listing.name))
                continue;
            // The name is recorded before the kind is looked at, so an entry of the other kind
            // blocks later ones too.
            taken << listing.name;
            if (listing.kind == kind)
                result << listing.name;
        }
    }
    return result;
}

// These four helpers keep the rows readable: each pairs a file name with its kind, and skipped()
// leaves the name empty because expectedArray passes over '-' before reading it.
Listing shader(const QByteArray& entry, const QString& name) { return {entry, 's', name}; }
Listing cube(const QByteArray& entry, const QString& name) { return {entry, 'c', name}; }
Listing tex2D(const QByteArray& entry, const QString& name) { return {entry, 't', name}; }
Listing skipped(const QByteArray& entry) { return {entry, '-', QString()}; }

} // namespace

// Test columns are stored by meta-type, so addColumn and QFETCH need this type declared. The macro
// has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(QVector<Listing>)

// The asset scan, run by the window's constructor on directories made in a temporary working dir.
class tst_Catalogue : public QObject
{
    Q_OBJECT

private slots:
    void scan_data()
    {
        QTest::addColumn<QVector<Listing>>("shaders");
        QTest::addColumn<QVector<Listing>>("textures");

        QTest::newRow("a pair and a lone vertex file list two names, once each")
            << QVector<Listing>{shader("phong.vs", "phong"), shader("phong.fs", "phong"),
                                shader("second.vs", "second")}
            << QVector<Listing>{};
        QTest::newRow("a lone fragment file is enough")
            << QVector<Listing>{shader("onlyfrag.fs", "onlyfrag")} << QVector<Listing>{};
        // Each column carries one entry that is listed beside the skipped ones, so a scan that
        // found nothing at all would not pass.
        QTest::newRow("shader suffix with a further character or in capitals is not listed")
            << QVector<Listing>{skipped("long.vsx"), skipped("upper.VS"), skipped("mixed.Fs"),
                                skipped("backup.fs~"), skipped("plain"), skipped("vs"),
                                skipped("other.glsl"), shader("good.fs", "good")}
            << QVector<Listing>{};
        QTest::newRow("a base of one character or a leading dot is not listed")
            << QVector<Listing>{skipped("a.vs"), skipped("b.fs"), skipped(".hidden.vs"), skipped("x..fs"),
                                shader("ab.vs", "ab")}
            << QVector<Listing>{};
        // multi.part.vs and multi.other.fs are both cut at their first dot, to "multi", and
        // therefore give one name between them.
        QTest::newRow("two dots list the part before the first")
            << QVector<Listing>{shader("multi.part.vs", "multi"), shader("multi.other.fs", "multi"),
                                shader("x_y.z.fs", "x_y")}
            << QVector<Listing>{};
        QTest::newRow("six faces and a png image")
            << QVector<Listing>{}
            << QVector<Listing>{cube("uffizi_front.png", "uffizi"), cube("uffizi_back.png", "uffizi"),
                                cube("uffizi_up.png", "uffizi"), cube("uffizi_down.png", "uffizi"),
                                cube("uffizi_left.png", "uffizi"), cube("uffizi_right.png", "uffizi"),
                                tex2D("crate.png", "crate")};
        QTest::newRow("a single face lists its cube map")
            << QVector<Listing>{} << QVector<Listing>{cube("lone_up.png", "lone")};
        QTest::newRow("a face with two underscores lists the part before the first")
            << QVector<Listing>{} << QVector<Listing>{cube("my_sky_front.png", "my")};
        QTest::newRow("faces stored as jpg are listed")
            << QVector<Listing>{} << QVector<Listing>{cube("jpgcube_down.jpg", "jpgcube")};
        QTest::newRow("the same base as jpg and png is listed once")
            << QVector<Listing>{} << QVector<Listing>{tex2D("wood.jpg", "wood"), tex2D("wood.png", "wood")};
        // "cat_upper" counts because it contains "_up", and "pre_backdrop" because it contains
        // "_back". "backup" has no underscore before the word, "ground_Up" differs in case, and
        // "_top" is not a face word, so these three are plain 2D textures.
        QTest::newRow("a face word inside a longer word makes a cube map")
            << QVector<Listing>{}
            << QVector<Listing>{cube("cat_upper.png", "cat"), cube("pre_backdrop.jpg", "pre"),
                                tex2D("backup.png", "backup"), tex2D("ground_Up.png", "ground_Up"),
                                tex2D("stone_top.png", "stone_top")};
        QTest::newRow("a face word at the start gives an empty prefix")
            << QVector<Listing>{} << QVector<Listing>{cube("_left.png", "")};
        QTest::newRow("image suffixes are exact and lower case")
            << QVector<Listing>{}
            << QVector<Listing>{skipped("img.PNG"), skipped("img.gif"), skipped("img.jpeg"),
                                skipped("img.png.bak"), skipped("i.png"), skipped(".hidden.png"),
                                skipped("png"), skipped("sky_up.PNG"), tex2D("two.dots.png", "two")};
        // The trailing slash makes these real directories. The scan is expected to go by the name
        // alone, not by the type of the entry.
        QTest::newRow("directories named like assets are listed")
            << QVector<Listing>{shader("folder.vs/", "folder"), skipped("plain/")}
            << QVector<Listing>{tex2D("album.png/", "album"), cube("room_up.jpg/", "room"),
                                skipped("misc/")};
        QTest::newRow("a texture may share its name with a shader")
            << QVector<Listing>{shader("same.vs", "same")}
            << QVector<Listing>{tex2D("same.png", "same"), cube("same2_up.png", "same2")};
        // The expected names go through fromLatin1 because a QString made from a plain literal
        // reads it as UTF-8. The two-byte letters of the last entry thus become two characters
        // each: c3 a9 't' c3 a9 gives five characters.
        QTest::newRow("names are read one byte per character")
            << QVector<Listing>{shader("caf\xe9.vs", QString::fromLatin1("caf\xe9")),
                                shader("with space.fs", "with space")}
            << QVector<Listing>{tex2D("\xff\xfe.png", QString::fromLatin1("\xff\xfe")),
                                cube("\xc3\xa9t\xc3\xa9_up.png", QString::fromLatin1("\xc3\xa9t\xc3\xa9"))};
    }

    void scan()
    {
        QFETCH(QVector<Listing>, shaders);
        QFETCH(QVector<Listing>, textures);

        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(makeEntries("shaders", entriesOf(shaders)));
        QVERIFY(makeEntries("textures", entriesOf(textures)));

        // Built after the entries are in place, since the arrays are filled during construction.
        const Window window("none", "textures/none.png", "textures/none");
        const QList<QByteArray> shaderOrder = listingOrder("shaders");
        const QList<QByteArray> textureOrder = listingOrder("textures");
        // Which names are listed; their order is sortedAsPeopleSortThem's.
        QCOMPARE(inAnyOrder(texts(window.shaderNames)), inAnyOrder(expectedArray(shaderOrder, shaders, 's')));
        QCOMPARE(inAnyOrder(texts(window.cubeTexNames)), inAnyOrder(expectedArray(textureOrder, textures, 'c')));
        QCOMPARE(inAnyOrder(texts(window.tex2DNames)), inAnyOrder(expectedArray(textureOrder, textures, 't')));
    }

    // The entries are made in an order that is not the expected one, and plain code-point order
    // would fail as well: it puts "Sea" before "dawn" and "sky10" before "sky2".
    void sortedAsPeopleSortThem_data()
    {
        QTest::addColumn<QByteArray>("directory");
        QTest::addColumn<QList<QByteArray>>("entries"); // made in this order
        QTest::addColumn<int>("box");                   // 0 cube maps, 1 2D textures, 2 shaders
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("locale");            // the program's locale; C is the tests' own

        // The locale is part of the row's name, which keeps the names of the fifteen rows
        // distinct.
        for (const char* locale : {"C", "en_US", "de_DE", "fr_FR", "ja_JP"}) {
            QTest::addRow("shader pairs, %s", locale)
                << QByteArray("shaders") << QList<QByteArray>{"wave10.vs", "Alpha.fs", "wave2.vs", "beta.fs", "wave1.vs"}
                << 2 << QStringList{"Alpha", "beta", "wave1", "wave2", "wave10"} << QString(locale);
            QTest::addRow("2D textures, %s", locale)
                << QByteArray("textures") << QList<QByteArray>{"wave10.png", "Alpha.png", "wave2.jpg", "beta.png"}
                << 1 << QStringList{"Alpha", "beta", "wave2", "wave10"} << QString(locale);
            QTest::addRow("cube maps, %s", locale)
                << QByteArray("textures") << QList<QByteArray>{"sky10_up.png", "Sea_up.png", "sky2_up.png", "dawn_up.png"}
                << 0 << QStringList{"dawn", "Sea", "sky2", "sky10"} << QString(locale);
        }
    }

    // Case-insensitive, with numbers in numeric order, in the tests' C locale and in others; the
    // catalogue's list is in the box's order.
    void sortedAsPeopleSortThem()
    {
        QFETCH(QByteArray, directory);
        QFETCH(QList<QByteArray>, entries);
        QFETCH(int, box);
        QFETCH(QStringList, expected);
        QFETCH(QString, locale);

        // Set before the window is built, so that the scan and its sorting run under the row's
        // locale. Declared first, it is destroyed last, after the window.
        const DefaultLocale inLocale(locale);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(makeEntries(directory, entries));
        const Window window("none", "textures/none.png", "textures/none");
        const QList<QComboBox*> boxes = window.findChildren<QComboBox*>();
        // The row's box number is an index into this list, so the test depends on the order in
        // which the window's combo boxes are found. The count is checked first: a box added or
        // removed would shift the numbers.
        QCOMPARE(boxes.size(), 4); // cube map, 2D texture, pair, object
        QCOMPARE(boxItems(boxes[box]), expected);
        // In the same order as the box numbers: 0 cube maps, 1 2D textures, 2 shaders.
        const QVector<QString*>* lists[] = {&window.cubeTexNames, &window.tex2DNames, &window.shaderNames};
        QCOMPARE(texts(*lists[box]), expected);
    }

    void plainNamesInTheCollatorsOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<int>("longestDigitRun");

        const QString printable = [] {
            QString all;
            // Runs over the 95 characters from 32 to 126. It stops at 127, which still fits a
            // signed char, so the counter does not overflow.
            for (char c = ' '; c <= '~'; ++c)
                all += QLatin1Char(c);
            return all;
        }();
        for (const char* locale : {"C", "en_GB"}) {
            QTest::addRow("every printable character, %s", locale) << QString(locale) << printable << 4;
            // Three of this alphabet's nine characters are '0', so zeros often land directly
            // before a run of digits.
            QTest::addRow("numbers with leading zeros, %s", locale) << QString(locale) << QString("0001aB_. ") << 6;
            // The collator weighs 254 digits as one number, and a longer run otherwise.
            QTest::addRow("runs of 254 digits, %s", locale) << QString(locale) << QString("a9") << 254;
            QTest::addRow("runs of 300 digits, %s", locale) << QString(locale) << QString("a98") << 300;
        }
    }

    // Names of printable ASCII in an English collation are sorted without the collator: in the
    // collator's order all the same, ties in code-point order.
    void plainNamesInTheCollatorsOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, alphabet);
        QFETCH(int, longestDigitRun);

        const DefaultLocale inLocale(locale);
        // A fixed seed gives the same names in each run, so a failure can be repeated.
        std::mt19937 random(20270103);
        QStringList names;
        for (int n = 0; n < 3000; ++n) {
            // Long runs of digits after one letter, so that such runs meet in the comparisons.
            const bool longRuns = longestDigitRun > 100;
            QString name = longRuns ? QString("n") : QString();
            const int parts = longRuns ? 1 : 1 + int(random() % 4);
            for (int part = 0; part < parts; ++part) {
                const bool digits = longRuns || random() % 2;
                // The remainder is at least 0, so the length runs from 1 to the limit: up to
                // longestDigitRun for digits, up to 3 otherwise.
                const int length = 1 + int(random() % std::uint32_t(digits ? longestDigitRun : 3));
                for (int i = 0; i < length; ++i)
                    name += digits ? QChar(QLatin1Char(char('0' + random() % 10)))
                                   : alphabet[int(random() % std::uint32_t(alphabet.size()))];
            }
            // Each round adds three names, 9000 in all. The prefix may have any length from
            // nothing to the whole name, so empty and repeated names can occur.
            names << name;
            // A name and its prefixes, the same name in the other case.
            names << name.left(int(random() % std::uint32_t(name.size() + 1))) << name.toUpper();
        }
        const QStringList got = Catalogue::sortedNames(names);

        // The reference is English in both rows, whatever the default locale, so the "C" row too
        // must sort as English does.
        QCollator collator{QLocale(QLocale::English)};
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            // With case ignored, "AB" and "ab" compare as equal; the code points then decide, and
            // "AB" comes first because 'A' is 65 and 'a' is 97. Names that tie here as well are
            // identical, so the result has one possible order.
            const int byCollator = collator.compare(a, b);
            return byCollator != 0 ? byCollator < 0 : a < b;
        });
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(got[i] == expected[i], qPrintable(QString("at %1: \"%2\", the collator's \"%3\"").arg(i).arg(got[i], expected[i])));
    }

    // Cube-map prefixes and 2D names share one list: whichever file comes first takes the name.
    void cubeMapAndImageOfTheSameName()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(makeEntries("textures", {"sky.png", "sky_up.png", "sky_down.png"}));

        const Window window("none", "textures/none.png", "textures/none");
        const QList<QByteArray> order = listingOrder("textures");
        // The system chooses the order, so the test accepts either outcome but not a mixture. The
        // image wins only when it precedes both faces; one face ahead of it is enough to give
        // "sky" to the cube map.
        const bool imageFirst = order.indexOf("sky.png") < order.indexOf("sky_up.png")
            && order.indexOf("sky.png") < order.indexOf("sky_down.png");
        QCOMPARE(texts(window.tex2DNames), imageFirst ? QStringList{"sky"} : QStringList{});
        QCOMPARE(texts(window.cubeTexNames), imageFirst ? QStringList{} : QStringList{"sky"});
    }

    void unusableDirectories_data()
    {
        QTest::addColumn<QByteArray>("layout");

        // This layout matches no branch in the test, so nothing is created.
        QTest::newRow("no asset directories") << QByteArray("none");
        QTest::newRow("asset directories that are files") << QByteArray("files");
        QTest::newRow("asset directories that cannot be read") << QByteArray("unreadable");
        QTest::newRow("asset directories that are dangling links") << QByteArray("dangling");
    }

    // A directory that cannot be listed gives empty arrays and empty boxes, and no message.
    void unusableDirectories()
    {
        QFETCH(QByteArray, layout);

        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        if (layout == "files") {
            QVERIFY(dir.write("shaders", "phong.vs\n"));
            QVERIFY(dir.write("textures", "crate.png\n"));
        } else if (layout == "unreadable") {
            if (geteuid() == 0)
                QSKIP("permissions do not stop the superuser from listing a directory");
            // The files go in first, because nothing could be created below the directories once
            // their mode is 0. They bear the names the window asks for.
            QVERIFY(writeFlatShaderPair(dir, "phong", Qt::red));
            QVERIFY(dir.write("textures/crate.png", "not an image"));
            QCOMPARE(chmod("shaders", 0), 0);
            QCOMPARE(chmod("textures", 0), 0);
        } else if (layout == "dangling") {
            // symlink() does not look at its target, so it succeeds although neither target
            // exists.
            QCOMPARE(symlink("missing-shaders", "shaders"), 0);
            QCOMPARE(symlink("missing-textures", "textures"), 0);
        }

        // Set up before the window, so that it is already there during construction. The inner
        // scope destroys the window before `seen` is read, so a message box raised on closing
        // would count too.
        ModalWatcher watcher;
        {
            Window window("phong", "textures/crate.png", "textures/uffizi");
            QVERIFY(window.shaderNames.isEmpty());
            QVERIFY(window.cubeTexNames.isEmpty());
            QVERIFY(window.tex2DNames.isEmpty());
            for (const QComboBox* box : window.findChildren<QComboBox*>()) {
                if (box->objectName() == "objectBox")
                    continue; // the objects built in, without models
                QCOMPARE(box->count(), 0);
                QCOMPARE(box->currentIndex(), -1);
            }
        }
        QVERIFY(watcher.seen.isEmpty());
        // Gives the permissions back so that the files inside can be deleted when the temporary
        // directory goes.
        if (layout == "unreadable") {
            chmod("shaders", 0755);
            chmod("textures", 0755);
        }
    }

private:
    // Takes the skipped entries too, since they must exist on disk for the scan to pass them over,
    // and keeps the trailing slash that makeEntries reads.
    static QList<QByteArray> entriesOf(const QVector<Listing>& listings)
    {
        QList<QByteArray> entries;
        for (const Listing& listing : listings)
            entries << listing.entry;
        return entries;
    }
};

// Supplies main(). The moc output is included after it because a class with Q_OBJECT defined in a
// .cpp file needs its meta-object code in the same translation unit.
QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
