/*
 * Drives the search panel through its own widgets over real files in temporary directories, and
 * checks the visible texts, the data behind the tree items and the signal that asks for a line. A
 * typical test writes files, sets the search root, enters a term and clicks the button, then runs
 * the event loop until the button is enabled again and reads the tree and the status label. The
 * tests of cancellation search a big or slow file and hold a copy of the watcher's future, which
 * still tells how the search ended when the panel has moved on or is gone. Checks placed right
 * after a click or key press, without waiting, rely on the event loop not having run in between.
 */
#include "search/filesearchpanel.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTreeWidget>

#include <algorithm>

namespace {

// A failed check in here ends only this helper, by default: the test counts as failed, but the
// caller goes on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent directories, so that a test can name "sub/b.c" without making "sub"
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file big enough that a search over it is still running when the test acts next, even on
// a machine that keeps the test waiting. Every line holds "omega", so that a search for it
// cannot skip lines and tries its expression on each; only the last line is "omega" alone.
void writeBigFile(const QString &path)
{
    // Unlike writeFile(), this expects the directory to exist already.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray chunk;
    // The line is 32 bytes long, so a chunk has 4096 * 32 = 128 KiB, and the 640 chunks written
    // below make 80 MiB or about 2.6 million lines.
    for (int i = 0; i < 4096; ++i)
        chunk += "alpha line of a big file, omega\n";
    for (int i = 0; i < 640; ++i)
        QCOMPARE(file.write(chunk), chunk.size());
    // The one line that "^(omega)$" matches. A search that runs to its end therefore has exactly
    // one hit and finds it last, while a canceled one has read up to the end for nothing.
    QCOMPARE(file.write("omega\n"), 6);
}

// Keeps the order of the tree, which follows the directory scan; a test with several files has to
// sort the texts or work out the scan order itself.
QStringList topLevelTexts(const QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot ending in
// _data fills the table for the slot of the same name without the ending, which then runs once for
// each row. The class has no fields, so a test can be moved or run alone without changing another.
class TestFileSearchPanel : public QObject
{
    Q_OBJECT

private slots:
    void firstShowOffersAnEmptySearchWithTheDefaultOptions();
    void slotsComeInTheirOrder();
    void activateShowsThePanelAndSelectsTheTerm();
    void closeButtonHidesThePanel();
    void blankTermDoesNothing();
    void withoutProjectReportsAndKeepsResults();
    void finishedSearchListsHitsByFile();
    void longLineIsCutInTheTreeOnly();
    void nothingFoundIsReported_data();
    void nothingFoundIsReported();
    void fileTypesAreSplitAtBlanks_data();
    void fileTypesAreSplitAtBlanks();
    void activatingALineAsksForIt();
    void hitsCarryTheCleanAbsolutePath();
    void activatingAFileTogglesIt();
    void returnDuringSearchShowsOnlyTheNewResults();
    void closingThePanelDoesNotCancelTheSearch();
    void destroyingThePanelCancelsAndWaits();
    void pathologicalExpressionIsCanceledPromptly_data();
    void pathologicalExpressionIsCanceledPromptly();
    void doubleClickAndReturnToggleAFileOnce();
    void toolTipOfALongLineIsBounded();
    void markupInToolTipsIsShownAsText();
    void moreHitsThanShownAreCutAndReported();
    void changingTheRootCancelsTheSearch_data();
    void changingTheRootCancelsTheSearch();

private:
    static QStringList shownWidgets(QWidget *panel);
    static void search(FileSearchPanel &panel, const QString &term);
    static void waitForIdle(FileSearchPanel &panel);
};

// Qt ignores click() on a disabled button, and the button is disabled while a search runs. A test
// that wants to replace a running search must therefore press Return in the term field instead.
void TestFileSearchPanel::search(FileSearchPanel &panel, const QString &term)
{
    panel.searchEdit->setText(term);
    panel.searchButton->click();
}

// The enabled button is the sign that the panel has dealt with the end of the search, not merely
// that the worker is done. The macro runs the event loop while it waits, which lets the panel
// receive that end. After 30 seconds the check fails, but only this helper returns.
void TestFileSearchPanel::waitForIdle(FileSearchPanel &panel)
{
    QTRY_VERIFY_WITH_TIMEOUT(panel.searchButton->isEnabled(), 30000);
    QVERIFY(panel.progressBar->isHidden());
}

// What the user sees of the panel the first time it is shown, row by row and left to right:
// labels as their text, fields in brackets (a placeholder in parentheses), check boxes with
// their box, buttons in parentheses (the default one in angle brackets), tool tips after a
// bar.
QStringList TestFileSearchPanel::shownWidgets(QWidget *panel)
{
    QList<QWidget *> shown;
    for (QWidget *widget : panel->findChildren<QWidget *>()) {
        const bool part = qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QProgressBar *>(widget)
            || qobject_cast<QTreeWidget *>(widget);
        // findChildren() also goes into nested widgets. Asking for the panel as the direct parent
        // leaves out the inner parts of other widgets, such as the clear button inside a line
        // edit.
        if (part && widget->isVisible() && widget->parentWidget() == panel)
            shown << widget;
    }
    // Sorts into reading order by the centres, measured in panel coordinates. Two widgets 24
    // pixels high with centres at y 30 and 36 differ by 6, not more than 12, so they count as one
    // row and x decides; with centres at 30 and 60 the upper one comes first.
    std::sort(shown.begin(), shown.end(), [panel](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(panel, a->rect().center());
        const QPoint pb = b->mapTo(panel, b->rect().center());
        // Widgets of one row overlap vertically; their centres may differ by a few pixels.
        if (qAbs(pa.y() - pb.y()) > qMin(a->height(), b->height()) / 2)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    QStringList described;
    for (QWidget *widget : std::as_const(shown)) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // An empty label takes up room but shows the user nothing, so it gets no entry.
            if (label->text().isEmpty())
                continue;
            text = label->text();
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            text = QLatin1Char('[')
                + (edit->text().isEmpty() ? QLatin1Char('(') + edit->placeholderText() + ')'
                                          : edit->text())
                + QLatin1Char(']');
        } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            text = (check->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "))
                + check->text();
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            text = button->isDefault() ? '<' + button->text() + '>' : '(' + button->text() + ')';
        } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            text = QStringLiteral("list of %1 entries%2")
                       .arg(tree->topLevelItemCount())
                       .arg(tree->header()->isVisible() ? QStringLiteral(" with a header")
                                                        : QString());
        } else {
            // Reached by a progress bar or by a button that is neither a check box nor a push
            // button. Its class name then appears in the list, so one that is visible unexpectedly
            // makes the comparison fail instead of going unnoticed.
            text = QString::fromLatin1(widget->metaObject()->className());
        }
        if (!widget->toolTip().isEmpty())
            text += QStringLiteral(" | ") + widget->toolTip();
        described << text;
    }
    return described;
}

void TestFileSearchPanel::firstShowOffersAnEmptySearchWithTheDefaultOptions()
{
    QWidget host;
    host.resize(900, 400);
    // The host owns the panel and deletes it at the end of the test.
    auto *panel = new FileSearchPanel(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // A child made before its parent is shown would appear together with it unless it was hidden
    // explicitly. This checks that the panel stays hidden until activate().
    QVERIFY(!panel->isVisible());

    panel->activate();
    QVERIFY(panel->isVisible());
    QCOMPARE(
        shownWidgets(panel),
        (QStringList {"Suchen in Dateien:", "[(Suchbegriff…)]", "<Suchen>", "(✕) | Schließen",
                      "[ ] Groß-/Kleinschreibung", "[ ] Ganzes Wort", "[ ] Regex", "Dateitypen:",
                      "[*.html *.php *.css *.js *.c *.cpp *.h] | Leerzeichen-getrennte "
                      "Muster, z.B.: *.php *.html",
                      "list of 0 entries"}));
    QVERIFY(panel->findChild<QLineEdit *>()->isClearButtonEnabled());
}

// Compares the complete list of slots the class itself declares, so a slot that is added, renamed,
// moved or given other parameters fails here and the list must be changed with it.
void TestFileSearchPanel::slotsComeInTheirOrder()
{
    const QMetaObject &meta = FileSearchPanel::staticMetaObject;
    QStringList slotNames;
    // Starting at methodOffset() leaves out what the base classes declare. Signals and invokable
    // methods are in the same range, hence the test for the method type.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(slotNames,
             (QStringList {"activate()", "onSearch()", "onResultActivated(QTreeWidgetItem*,int)",
                           "onSearchFinished()"}));
    const int activate = meta.indexOfSlot("activate()");
    QCOMPARE(meta.method(activate).access(), QMetaMethod::Public);
    QCOMPARE(meta.method(meta.indexOfSlot("onSearch()")).access(), QMetaMethod::Private);
    QVERIFY(meta.indexOfSignal("fileLineRequested(QString,int)") >= 0);
}

void TestFileSearchPanel::activateShowsThePanelAndSelectsTheTerm()
{
    QWidget host;
    auto *panel = new FileSearchPanel(&host);
    host.show();
    // A widget gets the keyboard focus only in an active window, so waiting for mere exposure
    // would not be enough for the focus check below.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    panel->searchEdit->setText("earlier term");
    panel->activate();
    QVERIFY(panel->isVisible());
    // The focus may arrive through later events, so this check is retried.
    QTRY_VERIFY(panel->searchEdit->hasFocus());
    QCOMPARE(panel->searchEdit->selectedText(), QStringLiteral("earlier term"));
    QVERIFY(panel->statusLabel->text().isEmpty());
}

void TestFileSearchPanel::closeButtonHidesThePanel()
{
    QWidget host;
    auto *panel = new FileSearchPanel(&host);
    host.show();
    panel->activate();
    panel->searchEdit->setText("kept");
    panel->closeButton->click();
    // Closing hides the panel without deleting it, which is why the same pointer can be activated
    // again and the term is still there.
    QVERIFY(!panel->isVisible());
    panel->activate();
    QCOMPARE(panel->searchEdit->text(), QStringLiteral("kept"));
}

void TestFileSearchPanel::blankTermDoesNothing()
{
    QTemporaryDir dir;
    // The file holds the very blanks that are searched for, so a term that was not trimmed would
    // find a hit.
    writeFile(dir.filePath("a.c"), "   \n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    // A marker that a started search would overwrite with its own report; finding it unchanged
    // shows that not even the status was touched.
    panel.statusLabel->setText("before");
    search(panel, "   ");
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("before"));
    QVERIFY(panel.searchButton->isEnabled());
    QVERIFY(panel.progressBar->isHidden());
}

void TestFileSearchPanel::withoutProjectReportsAndKeepsResults()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "foo\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    // Fills the tree first, since only an existing result can show that the failed attempt below
    // leaves it alone.
    search(panel, "foo");
    waitForIdle(panel);
    QCOMPARE(panel.resultTree->topLevelItemCount(), 1);

