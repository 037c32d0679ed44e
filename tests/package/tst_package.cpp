#include "glwidget.h"
#include "mainwindow.h"
#include "programwindow.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QXmlStreamReader>
#include <QtTest>

using namespace testsupport;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
};

// Runs a tool to its end; an exit code of -1 means it could not start, crashed or did not end in
// time.
Run run(const QString& program, const QStringList& arguments, const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(deadline()) || !process.waitForFinished(deadline(300000))) {
        result.output = process.errorString().toLocal8Bit();
        return result;
    }
    result.output = process.readAll();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The [Desktop Entry] group of a desktop file: its keys and values, unlocalised.
QHash<QString, QString> desktopEntry(const QString& path)
{
    QFile file(path);
    QHash<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && !line.startsWith('#') && line.contains('='))
            keys.insert(line.section('=', 0, 0).trimmed(), line.section('=', 1).trimmed());
    }
    return keys;
}

// Exec= as a launcher splits it, without the field codes (%f, %u, ...) that a menu start fills
// with nothing.
QStringList execWords(const QString& exec)
{
    QStringList words;
    for (const QString& word : QProcess::splitCommand(exec)) {
        if (!(word.size() == 2 && word.startsWith('%')))
            words << word;
    }
    return words;
}

// Every file below a folder, by path relative to it, with a digest of its bytes.
QMap<QString, QByteArray> treeDigests(const QString& folder)
{
    QMap<QString, QByteArray> digests;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            digests.insert(QDir(folder).relativeFilePath(file.fileName()),
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digests;
}

// Every entry below a folder with its size and time of last change, to see that nothing was
// written there.
QStringList treeListing(const QString& folder)
{
    QStringList listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        listing << QString("%1 %2 %3").arg(QDir(folder).relativeFilePath(info.filePath())).arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    listing.sort();
    return listing;
}

// The library names (DT_NEEDED) a program was linked with.
QStringList neededLibraries(const QString& program)
{
    QStringList libraries;
    for (const QByteArray& line : run("objdump", {"-p", program}).output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && words[0] == "NEEDED")
            libraries << QString::fromLatin1(words[1]);
    }
    return libraries;
}

// The packages of the system that hold a library of that name in a folder of the loader.
QStringList packagesHolding(const QString& library)
{
    QStringList packages;
    const Run search = run("dpkg-query", {"-S", "*/" + library});
    for (const QByteArray& line : search.output.split('\n')) {
        const int colon = line.indexOf(": ");
        if (colon < 0 || !line.mid(colon + 2).contains("/lib"))
            continue;
        for (const QByteArray& name : line.left(colon).split(','))
            packages << QString::fromLatin1(name.trimmed().split(':').first());
    }
    return packages;
}

// The package names of a Depends field: every alternative of every item, without versions.
QStringList dependedPackages(const QString& depends)
{
    QStringList names;
    for (const QString& item : depends.split(',')) {
        for (const QString& alternative : item.split('|'))
            names << alternative.section('(', 0, 0).trimmed();
    }
    return names;
}

// Whether two frames have one size and differ in no channel of any pixel by more than the tolerance.
bool sameFrame(const QImage& a, const QImage& b, int tolerance)
{
    if (a.isNull() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!closeTo(a.pixel(x, y), b.pixel(x, y), tolerance))
                return false;
        }
    }
    return true;
}

} // namespace

