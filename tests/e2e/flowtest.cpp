#include "flowtest.h"

#include <QElapsedTimer>
#include <QFile>

const QColor FlowTest::lightWindow(QStringLiteral("#f3f3f3"));
const QColor FlowTest::darkWindow(QStringLiteral("#1e1e1e"));
const QColor FlowTest::darkBase(QStringLiteral("#252526"));
const QColor FlowTest::darkCurrentLine(QStringLiteral("#2d2d30"));
const QColor FlowTest::cppKeyword(QStringLiteral("#569cd6"));
const QColor FlowTest::lightAlternateRow(QStringLiteral("#e8e8e8"));

namespace {

// Fusion paints the selected row with a gradient of the highlight blue.
bool isSelectionBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

} // namespace

QRect FlowTest::statusBarBand(const QRect &window)
{
    return QRect(window.left() + 2, window.bottom() - 16, window.width() - 30, 12);
}

QPoint FlowTest::insideEditor(const QRect &window)
{
    return QPoint(window.left() + 240 + (window.width() - 240) / 2, window.center().y());
}

QRect FlowTest::editorBody(const QRect &window)
{
    return QRect(window.left() + 300, window.top() + 150, window.width() - 340,
                 window.height() - 250);
}

QRect FlowTest::editorSide(const QRect &window)
{
    return QRect(window.left() + 250, window.top() + 50, window.width() - 260,
                 window.height() - 100);
}

QRect FlowTest::tabBarStrip(const QRect &window)
{
    return QRect(window.left() + 250, window.top() + 20, window.width() - 260, 28);
}

QPoint FlowTest::emptyTreeSpace(const QRect &window)
{
    return QPoint(window.left() + 100, window.bottom() - 100);
}

QRect FlowTest::selectedTreeRow(const QImage &shot, const QRect &window)
{
    const int x = window.left() + 150;
    int first = -1;
    int last = -1;
    for (int y = window.top() + 20; y < window.bottom() - 40; ++y) {
        if (isSelectionBlue(shot.pixel(x, y))) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return first < 0 ? QRect() : QRect(window.left() + 4, first, 220, last - first + 1);
}

// The splitter handle between the file tree and the editor is painted in the
// window colour, while the tree's frame and contents are not: the first such
// pixel along the middle row, from inside the tree, is where the tree ends.
int FlowTest::fileTreeWidthOnScreen(const QImage &shot, const QRect &window,
                                    const QColor &background)
{
    const int y = window.center().y();
    for (int x = window.left() + 20; x < window.right(); ++x) {
        if (QColor(shot.pixel(x, y)) == background)
            return x - window.left();
    }
    return -1;
}

QPoint FlowTest::firstBandOf(const QImage &shot, const QRect &area, const QColor &colour,
                             int minRun)
{
    const QRgb wanted = colour.rgb() & RGB_MASK;
    int first = -1;
    int last = -1;
    int runX = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        bool wide = false;
        for (int x = area.left(); x <= area.right() && !wide; ++x) {
            run = (shot.pixel(x, y) & RGB_MASK) == wanted ? run + 1 : 0;
            if (run >= minRun) {
                wide = true;
                runX = x - run / 2;
            }
        }
        if (wide) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return first < 0 ? QPoint() : QPoint(runX, (first + last) / 2);
}

bool FlowTest::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray FlowTest::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray FlowTest::largeCppSource(int lines)
{
    QByteArray content;
    for (int line = 1; line <= lines; ++line)
        content += "    int value" + QByteArray::number(line) + " = " + QByteArray::number(line)
            + "; // line " + QByteArray::number(line) + '\n';
    return content;
}

void FlowTest::init()
{
    session = std::make_unique<FlowSession>();
    QString error;
    QVERIFY2(session->startDisplay(&error), qPrintable(error));
}

void FlowTest::cleanup()
{
    session.reset();
}

bool FlowTest::windowPainted() const
{
    const QRect geometry = session->mainWindowGeometry();
    if (!geometry.isValid())
        return false;
    // An unpainted window shows the black root of the empty display.
    return dominantColour(session->desktop().screenshot(), statusBarBand(geometry))
        != QColor(Qt::black);
}

bool FlowTest::waitForWindowColour(const QColor &background) const
{
    return waitUntil(
        [&] {
            const QRect geometry = session->mainWindowGeometry();
            return geometry.isValid()
                && dominantColour(session->desktop().screenshot(), statusBarBand(geometry))
                == background;
        },
        FlowSession::reactionTimeoutMs);
}

QString FlowTest::openWindowWithKey(const QString &keys, const QString &titlePattern) const
{
    // Right after a dialog closes, a loaded machine can hand the key to the window that is
    // going away; pressing again is what a user would do, and a second press reaches the
    // dialog itself, where the shortcut does nothing.
    constexpr int retryAfterMs = 4000;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < FlowSession::reactionTimeoutMs) {
        if (!session->focusMainWindow() || !session->desktop().key(keys))
            return QString();
        const QString window = session->waitForWindow(titlePattern, retryAfterMs);
        if (!window.isEmpty())
            return window;
    }
    return QString();
}