    // Sets the member directly and not through setSearchRoot(), so that only the start of the next
    // search sees the missing root.
    panel.searchRoot.clear();
    search(panel, "foo");
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("Kein Projektverzeichnis geöffnet."));
    QCOMPARE(panel.resultTree->topLevelItemCount(), 1);
    QVERIFY(panel.searchButton->isEnabled());
    QVERIFY(panel.progressBar->isHidden());
}

void TestFileSearchPanel::finishedSearchListsHitsByFile()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.c");
    const QString second = dir.filePath("sub/%1.h"); // not to be taken for a placeholder
    writeFile(first, "foo one\nnone\n\tfoo two  \nfoo three\n");
    writeFile(second, "no\nno\nthe foo\n");
    // Holds a hit, but its ending is not among the default file types; it would raise the totals
    // to 5 hits in 3 files.
    writeFile(dir.filePath("skipped.txt"), "foo\n");

    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    // The blanks around the term must be dropped: no line contains "foo" with two blanks before it
    // and one after.
    search(panel, "  foo ");
    // Even if the worker is already done, the panel cannot have heard of it, because no events
    // were processed since the click. The three checks of the running state are therefore not a
    // race.
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("Suche läuft…"));
    QVERIFY(!panel.progressBar->isHidden());
    QVERIFY(!panel.searchButton->isEnabled());
    waitForIdle(panel);

    QCOMPARE(panel.statusLabel->text(), QStringLiteral("4 Treffer in 2 Datei(en)."));
    QStringList texts = topLevelTexts(panel.resultTree);
    // The order of files in a directory scan is not specified, so the texts are sorted before they
    // are compared.
    texts.sort();
    QCOMPARE(texts, (QStringList {"%1.h  (1 Treffer)", "first.c  (3 Treffer)"}));

    for (int i = 0; i < panel.resultTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *fileItem = panel.resultTree->topLevelItem(i);
        const QString path = fileItem->text(0).startsWith("first") ? first : second;
        QCOMPARE(fileItem->toolTip(0), path);
        QCOMPARE(fileItem->data(0, Qt::UserRole).toString(), path);
        // File items and line items carry the path in UserRole and a number in UserRole + 1. For a
        // line item it is the line number counted from 1; -1 marks a file item.
        QCOMPARE(fileItem->data(0, Qt::UserRole + 1).toInt(), -1);
        QCOMPARE(fileItem->font(0).weight(), QFont::Bold);
        QVERIFY(fileItem->isExpanded());
        for (int j = 0; j < fileItem->childCount(); ++j)
            QCOMPARE(fileItem->child(j)->data(0, Qt::UserRole).toString(), path);
    }

    const QTreeWidgetItem *firstItem
        = panel.resultTree->findItems("first.c  (3 Treffer)", Qt::MatchExactly).value(0);
    QVERIFY(firstItem);
    QStringList lines;
    QList<int> numbers;
    for (int j = 0; j < firstItem->childCount(); ++j) {
        lines << firstItem->child(j)->text(0);
        numbers << firstItem->child(j)->data(0, Qt::UserRole + 1).toInt();
    }
    QCOMPARE(lines,
             (QStringList {"  Zeile 1: foo one", "  Zeile 3: foo two", "  Zeile 4: foo three"}));
    QCOMPARE(numbers, (QList<int> {1, 3, 4}));
    QCOMPARE(firstItem->child(1)->toolTip(0), QStringLiteral("foo two"));
}

