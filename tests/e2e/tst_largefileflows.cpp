#include "flowtest.h"
#include "testsupport.h"

#include <QDir>

namespace {

// Loading and colouring this many lines takes long in the sanitizer build.
constexpr int largeFileTimeoutMs = 240000;

} // namespace

class TestLargeFileFlows : public FlowTest
{
    Q_OBJECT

private slots:
    void heldKeyKeepsLargeFileResponsive();
    void findFieldKeepsLargeFileResponsive();
    void minifiedStyleSheetStaysUsable();
};

void TestLargeFileFlows::heldKeyKeepsLargeFileResponsive()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("large.cpp"));
    const QByteArray original = largeCppSource(100000);
    QVERIFY(writeFile(path, original));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    QVERIFY(waitUntil(
        [&] { return colourCount(session->desktop().screenshot(), geometry, cppKeyword, 40) > 20; },
        largeFileTimeoutMs));

    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+End")));
    // A held key: the server repeats it for as long as it is down, so this
    // wait is the length of the press, not a wait for the program.
    QVERIFY(desktop.keyDown(QStringLiteral("x")));
    QTest::qWait(3000);
    QVERIFY(desktop.keyUp(QStringLiteral("x")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    // The repeats all arrived: the new last line is a run of several x.
    QByteArray saved;
    QVERIFY(waitUntil(
        [&] {
            saved = readFile(path);
            const QByteArray added = saved.mid(original.size());
            return saved.startsWith(original) && added.size() >= 2
                && added.count('x') == added.size();
        },
        largeFileTimeoutMs));

    // Still answering: the theme command repaints the window promptly.
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitUntil(
        [&] { return dominantColour(desktop.screenshot(), statusBarBand(geometry)) == darkWindow; },
        largeFileTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestLargeFileFlows::findFieldKeepsLargeFileResponsive()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("large.cpp"));
    const QByteArray original = largeCppSource(100000);
    QVERIFY(writeFile(path, original));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(
        waitUntil([&] { return colourCount(desktop.screenshot(), geometry, cppKeyword, 40) > 20; },
                  largeFileTimeoutMs));

    // Every key in the find field scans the whole file, twice.
    QVERIFY(desktop.key(QStringLiteral("ctrl+f")));
    QVERIFY(desktop.type(QStringLiteral("value99999")));
    // Return finds the one line that holds it; Esc hands the keys to the text,
    // where typing replaces the found word.
    QVERIFY(desktop.key(QStringLiteral("Return Escape")));
    QVERIFY(desktop.type(QStringLiteral("found")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QByteArray expected = original;
    expected.replace("int value99999 =", "int found =");
    QVERIFY(waitUntil([&] { return readFile(path) == expected; }, largeFileTimeoutMs));

    // Still answering: the theme command repaints the window promptly.
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitUntil(
        [&] { return dominantColour(desktop.screenshot(), statusBarBand(geometry)) == darkWindow; },
        largeFileTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

// A minified style sheet of one line of 2 MB: it opens coloured, a click into it
// and typing answer, and the save writes the typed text where it was typed.
void TestLargeFileFlows::minifiedStyleSheetStaysUsable()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("style.min.css"));
    const QByteArray piece = ".nav>li.item:hover a,#main{color:#fff;margin:0 4px;background:"
                             "url(\"img/x.png\") no-repeat!important}@media (max-width:600px)"
                             "{.col-6{width:50%;font:1.5em 'Sans'}}";
    QByteArray original;
    while (original.size() < 2 * 1024 * 1024)
        original += piece;
    QVERIFY(writeFile(path, original));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    const QColor selector(QStringLiteral("#D7BA7D"));
    QVERIFY(
        waitUntil([&] { return colourCount(desktop.screenshot(), geometry, selector, 40) > 20; },
                  largeFileTimeoutMs));

    QVERIFY(desktop.click(insideEditor(geometry)));
    QVERIFY(desktop.type(QStringLiteral("QZX")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QByteArray saved;
    QVERIFY(waitUntil(
        [&] {
            saved = readFile(path);
            const qsizetype at = saved.indexOf("QZX");
            return saved.size() == original.size() + 3 && at >= 0
                && saved.left(at) + saved.mid(at + 3) == original;
        },
        largeFileTimeoutMs));

    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitUntil(
        [&] { return dominantColour(desktop.screenshot(), statusBarBand(geometry)) == darkWindow; },
        largeFileTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

QUELLTOR_TEST_MAIN(TestLargeFileFlows)
#include "tst_largefileflows.moc"
