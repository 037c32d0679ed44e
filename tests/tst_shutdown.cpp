#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace testsupport;

// Which name strings the window and the viewport free when the window goes, and how often. Built
// with AddressSanitizer, the sanitizer does the counting (a second free stops the run, a missed
// one is reported as a leak at exit) and the global allocation operators stay its own.
#if defined(__SANITIZE_ADDRESS__)
#define GLSLPAD_SANITIZER_COUNTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLSLPAD_SANITIZER_COUNTS 1
#endif
#endif

namespace {
constexpr int watchSlots = 128;
std::atomic<bool> watching{false};
std::atomic<void*> watchedBlocks[watchSlots];
std::atomic<int> frees[watchSlots];

// A block handed out again was freed before: from then on its slot keeps its count.
void forgetReusedBlock(void* block)
{
    for (std::atomic<void*>& watched : watchedBlocks) {
        void* expected = block;
        watched.compare_exchange_strong(expected, nullptr);
    }
}

void countFree(void* block)
{
    for (int slot = 0; slot < watchSlots; ++slot) {
        if (watchedBlocks[slot].load() == block)
            ++frees[slot];
    }
}

void watch(const QVector<const QString*>& blocks)
{
    for (int slot = 0; slot < watchSlots; ++slot) {
        watchedBlocks[slot] = slot < blocks.size() ? const_cast<QString*>(blocks[slot]) : nullptr;
        frees[slot] = 0;
    }
    watching = true;
}
} // namespace

#ifndef GLSLPAD_SANITIZER_COUNTS
void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    if (watching.load())
        forgetReusedBlock(block);
    return block;
}

void operator delete(void* block) noexcept
{
    if (block && watching.load())
        countFree(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}
#endif

class tst_Shutdown : public QObject
{
    Q_OBJECT

private slots:
    void everyNameStringIsFreedOnce_data();
    void everyNameStringIsFreedOnce();
    void texturesGoWithTheViewport();
};

void tst_Shutdown::everyNameStringIsFreedOnce_data()
{
    QTest::addColumn<QStringList>("choices"); // items chosen in the combo boxes, in order

    QTest::newRow("nothing chosen") << QStringList{};
    QTest::newRow("a shader chosen") << QStringList{"blue"};
    QTest::newRow("the start shader chosen again") << QStringList{"flat"};
    QTest::newRow("two shaders in turn") << QStringList{"blue", "flat"};
    QTest::newRow("both textures and a shader") << QStringList{"green", "sky", "blue"};
}

void tst_Shutdown::everyNameStringIsFreedOnce()
{
    QFETCH(QStringList, choices);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "flat", QColor(255, 0, 0)));
    QVERIFY(writeFlatShaderPair(dir, "blue", QColor(0, 0, 255)));
    QVERIFY(dir.save("textures/green.png", solidImage(4, 4, QColor(0, 255, 0))));
    QVERIFY(writeSolidCubeMap(dir, "sky", QColor(0, 0, 255)));

    auto* window = new Window("flat", "textures/green.png", "textures/sky");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, deadline()));
    for (const QString& item : choices) {
        for (QComboBox* box : window->findChildren<QComboBox*>()) {
            if (box->findText(item) >= 0)
                emit box->textActivated(item);
        }
    }
    const bool shaderChosen = choices.contains("flat") || choices.contains("blue");
    if (shaderChosen) {
        QVERIFY(window->shaderNames.contains(window->shaderName));
        QCOMPARE(window->glWidget->shaderName, window->shaderName);
    }

    // Every string either object points at when the window goes, each once.
    QVector<const QString*> strings;
    for (const QVector<QString*>* names : {&window->shaderNames, &window->cubeTexNames, &window->tex2DNames}) {
        for (const QString* name : *names)
            strings << name;
    }
    for (const QString* name : {window->shaderName, window->glWidget->shaderName,
                                window->glWidget->tex2DPath, window->glWidget->texCubePath}) {
        if (!strings.contains(name))
            strings << name;
    }
    // Four catalogue strings, two texture paths, and two start names until a shader is chosen.
    QCOMPARE(strings.size(), shaderChosen ? 6 : 8);

    watch(strings);
    delete window;
    watching = false;
#ifndef GLSLPAD_SANITIZER_COUNTS
    for (int slot = 0; slot < strings.size(); ++slot)
        QCOMPARE(frees[slot].load(), 1);
#endif
}

// The viewport's texture names, seen from a context of the same share group that outlives it.
void tst_Shutdown::texturesGoWithTheViewport()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "flat", QColor(255, 0, 0)));
    QVERIFY(dir.save("textures/green.png", solidImage(4, 4, QColor(0, 255, 0))));
    QVERIFY(writeSolidCubeMap(dir, "sky", QColor(0, 0, 255)));

    auto* window = new Window("flat", "textures/green.png", "textures/sky");
    window->glWidget->timer->stop();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, deadline()));
    const GLuint names[] = {window->glWidget->texture2D, window->glWidget->cubeTexture};

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext witness;
    witness.setShareContext(glcompat::contextHandle(*window->glWidget));
    QVERIFY(witness.create());
    QVERIFY(witness.shareGroup() == glcompat::contextHandle(*window->glWidget)->shareGroup());
    const auto texturesAlive = [&] {
        if (!witness.makeCurrent(&surface))
            return -1;
        int alive = 0;
        for (GLuint name : names)
            alive += witness.functions()->glIsTexture(name) ? 1 : 0;
        witness.doneCurrent();
        return alive;
    };
    QCOMPARE(texturesAlive(), 2);

    delete window;
    QCOMPARE(texturesAlive(), 0);
}

QTEST_MAIN(tst_Shutdown)
#include "tst_shutdown.moc"