void TestFileSearchPanel::longLineIsCutInTheTreeOnly()
{
    QTemporaryDir dir;
    // The placeholders make sure that the line text is not taken for a format.
    const QByteArray text = "foo %2 %1" + QByteArray(191, 'x');
    writeFile(dir.filePath("long.c"), "   " + text + " \t\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);
    const QTreeWidgetItem *line = panel.resultTree->topLevelItem(0)->child(0);
    // The text is 9 + 191 = 200 characters long. The tree shows the first 120 of them, "foo %2 %1"
    // and 111 times x, while the tool tip has all 200. The cut is made after trimming, so the
    // three leading blanks do not count.
    QCOMPARE(line->text(0), "  Zeile 1: " + QString::fromLatin1(text.left(120)));
    QCOMPARE(line->toolTip(0), QString::fromLatin1(text));
}

void TestFileSearchPanel::nothingFoundIsReported_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("useRegex");
    QTest::newRow("no hit") << "absent" << false;
    // The file contains "(foo" literally, so falling back to a plain search for an invalid
    // expression would find a hit and fail this row.
    QTest::newRow("invalid regex") << "(foo" << true;
}

void TestFileSearchPanel::nothingFoundIsReported()
{
    QFETCH(QString, term);
    QFETCH(bool, useRegex);
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "foo\n(foo\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    // Leaves a result in the tree, so that the count of 0 at the end proves that a search without
    // hits clears the old one.
    search(panel, "foo");
    waitForIdle(panel);
    QCOMPARE(panel.resultTree->topLevelItemCount(), 1);

    panel.regexCheck->setChecked(useRegex);
    search(panel, term);
    waitForIdle(panel);
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("Keine Treffer gefunden."));
    QCOMPARE(panel.resultTree->topLevelItemCount(), 0);
}

