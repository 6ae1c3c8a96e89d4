#include "flowtest.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

// Unsaved changes outlive a kill and a closed tab as copies in the data folder,
// and a save leaves none behind.
class TestRecoveryFlows : public FlowTest
{
    Q_OBJECT

private slots:
    void killedProgramLeavesTheTypedText();
    void closedTabKeepsItsCopyAndSaysWhere();
    void savingLeavesNoCopy();

private:
    // Opens `draft.txt` with `content` as the restored session and clicks into it.
    QString launchWithDraft(const QByteArray &content);
    // The copies in the recovery folder (not their info files) that hold `text`.
    QStringList copiesHolding(const QByteArray &text) const;
    // The middle of the current tab's close button, which Fusion paints red.
    static QPoint closeButton(const QImage &shot, const QRect &window);
};

QString TestRecoveryFlows::launchWithDraft(const QByteArray &content)
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("draft.txt"));
    if (!writeFile(path, content))
        return QString();
    session->storeSession(QStringList {path}, path);
    QString error;
    if (!session->launch(&error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    focusEditor();
    return path;
}

QStringList TestRecoveryFlows::copiesHolding(const QByteArray &text) const
{
    QStringList found;
    // Copies are "<instance>-<number>_<file name>"; their info files and the
    // lock files of the instances have no underscore.
    QDirIterator files(session->recoveryPath(), {QStringLiteral("*_*")}, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (readFile(path).contains(text))
            found << path;
    }
    return found;
}

QPoint TestRecoveryFlows::closeButton(const QImage &shot, const QRect &window)
{
    const QRect strip = tabBarStrip(window);
    QRect red;
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qRed(pixel) > 180 && qGreen(pixel) < 100 && qBlue(pixel) < 90)
                red |= QRect(x, y, 1, 1);
        }
    }
    return red.isNull() ? QPoint() : red.center();
}

void TestRecoveryFlows::killedProgramLeavesTheTypedText()
{
    const QString path = launchWithDraft("kept\n");
    QVERIFY(!path.isEmpty());
    QVERIFY(session->desktop().type(QStringLiteral("rescued words")));
    // The copy comes when the typing pauses.
    QVERIFY(waitUntil([&] { return copiesHolding("rescued words").size() == 1; },
                      FlowSession::reactionTimeoutMs));
    session->kill();

    const QStringList copies = copiesHolding("rescued words");
    QCOMPARE(copies.size(), 1);
    QVERIFY(readFile(copies.first()).startsWith("kept\n"));
    QCOMPARE(readFile(path), QByteArray("kept\n"));
    // The folders above the copy may hold underscores of their own.
    const QFileInfo copy(copies.first());
    const QString info = copy.dir().filePath(copy.fileName().section(QLatin1Char('_'), 0, 0)
                                             + QStringLiteral(".info"));
    QVERIFY(readFile(info).contains("Datei: " + path.toUtf8()));
}

void TestRecoveryFlows::closedTabKeepsItsCopyAndSaysWhere()
{
    const QString path = launchWithDraft("kept\n");
    QVERIFY(!path.isEmpty());
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.type(QStringLiteral("closed ")));
    QPoint button;
    QVERIFY(waitUntil(
        [&] {
            button = closeButton(desktop.screenshot(), geometry);
            return !button.isNull();
        },
        FlowSession::reactionTimeoutMs));
    const QRect band = statusBarBand(geometry);
    // "Bereit" ends far to the left.
    QVERIFY(rightmostInk(desktop.screenshot(), band, lightWindow) < band.left() + 150);

    // Closed right after the last keys, well before their pause ends: the
    // copy is written at the close.
    QVERIFY(desktop.type(QStringLiteral("too soon")));
    QVERIFY(desktop.click(button));
    QVERIFY(waitUntil([&] { return copiesHolding("closed too soon").size() == 1; },
                      FlowSession::reactionTimeoutMs));
    // The notice names the copy's full path: a long line.
    QVERIFY(waitUntil(
        [&] { return rightmostInk(desktop.screenshot(), band, lightWindow) > band.left() + 400; },
        FlowSession::reactionTimeoutMs));
    QCOMPARE(readFile(path), QByteArray("kept\n"));

    QString error;
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(copiesHolding("closed too soon").size(), 1);
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList());
}

void TestRecoveryFlows::savingLeavesNoCopy()
{
    const QString path = launchWithDraft("kept\n");
    QVERIFY(!path.isEmpty());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.type(QStringLiteral("saved at last")));
    QVERIFY(waitUntil([&] { return copiesHolding("saved at last").size() == 1; },
                      FlowSession::reactionTimeoutMs));

    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QVERIFY(waitUntil([&] { return readFile(path).contains("saved at last"); },
                      FlowSession::reactionTimeoutMs));
    QVERIFY(waitUntil([&] { return copiesHolding("").isEmpty(); }, FlowSession::reactionTimeoutMs));
    QString error;
    QVERIFY2(session->quit(&error), qPrintable(error));
    QVERIFY(copiesHolding("").isEmpty());
}

QUELLTOR_TEST_MAIN(TestRecoveryFlows)
#include "tst_recoveryflows.moc"
