#include "flowtest.h"
#include "testsupport.h"

#include <QDir>

class TestEditingFlows : public FlowTest
{
    Q_OBJECT

private slots:
    void indentationKeysFollowSettings_data();
    void indentationKeysFollowSettings();
    void saveAsPhpRecoloursText();
    void findAndReplaceWorkFromTheKeyboard();
    void searchInFilesJumpsToTheHit();
    void quitDiscardsUnsavedChanges();
};

void TestEditingFlows::indentationKeysFollowSettings_data()
{
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("expected");

    // Below "return 0;" the keys make four lines: Return and "a;", Return, Tab
    // and "b;", Return, Backspace and "c;", Return, Shift+Tab and "d;".
    QTest::newRow("tab size 4, spaces")
        << 4 << true << QByteArray("int main()\n{\n    return 0;\n}\n")
        << QByteArray("int main()\n{\n    return 0;\n    a;\n        b;\n    c;\nd;\n}\n");
    QTest::newRow("tab size 2, spaces")
        << 2 << true << QByteArray("int main()\n{\n  return 0;\n}\n")
        << QByteArray("int main()\n{\n  return 0;\n  a;\n    b;\n  c;\nd;\n}\n");
    QTest::newRow("tab size 2, tabs")
        << 2 << false << QByteArray("int main()\n{\n\treturn 0;\n}\n")
        << QByteArray("int main()\n{\n\treturn 0;\n\ta;\n\t\tb;\n\tc;\nd;\n}\n");
}