void TestFileSearchPanel::fileTypesAreSplitAtBlanks_data()
{
    QTest::addColumn<QString>("fileTypes");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("runs of white space") << "  *.c \t *.h  " << QStringList {"a.c", "b.h"};
    // A field of nothing but blanks means no filter at all, so even c.txt is found, which the
    // default types would leave out.
    QTest::newRow("empty field searches every file")
        << "   " << QStringList {"a.c", "b.h", "c.txt"};
}

void TestFileSearchPanel::fileTypesAreSplitAtBlanks()
{
    QFETCH(QString, fileTypes);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    for (const char *name : {"a.c", "b.h", "c.txt"})
        writeFile(dir.filePath(name), "foo\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    panel.fileTypesEdit->setText(fileTypes);
    search(panel, "foo");
    waitForIdle(panel);
    QStringList found;
    // Each file has one hit, so taking off this fixed ending leaves the bare file name.
    for (QString text : topLevelTexts(panel.resultTree))
        found << text.remove("  (1 Treffer)");
    found.sort();
    QCOMPARE(found, files);
}

void TestFileSearchPanel::activatingALineAsksForIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.c");
    writeFile(path, "x\nfoo\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);

    QSignalSpy spy(&panel, &FileSearchPanel::fileLineRequested);
    QTreeWidgetItem *line = panel.resultTree->topLevelItem(0)->child(0);
    // Emits the tree's signal directly, which tests the panel's reaction apart from how mouse or
    // keyboard lead to it; doubleClickAndReturnToggleAFileOnce() covers those.
    emit panel.resultTree->itemActivated(line, 0);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), path);
    QCOMPARE(spy.at(0).at(1).toInt(), 2);
}