void FlowTest::openProjectThroughDialog(const QString &folder)
{
    const QString dialog = openWindowWithKey(QStringLiteral("ctrl+shift+o"),
                                             QStringLiteral("^Projektverzeichnis öffnen$"));
    QVERIFY2(!dialog.isEmpty(), "the folder dialog did not open");
    // The dialog's name field has the focus; a typed path and Return choose it.
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(folder));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(), QStringLiteral("Quelltor – ") + folder,
                              FlowSession::reactionTimeoutMs);
    QVERIFY(
        session->desktop().findWindows(QStringLiteral("^Projektverzeichnis öffnen$")).isEmpty());
    QVERIFY(session->focusMainWindow());
}

void FlowTest::openFileThroughDialog(const QString &path)
{
    const QString dialog
        = openWindowWithKey(QStringLiteral("ctrl+o"), QStringLiteral("^Datei öffnen$"));
    QVERIFY2(!dialog.isEmpty(), "the file dialog did not open");
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(path));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil(
        [&] { return session->desktop().findWindows(QStringLiteral("^Datei öffnen$")).isEmpty(); },
        FlowSession::reactionTimeoutMs));
    QVERIFY(session->focusMainWindow());
}

void FlowTest::focusEditor()
{
    QVERIFY(session->focusMainWindow());
    QVERIFY(session->desktop().click(insideEditor(session->mainWindowGeometry())));
}

void FlowTest::selectTreeRow(int row, QPoint *centre)
{
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(session->focusMainWindow());
    QVERIFY(desktop.click(emptyTreeSpace(geometry)));
    // Focusing the tree makes its first row current without selecting it, and
    // Home alone would not move; End first makes Home select.
    QVERIFY(desktop.key(QStringLiteral("End Home")));
    // The first row begins where the tree's white area begins, right below its
    // header. Waiting for the selection to get there keeps an older selection
    // from being taken for the new one.
    QRect first;
    QVERIFY(waitUntil(
        [&] {
            const QImage shot = desktop.screenshot();
            first = selectedTreeRow(shot, geometry);
            if (first.isNull())
                return false;
            int treeTop = geometry.top() + 20;
            while (treeTop < first.top()
                   && (shot.pixel(first.center().x(), treeTop) & RGB_MASK) != 0xffffff)
                ++treeTop;
            return first.top() - treeTop <= 2;
        },
        FlowSession::reactionTimeoutMs));
    QRect selected = first;
    if (row > 0) {
        QString keys;
        for (int step = 0; step < row; ++step)
            keys += QStringLiteral("Down ");
        QVERIFY(desktop.key(keys));
        const int wantedTop = first.top() + row * first.height();
        QVERIFY(waitUntil(
            [&] {
                selected = selectedTreeRow(desktop.screenshot(), geometry);
                return qAbs(selected.top() - wantedTop) <= 1;
            },
            FlowSession::reactionTimeoutMs));
    }
    *centre = selected.center();
}

void FlowTest::chooseFromTreeMenu(QPoint where, int entry)
{
    const QStringList before = session->desktop().visibleWindows();
    QVERIFY(session->desktop().click(where, 3));
    // The menu is a window of its own; keys go to it once it is there.
    QVERIFY(waitUntil([&] { return session->desktop().visibleWindows().size() > before.size(); },
                      FlowSession::reactionTimeoutMs));
    QString keys;
    for (int step = 0; step <= entry; ++step)
        keys += QStringLiteral("Down ");
    QVERIFY(session->desktop().key(keys + QStringLiteral("Return")));
}

void FlowTest::answerNameDialog(const QString &title, const QString &name)
{
    const QString dialog = session->waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'),
                                                  FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), qPrintable(title));
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(name));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil(
        [&] {
            return session->desktop()
                .findWindows(QLatin1Char('^') + title + QLatin1Char('$'))
                .isEmpty();
        },
        FlowSession::reactionTimeoutMs));
}