void TestEditingFlows::indentationKeysFollowSettings()
{
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, expected);

    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("main.cpp"));
    QVERIFY(writeFile(path, original));
    session->store(QStringLiteral("editor/tabSize"), tabSize);
    session->store(QStringLiteral("editor/useSpacesForTabs"), useSpaces);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    FLOW_STEP(openFileThroughDialog(path));
    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+Home Down Down End")));
    const QRect geometry = session->mainWindowGeometry();
    const QImage unmodified = desktop.screenshot();

    QVERIFY(desktop.key(QStringLiteral("Return")));
    QVERIFY(desktop.type(QStringLiteral("a;")));
    // The tab title gains the modified marker.
    QVERIFY(waitUntil(
        [&] {
            return !changedArea(unmodified, desktop.screenshot(), tabBarStrip(geometry)).isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(desktop.key(QStringLiteral("Return Tab")));
    QVERIFY(desktop.type(QStringLiteral("b;")));
    QVERIFY(desktop.key(QStringLiteral("Return BackSpace")));
    QVERIFY(desktop.type(QStringLiteral("c;")));
    QVERIFY(desktop.key(QStringLiteral("Return shift+Tab")));
    QVERIFY(desktop.type(QStringLiteral("d;")));
    QCOMPARE(readFile(path), original);

    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), expected, FlowSession::reactionTimeoutMs);
    // Saved: the title is the bare file name again, as before the first key.
    QVERIFY(waitUntil(
        [&] {
            return changedArea(unmodified, desktop.screenshot(), tabBarStrip(geometry)).isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestEditingFlows::saveAsPhpRecoloursText()
{
    const QDir project(session->projectPath());
    const QString source = project.filePath(QStringLiteral("main.cpp"));
    const QString page = project.filePath(QStringLiteral("page.php"));
    const QByteArray content("int main()\n{\n    return 0;\n}\n");
    QVERIFY(writeFile(source, content));
    session->storeSession(QStringList {source}, source);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    // "int" and "return" are C++ keywords.
    QVERIFY(waitUntil(
        [&] {
            return colourCount(desktop.screenshot(), editorSide(geometry), cppKeyword, 40) > 20;
        },
        FlowSession::reactionTimeoutMs));

    // "Speichern unter…" has no key of its own here: through the menu.
    QVERIFY(desktop.key(QStringLiteral("alt+d u")));
    const QString dialog = session->waitForWindow(QStringLiteral("^Speichern unter$"),
                                                  FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), "the save dialog did not open");
    QVERIFY(desktop.focus(dialog));
    QVERIFY(desktop.key(QStringLiteral("ctrl+a")));
    QVERIFY(desktop.type(page));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(page), content, FlowSession::reactionTimeoutMs);

    // As PHP the text lies outside any PHP region and is plain HTML text.
    QVERIFY(waitUntil(
        [&] {
            return colourCount(desktop.screenshot(), editorSide(geometry), cppKeyword, 40) == 0;
        },
        FlowSession::reactionTimeoutMs));
    QCOMPARE(readFile(source), content);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList {page});
}

void TestEditingFlows::findAndReplaceWorkFromTheKeyboard()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("words.txt"));
    QVERIFY(writeFile(path, "alpha one\nbeta alpha two\nalpha three\n"));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+Home ctrl+f")));
    QVERIFY(desktop.type(QStringLiteral("alpha")));
    // Three times forward to the last "alpha", once back to the middle one.
    QVERIFY(desktop.key(QStringLiteral("F3 F3 F3 shift+F3")));
    // Esc closes the bar and hands the keys back to the text, where the found
    // occurrence is still selected: typing replaces just that one.
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY(desktop.type(QStringLiteral("X")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("alpha one\nbeta X two\nalpha three\n"),
                              FlowSession::reactionTimeoutMs);

    // The search text is still there; from it the focus goes through ▲, ▼ and
    // ✕ to the replacement field, then past "Ersetzen" to "Alle ersetzen".
    QVERIFY(desktop.key(QStringLiteral("ctrl+f")));
    QVERIFY(desktop.key(QStringLiteral("Tab Tab Tab Tab")));
    QVERIFY(desktop.type(QStringLiteral("omega")));
    QVERIFY(desktop.key(QStringLiteral("Tab Tab space")));
    // The number of replacements is reported in a message box.
    const QString report
        = session->waitForWindow(QStringLiteral("^Alle ersetzen$"), FlowSession::reactionTimeoutMs);
    QVERIFY2(!report.isEmpty(), "replacing all reported nothing");
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QVERIFY(
        waitUntil([&] { return desktop.findWindows(QStringLiteral("^Alle ersetzen$")).isEmpty(); },
                  FlowSession::reactionTimeoutMs));
    QVERIFY(session->focusMainWindow());
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("omega one\nbeta X two\nomega three\n"),
                              FlowSession::reactionTimeoutMs);

    // Replacing all is one step to undo.
    QVERIFY(desktop.key(QStringLiteral("ctrl+z ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("alpha one\nbeta X two\nalpha three\n"),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestEditingFlows::searchInFilesJumpsToTheHit()
{
    const QDir project(session->projectPath());
    const QString source = project.filePath(QStringLiteral("alpha.cpp"));
    QVERIFY(writeFile(source, "int a;\nint needle = 1;\nint b;\nint needle2 = 2;\n"));
    // Not among the default file types, so not searched.
    QVERIFY(writeFile(project.filePath(QStringLiteral("beta.txt")), "needle\n"));
    session->store(QStringLiteral("project/lastPath"), project.path());

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + project.path(),
                              FlowSession::reactionTimeoutMs);
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+f")));
    QVERIFY(desktop.type(QStringLiteral("needle")));
    QVERIFY(desktop.key(QStringLiteral("Return")));

    // The results list the file, then its two lines; the first line item is
    // the first row in the alternate colour. No editor is open, so no
    // current-line tint can be mistaken for it.
    QPoint firstHit;
    QVERIFY(waitUntil(
        [&] {
            firstHit
                = firstBandOf(desktop.screenshot(), editorSide(geometry), lightAlternateRow, 300);
            return !firstHit.isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(desktop.click(firstHit));
    // Down to the hit in line 4 and activate it: the file opens there.
    QVERIFY(desktop.key(QStringLiteral("Down Return")));
    QVERIFY(desktop.type(QStringLiteral("@")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(source),
                              QByteArray("int a;\nint needle = 1;\nint b;\n@int needle2 = 2;\n"),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList {source});
}

void TestEditingFlows::quitDiscardsUnsavedChanges()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("draft.txt"));
    QVERIFY(writeFile(path, "kept\n"));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    FLOW_STEP(focusEditor());
    const QImage unmodified = session->desktop().screenshot();
    QVERIFY(session->desktop().type(QStringLiteral("lost")));
    QVERIFY(waitUntil(
        [&] {
            return !changedArea(unmodified, session->desktop().screenshot(), tabBarStrip(geometry))
                        .isNull();
        },
        FlowSession::reactionTimeoutMs));
    // No question about the change: the program ends, and the file is as it was.
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("kept\n"));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList {path});
}

QUELLTOR_TEST_MAIN(TestEditingFlows)
#include "tst_editingflows.moc"