void TestFileSearchPanel::hitsCarryTheCleanAbsolutePath()
{
    // A root edited by hand into the settings may be relative or unclean; the tree and the
    // editor name files by their clean absolute path, and a hit must name the same one, or
    // activating it opens a second tab over the same file.
    QTemporaryDir dir;
    // The root below passes through "sub" and back, so the directory has to exist for the path to
    // resolve.
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString path = dir.filePath("a.c");
    writeFile(path, "foo\n");
    FileSearchPanel panel;
    panel.searchRoot = QDir::current().relativeFilePath(dir.path()) + "/sub/..";
    // Guards the premise of the test: on Windows relativeFilePath() returns an absolute path when
    // the two directories are on different drives.
    QVERIFY(QDir::isRelativePath(panel.searchRoot));
    search(panel, "foo");
    waitForIdle(panel);

    QCOMPARE(panel.resultTree->topLevelItemCount(), 1);
    const QTreeWidgetItem *fileItem = panel.resultTree->topLevelItem(0);
    QCOMPARE(fileItem->data(0, Qt::UserRole).toString(), path);
    QCOMPARE(fileItem->child(0)->data(0, Qt::UserRole).toString(), path);
}

void TestFileSearchPanel::activatingAFileTogglesIt()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "foo\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);

    QSignalSpy spy(&panel, &FileSearchPanel::fileLineRequested);
    QTreeWidgetItem *file = panel.resultTree->topLevelItem(0);
    QVERIFY(file->isExpanded());
    emit panel.resultTree->itemActivated(file, 0);
    QVERIFY(!file->isExpanded());
    emit panel.resultTree->itemActivated(file, 0);
    QVERIFY(file->isExpanded());
    // Activating a file item must only fold or unfold it and never ask the editor for a line.
    QCOMPARE(spy.size(), 0);
}