// The Debian package as a user gets it: built by CPack from this build, unpacked into a temporary
// root (never onto the system), checked by Debian's and the desktop's own validators, and started
// from its desktop entry as a desktop's menu starts it.
class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(work.isValid(), qPrintable(work.errorString()));
        QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
        GLSLPAD_REQUIRE_TEST_SCREEN();
        const QString packages = work.filePath("packages");
        const Run cpack = run(GLSLPAD_CPACK, {"--config", GLSLPAD_CPACK_CONFIG, "-B", packages});
        QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
        const QStringList debs = QDir(packages).entryList({"glslpad_*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        deb = QDir(packages).filePath(debs.first());

        root = work.filePath("root");
        const Run unpack = run("dpkg", {"-x", deb, root});
        QVERIFY2(unpack.exitCode == 0, unpack.output.constData());
        entryPath = inRoot("/usr/share/applications/glslpad.desktop");
        entry = desktopEntry(entryPath);
        QVERIFY2(!entry.isEmpty(), qPrintable("no desktop entry at " + entryPath));
    }

    void lintianReportsNoError()
    {
        const Run lintian = run("lintian", {deb});
        qInfo("lintian:\n%s", lintian.output.constData());
        for (const QByteArray& line : lintian.output.split('\n'))
            QVERIFY2(!line.startsWith("E: "), line.constData());
        QCOMPARE(lintian.exitCode, 0);
    }

    // The modules the program loads when first needed are libraries of the package too.
    void dependsHoldEveryLibraryOfTheProgramAndItsModules()
    {
        const QString depends = field("Depends");
        QVERIFY2(!depends.isEmpty(), "the package has no Depends");
        const QStringList depended = dependedPackages(depends);
        QStringList libraries = neededLibraries(program());
        // The OpenGL library of the Qt the program is built with: libQt5OpenGL.so.5 or libQt6OpenGL.so.6.
        const QString qtOpenGL = QString("libQt%1OpenGL.so.%1").arg(QT_VERSION >> 16);
        QVERIFY2(libraries.contains(qtOpenGL), qPrintable(libraries.join(' ')));
        const QStringList modules = packagedModules();
        QVERIFY2(modules.contains("glslpad_modelreader.so"), qPrintable(modules.join(' ')));
        for (const QString& module : modules)
            libraries << neededLibraries(moduleFolder() + "/" + module);
        QVERIFY2(libraries.contains("libassimp.so.5"), qPrintable(libraries.join(' ')));
        libraries.removeDuplicates();
        for (const QString& library : libraries) {
            const QStringList holders = packagesHolding(library);
            QVERIFY2(!holders.isEmpty(), qPrintable("no installed package holds " + library));
            const auto named = [&](const QString& package) { return depended.contains(package); };
            QVERIFY2(std::any_of(holders.begin(), holders.end(), named),
                     qPrintable(library + " is in " + holders.join(", ") + ", none of which is in Depends: " + depends));
        }
    }

    // The unpacked program reads a model through its own packaged reader, not the build's: the
    // picture is the one the build's program makes.
    void unpackedProgramReadsModelsWithItsOwnReader()
    {
        const QString gallery = inRoot(entry.value("Path"));
        const QStringList arguments{"--size", "160x120", "--object", "knot.obj"};
        const QString unpacked = work.filePath("knot-unpacked.png");
        const QString built = work.filePath("knot-built.png");
        const Run fromPackage = run(program(), QStringList{"--render", unpacked} + arguments, gallery);
        QVERIFY2(fromPackage.exitCode == 0, fromPackage.output.constData());
        const Run fromBuild = run(GLSLPAD_BINARY, QStringList{"--render", built} + arguments, GLSLPAD_SOURCE_DIR);
        QVERIFY2(fromBuild.exitCode == 0, fromBuild.output.constData());
        const QImage picture(unpacked);
        QCOMPARE(picture.size(), QSize(160, 120));
        QVERIFY(sameFrame(picture, QImage(built), 0));
        // Without its module the unpacked program says why it cannot read the model.
        const QString module = moduleFolder() + "/glslpad_modelreader.so";
        QVERIFY(QFile::rename(module, module + ".away"));
        const Run without = run(program(), QStringList{"--render", unpacked} + arguments, gallery);
        QVERIFY(QFile::rename(module + ".away", module));
        QVERIFY2(without.exitCode != 0, without.output.constData());
        QVERIFY2(without.output.contains("Cannot load models/knot.obj: the model reader cannot be loaded"),
                 without.output.constData());
    }

    // Libraries loaded at run time are in no program's DT_NEEDED: the toolkit's X11 platform
    // plugin, without which the program cannot open a window, and EGL, which --render and --check
    // load. Their packages are in Depends too.
    void dependsHoldWhatIsLoadedAtRunTime_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("X11 platform plugin") << QString("qt%1/plugins/platforms/libqxcb.so").arg(QT_VERSION >> 16);
        QTest::newRow("EGL") << QString("libEGL.so.1");
    }

    void dependsHoldWhatIsLoadedAtRunTime()
    {
        QFETCH(QString, library);
        const QStringList depended = dependedPackages(field("Depends"));
        const QStringList holders = packagesHolding(library);
        QVERIFY2(!holders.isEmpty(), qPrintable("no installed package holds " + library));
        const auto named = [&](const QString& package) { return depended.contains(package); };
        QVERIFY2(std::any_of(holders.begin(), holders.end(), named),
                 qPrintable(library + " is in " + holders.join(", ") + ", none of which is in Depends: "
                            + depended.join(", ")));
    }

    void changelogNamesThePackageVersion()
    {
        QFile changelog(inRoot("/usr/share/doc/glslpad/changelog.gz"));
        QVERIFY(changelog.exists());
        const Run text = run("zcat", {changelog.fileName()});
        QVERIFY2(text.exitCode == 0, text.output.constData());
        const QByteArray heading = text.output.left(text.output.indexOf('\n'));
        QCOMPARE(heading.left(heading.indexOf(')') + 1), "glslpad (" + field("Version").toLatin1() + ")");
        QVERIFY(QFileInfo::exists(inRoot("/usr/share/doc/glslpad/copyright")));
    }

    void validatorAcceptsTheFile_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("file");

        QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList{}
                                       << "/usr/share/applications/glslpad.desktop";
        QTest::newRow("metainfo") << "appstreamcli" << QStringList{"validate", "--no-net"}
                                  << "/usr/share/metainfo/glslpad.metainfo.xml";
    }

    void validatorAcceptsTheFile()
    {
        QFETCH(QString, validator);
        QFETCH(QStringList, options);
        QFETCH(QString, file);

        const Run validation = run(validator, options << inRoot(file));
        qInfo("%s:\n%s", qPrintable(validator), validation.output.constData());
        QVERIFY2(validation.exitCode == 0, validation.output.constData());
    }

    // Software centres show the metainfo's screenshot, the start-up scene of docs/default.png, and
    // launch the program through the desktop entry it names.
    void metainfoNamesTheScreenshotAndTheEntry()
    {
        QFile file(inRoot("/usr/share/metainfo/glslpad.metainfo.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList images, launchables;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("image"))
                images << xml.readElementText();
            else if (xml.name() == QLatin1String("launchable"))
                launchables << xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(images.size(), 1);
        QVERIFY2(images.first().startsWith("https://") && images.first().endsWith("/docs/default.png"),
                 qPrintable(images.first()));
        QVERIFY(QFileInfo::exists(QString(GLSLPAD_SOURCE_DIR) + "/docs/default.png"));
        QCOMPARE(launchables, QStringList{QFileInfo(entryPath).fileName()});
    }

    // The menu finds Exec's program on the PATH and the icon in the hicolor theme; Path= names
    // the shipped gallery, the same files as the repository's.
    void entryNamesTheProgramItsIconAndTheGallery()
    {
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable("no program for Exec=" + entry.value("Exec")));

        const QString icon = entry.value("Icon");
        const QImage png(inRoot("/usr/share/icons/hicolor/256x256/apps/" + icon + ".png"));
        QCOMPARE(png.size(), QSize(256, 256));
        QVERIFY(QFileInfo::exists(inRoot("/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")));

        const QString path = entry.value("Path");
        QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
        for (const QString& folder : {QStringLiteral("shaders"), QStringLiteral("textures")}) {
            const QMap<QString, QByteArray> installed = treeDigests(inRoot(path) + "/" + folder);
            QVERIFY2(!installed.isEmpty(), qPrintable("nothing in " + path + "/" + folder));
            QCOMPARE(installed, treeDigests(QString(GLSLPAD_SOURCE_DIR) + "/" + folder));
        }
    }

    // Started from the entry, the installed program draws what the program draws in the
    // repository at start-up: the phong pair on the crate. It writes nothing into its gallery.
    void menuStartDrawsThePhongCrate()
    {
        const QStringList exec = execWords(entry.value("Exec"));
        QVERIFY(!exec.isEmpty());
        const QStringList arguments = exec.mid(1);
        QString failure;
        const Reference reference = referenceFrame(arguments, failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // On the test screen both windows open at their hint: the frames have one size.
        QVERIFY(!opensMaximized(reference.windowSize, testScreenSize()));

        const QString gallery = inRoot(entry.value("Path"));
        const QStringList before = treeListing(gallery);

        QProcess glslpad;
        glslpad.setWorkingDirectory(gallery);
        glslpad.start(program(), arguments);
        QVERIFY2(glslpad.waitForStarted(deadline()), qPrintable(glslpad.errorString()));
        const XClient::Found shown = waitUntilShown(x, glslpad, deadline(60000));
        QVERIFY2(shown.window, qPrintable("no window shown; standard error:\n"
                                          + QString::fromLocal8Bit(glslpad.readAllStandardError())));
        QCOMPARE(shown.size, reference.windowSize);

        const QImage drawn = waitForFrame(shown.window, reference);
        if (!sameFrame(drawn, reference.frame, frameTolerance)) {
            drawn.save(work.filePath("drawn.png"));
            reference.frame.save(work.filePath("expected.png"));
            work.setAutoRemove(false);
            QFAIL(qPrintable("the installed program's frame differs from the repository's; see "
                             + work.filePath("drawn.png") + " and expected.png"));
        }

        x.requestClose(shown.window);
        QVERIFY2(glslpad.waitForFinished(deadline()), "the program did not end after the close request");
        QCOMPARE(glslpad.exitStatus(), QProcess::NormalExit);
        QCOMPARE(glslpad.exitCode(), 0);
        QCOMPARE(glslpad.readAllStandardOutput(), QByteArray());
        QCOMPARE(treeListing(gallery), before);
    }

private:
    struct Reference {
        QImage frame;     // the viewport's first frame
        QRect viewport;   // in the window
        QSize windowSize; // at the hint
    };

    // Both processes draw with the same driver on the same server; rounding may still differ.
    static constexpr int frameTolerance = 2;

    // The start-up frame of the program's window made here, on the repository's own gallery.
    static Reference referenceFrame(const QStringList& arguments, QString& failure)
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(GLSLPAD_SOURCE_DIR);
        Reference reference;
        {
            StartupWindow startup(arguments);
            Window& window = *startup.window;
            window.show();
            if (!QTest::qWaitForWindowExposed(&window, deadline(60000)))
                failure = "the reference window was not exposed";
            GLWidget* view = window.glWidget;
            if (!paneText(window.compileOutput).contains(linkOK))
                failure = "the repository's start-up pair did not build: " + window.compileOutput->toPlainText();
            view->updateGL();
            reference.frame = view->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
            reference.viewport = QRect(view->mapTo(&window, QPoint(0, 0)), view->size());
            reference.windowSize = window.geometry().size();
        }
        QDir::setCurrent(previous);
        QCoreApplication::processEvents();
        return reference;
    }

    // The child's viewport once it shows the reference frame, or the last one read at the deadline.
    QImage waitForFrame(XClient::WindowId window, const Reference& reference)
    {
        QElapsedTimer clock;
        clock.start();
        QImage drawn;
        while (clock.elapsed() < deadline(60000)) {
            drawn = x.capture(window, reference.viewport);
            if (sameFrame(drawn, reference.frame, frameTolerance))
                break;
            QTest::qWait(100);
        }
        return drawn;
    }

    QString inRoot(const QString& absolutePath) const { return root + absolutePath; }

    // Exec's program as a launcher finds it on the PATH, each folder taken inside the root.
    QString program() const
    {
        const QString name = execWords(entry.value("Exec")).value(0);
        for (const QString& folder : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts)) {
            const QString candidate = inRoot(folder + "/" + name);
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        }
        return QString();
    }

    // The folder of the program's modules in the root, beside the program's own folder.
    QString moduleFolder() const
    {
        return QDir::cleanPath(QFileInfo(program()).absolutePath() + "/../lib/glslpad");
    }

    QStringList packagedModules() const
    {
        return QDir(moduleFolder()).entryList({"*.so"}, QDir::Files);
    }

    QString field(const QString& name) const
    {
        return QString::fromUtf8(run("dpkg-deb", {"--field", deb, name}).output).trimmed();
    }

    QTemporaryDir work;
    XClient x;
    QString deb;
    QString root;
    QString entryPath;
    QHash<QString, QString> entry;
};

QTEST_MAIN(tst_Package)
#include "tst_package.moc"