void TestFileSearchPanel::returnDuringSearchShowsOnlyTheNewResults()
{
    QTemporaryDir dir;
    writeBigFile(dir.filePath("big.c"));
    writeFile(dir.filePath("small.c"), "beta\nalpha beta\n");

    FileSearchPanel panel;
    panel.activate();
    panel.searchRoot = dir.path();
    panel.regexCheck->setChecked(true);
    search(panel, "^(omega)$");
    QVERIFY(!panel.searchButton->isEnabled());
    // Taken before the next search starts, because the watcher will then follow another future.
    // Copies of a future share their state, so this one still shows the end of the first search.
    QFuture<QList<FileSearchPanel::Match>> first = panel.watcher->future();

    panel.searchEdit->setText("beta");
    // The key press is handled before keyClick() returns. The checks that follow without waiting
    // thus require that starting a new search both cancels the old one and waits for it.
    QTest::keyClick(panel.searchEdit, Qt::Key_Return);
    QVERIFY(first.isFinished());
    QVERIFY(first.isCanceled());
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("Suche läuft…"));
    waitForIdle(panel);

    // The expression box is still checked, so "beta" runs as an expression; it matches both lines
    // of small.c and nothing in the big file.
    QCOMPARE(topLevelTexts(panel.resultTree), QStringList {"small.c  (2 Treffer)"});
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("2 Treffer in 1 Datei(en)."));
    // Whatever the first search still had queued must not add to the tree afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(panel.resultTree->topLevelItemCount(), 1);
    QCOMPARE(panel.resultTree->topLevelItem(0)->childCount(), 2);
}

void TestFileSearchPanel::closingThePanelDoesNotCancelTheSearch()
{
    QTemporaryDir dir;
    writeBigFile(dir.filePath("big.c"));
    FileSearchPanel panel;
    panel.activate();
    panel.searchRoot = dir.path();
    panel.regexCheck->setChecked(true);
    search(panel, "^(omega)$");
    panel.closeButton->click();
    QVERIFY(panel.isHidden());
    // Would fail if hiding the panel had ended the search. The hit in the last line, checked
    // below, then shows that it ran through to the end.
    QVERIFY(panel.watcher->isRunning());
    waitForIdle(panel);
    QCOMPARE(topLevelTexts(panel.resultTree), QStringList {"big.c  (1 Treffer)"});
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("1 Treffer in 1 Datei(en)."));
}

void TestFileSearchPanel::destroyingThePanelCancelsAndWaits()
{
    QTemporaryDir dir;
    writeBigFile(dir.filePath("big.c"));
    auto *panel = new FileSearchPanel;
    panel->searchRoot = dir.path();
    panel->regexCheck->setChecked(true);
    search(*panel, "^(omega)$");
    QFuture<QList<FileSearchPanel::Match>> future = panel->watcher->future();
    // The test means something only if the search is still going when the panel is deleted.
    QVERIFY(!future.isFinished());
    delete panel;
    // Being finished right after the delete shows that the destructor waited for the worker, so
    // that none is left running for a panel that no longer exists.
    QVERIFY(future.isFinished());
    QVERIFY(future.isCanceled());
}

void TestFileSearchPanel::pathologicalExpressionIsCanceledPromptly_data()
{
    QTest::addColumn<bool>("byDestruction"); // otherwise by a new search with Return
    QTest::newRow("new search") << false;
    QTest::newRow("closing") << true;
}

void TestFileSearchPanel::pathologicalExpressionIsCanceledPromptly()
{
    QFETCH(bool, byDestruction);
    // Every line keeps the expression busy until the engine gives up on it; the whole file
    // takes many seconds.
    QTemporaryDir dir;
    QByteArray lines;
    // The nested repetition in "(a+)+$" can split 40 letters into groups in 2^39 ways, and the "!"
    // at the end of the line makes each of them fail at "$".
    for (int i = 0; i < 400; ++i)
        lines += QByteArray(40, 'a') + "!\n";
    writeFile(dir.filePath("slow.c"), lines);
    writeFile(dir.filePath("small.c"), "beta\n");

    // Held by a smart pointer so that one row can destroy the panel in the middle of the test; the
    // check of the pointer at the end tells the rows apart.
    auto panel = std::make_unique<FileSearchPanel>();
    panel->activate();
    panel->searchRoot = dir.path();
    panel->regexCheck->setChecked(true);
    search(*panel, "(a+)+$");
    QFuture<QList<FileSearchPanel::Match>> first = panel->watcher->future();
    QTRY_VERIFY(first.isRunning());

    // How long the window waits here is measured by bench_filesearch --cancel.
    if (byDestruction) {
        panel.reset();
    } else {
        panel->searchEdit->setText("beta");
        QTest::keyClick(panel->searchEdit, Qt::Key_Return);
    }
    QVERIFY(first.isFinished());
    QVERIFY(first.isCanceled());
    if (panel) {
        waitForIdle(*panel);
        QCOMPARE(topLevelTexts(panel->resultTree), QStringList {"small.c  (1 Treffer)"});
    }
}

void TestFileSearchPanel::doubleClickAndReturnToggleAFileOnce()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "foo\nfoo\n");
    FileSearchPanel panel;
    panel.resize(600, 400);
    panel.activate();
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    QSignalSpy spy(&panel, &FileSearchPanel::fileLineRequested);
    QTreeWidgetItem *file = panel.resultTree->topLevelItem(0);
    QVERIFY(file->isExpanded());
    // Through the window, so that Qt itself makes the double-click of two clicks, as it does
    // for the user's mouse.
    const auto doubleClick = [&panel](QTreeWidgetItem *item) {
        // The item's rectangle is in viewport coordinates. The panel is the top-level window here,
        // so mapping to it gives the window coordinates that the click needs.
        const QPoint center = panel.resultTree->visualItemRect(item).center();
        QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, {},
                           panel.resultTree->viewport()->mapTo(&panel, center));
    };
    doubleClick(file);
    // The tree view can unfold an item on a double-click by itself, and the double-click also
    // activates it. If both toggled, the item would end up as it was, so one change of state
    // proves that only one of them acts.
    QVERIFY(!file->isExpanded());
    doubleClick(file);
    QVERIFY(file->isExpanded());

    panel.resultTree->setFocus();
    // Return acts on the current item, which is therefore set explicitly.
    panel.resultTree->setCurrentItem(file);
    QTest::keyClick(panel.resultTree, Qt::Key_Return);
    QVERIFY(!file->isExpanded());
    QTest::keyClick(panel.resultTree, Qt::Key_Return);
    // The item has to be expanded again here also for the last step, since a line item below a
    // collapsed file has no visible rectangle to click on.
    QVERIFY(file->isExpanded());
    QCOMPARE(spy.size(), 0);

    // A double-click on a line item asks for its line.
    doubleClick(file->child(1));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), 2);
}

void TestFileSearchPanel::toolTipOfALongLineIsBounded()
{
    QTemporaryDir dir;
    const QByteArray text = "foo " + QByteArray(5 * 1024 * 1024, 'x');
    writeFile(dir.filePath("min.js"), "  " + text + "\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);
    const QTreeWidgetItem *line = panel.resultTree->topLevelItem(0)->child(0);
    QCOMPARE(line->text(0), "  Zeile 1: " + QString::fromLatin1(text.left(120)));
    // A line of 5 MiB is cut in the tool tip as well, to 1000 characters and an ellipsis, here
    // "foo " and 996 times x. The 200 characters in longLineIsCutInTheTreeOnly() stay below that
    // limit.
    QCOMPARE(line->toolTip(0), QString::fromLatin1(text.left(1000)) + QStringLiteral("…"));
}

void TestFileSearchPanel::markupInToolTipsIsShownAsText()
{
    QTemporaryDir dir;
    // Qt guesses from the text whether a tool tip is rich text. Both this name and the line below
    // contain tags, and the line an entity too, so either would lose characters if it were taken
    // for markup.
    const QString path = dir.filePath("<i>kursiv<b>fett.html");
    writeFile(path, "<b>foo</b> &amp; bar\n");
    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "foo");
    waitForIdle(panel);
    const QTreeWidgetItem *file = panel.resultTree->topLevelItem(0);
    QVERIFY(file);
    QCOMPARE(rendered(file->toolTip(0)), path);
    QCOMPARE(rendered(file->child(0)->toolTip(0)), QStringLiteral("<b>foo</b> &amp; bar"));
}

void TestFileSearchPanel::moreHitsThanShownAreCutAndReported()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "hit a\n");
    QByteArray many;
    for (int i = 0; i < 100005; ++i)
        many += "hit\n";
    // Together with the line in a.c this makes 100006 hits, 6 more than are shown.
    writeFile(dir.filePath("sub/b.c"), many);

    FileSearchPanel panel;
    panel.searchRoot = dir.path();
    search(panel, "hit");
    waitForIdle(panel);
    QCOMPARE(panel.statusLabel->text(),
             QStringLiteral("Mehr als 100000 Treffer – nur die ersten 100000 werden gezeigt."));

    // The first hundred thousand in scan order.
    QStringList expected;
    qsizetype left = 100000;
    // The panel's file order depends on the file system, so the expected texts come from the same
    // kind of scan. If a.c comes first it gets 1 hit and b.c the remaining 99999; if b.c comes
    // first it takes all 100000, nothing is left and a.c must not appear.
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && left > 0) {
        const QString name = QFileInfo(it.next()).fileName();
        const qsizetype hits = std::min(left, qsizetype(name == "a.c" ? 1 : 100005));
        expected << QStringLiteral("%1  (%2 Treffer)").arg(name).arg(hits);
        left -= hits;
    }
    QCOMPARE(topLevelTexts(panel.resultTree), expected);
    int lineItems = 0;
    for (int i = 0; i < panel.resultTree->topLevelItemCount(); ++i)
        lineItems += panel.resultTree->topLevelItem(i)->childCount();
    // The limit holds for the line items of all files together, not for each file.
    QCOMPARE(lineItems, 100000);
}

void TestFileSearchPanel::changingTheRootCancelsTheSearch_data()
{
    QTest::addColumn<bool>("sameRoot");
    QTest::newRow("another root") << false;
    QTest::newRow("the same root") << true;
}

void TestFileSearchPanel::changingTheRootCancelsTheSearch()
{
    QFETCH(bool, sameRoot);
    QTemporaryDir dir;
    writeBigFile(dir.filePath("big.c"));
    FileSearchPanel panel;
    // Goes through the setter, unlike most tests here, because the comparison of the old root with
    // the new one is what is tested.
    panel.setSearchRoot(dir.path());
    panel.regexCheck->setChecked(true);
    search(panel, "^(omega)$");
    QFuture<QList<FileSearchPanel::Match>> future = panel.watcher->future();
    QVERIFY(future.isRunning());

    QTemporaryDir other;
    panel.setSearchRoot(sameRoot ? dir.path() : other.path());
    if (sameRoot) {
        // Nothing changed: the search goes on and is shown.
        waitForIdle(panel);
        QCOMPARE(topLevelTexts(panel.resultTree), QStringList {"big.c  (1 Treffer)"});
        return;
    }
    // No events have run since the root was changed, so the setter itself must have canceled the
    // search, waited for it and reset the button, the bar and the status.
    QVERIFY(future.isFinished());
    QVERIFY(future.isCanceled());
    QVERIFY(panel.searchButton->isEnabled());
    QVERIFY(panel.progressBar->isHidden());
    QCOMPARE(panel.statusLabel->text(), QStringLiteral("Suche abgebrochen."));
    // Delivers what the canceled search may still have queued; none of it may reach the tree,
    // which would then list files of the former root.
    QCoreApplication::processEvents();
    QCOMPARE(panel.resultTree->topLevelItemCount(), 0);
    QCOMPARE(panel.searchRoot, other.path());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the declaration.
QUELLTOR_TEST_MAIN(TestFileSearchPanel)
#include "tst_filesearchpanel.moc"
