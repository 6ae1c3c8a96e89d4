#include "filetreetestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestFileTreePanel : public QObject
{
    Q_OBJECT

private slots:
    void headerNamesTheFolder_data();
    void headerNamesTheFolder();
    void longNameIsShortenedInsteadOfWideningThePanel();
    void markupInTheNameIsShownAsText_data();
    void markupInTheNameIsShownAsText();
    void closedProjectLeavesNothingToActOn();
    void missingFolderShowsEmptyTree_data();
    void missingFolderShowsEmptyTree();
    void switchingProjectsDropsTheSelection();
    void goneProjectFolderEmptiesTheTree_data();
    void goneProjectFolderEmptiesTheTree();
    void focusAloneMakesNoRowCurrent();
    void listsVisibleEntriesSorted();
    void showsOnlyTheNameColumn();
    void activation_data();
    void activation();
    void specialFilesNeverOpen();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void contextMenuRunsChosenEntry_data();
    void contextMenuRunsChosenEntry();
};

void TestFileTreePanel::headerNamesTheFolder_data()
{
    QTest::addColumn<QString>("path"); // "@" stands for a temporary folder
    QTest::addColumn<QString>("header");
    QTest::newRow("project folder") << "@/Projekt"
                                    << "Projekt";
    // The last path component of "/" is empty, so a header built from that component alone would
    // be blank here.
    QTest::newRow("file system root") << "/"
                                      << "/";
    // This folder is never created: the header takes its name from the path, not from the disk.
    QTest::newRow("missing folder") << "@/weg"
                                    << "weg";
    QTest::newRow("empty path") << ""
                                << "Kein Projekt geöffnet";
}

void TestFileTreePanel::headerNamesTheFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, header);
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("Projekt")));
    // The temporary path is known only at run time. "/" and the empty path contain no "@" and pass
    // through unchanged.
    path.replace(QLatin1Char('@'), temp.path());

    ModalAnswerer answerer;
    FileTreePanel panel;
    QCOMPARE(headerText(panel), QStringLiteral("Kein Projekt geöffnet"));
    panel.setRootPath(path);
    QCOMPARE(headerText(panel), header);
    panel.clearRootPath();
    QCOMPARE(headerText(panel), QStringLiteral("Kein Projekt geöffnet"));
    // Neither a missing folder nor an empty path may raise a dialog, so the count stays 0 across
    // all three states.
    QCOMPARE(answerer.answered, 0);
}

void TestFileTreePanel::longNameIsShortenedInsteadOfWideningThePanel()
{
    const QString name = QStringLiteral("ein_sehr_langer_projektordnername_ohne_leerzeich");
    FileTreePanel panel;
    panel.resize(200, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const int emptyMinimum = panel.minimumSizeHint().width();
    auto *label = panel.findChild<QLabel *>();

    panel.setRootPath(QStringLiteral("/nirgends/") + name);
    QCOMPARE(panel.minimumSizeHint().width(), emptyMinimum);
    QVERIFY(emptyMinimum < 200);
    QCOMPARE(label->width(), 200);
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->text().startsWith(name.left(3)) && label->text().endsWith(name.right(3)));
    QCOMPARE(rendered(label->toolTip()), name);

    // Given the room, the header shows the whole name again.
    panel.resize(800, 400);
    QTRY_COMPARE(headerText(panel), name);
    QCOMPARE(label->toolTip(), QString());
}

void TestFileTreePanel::markupInTheNameIsShownAsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened"); // too long for the header, so the tool tip has it
    QTest::newRow("tags") << "<i>kursiv<b>fett" << false;
    QTest::newRow("entity") << "a&amp;b" << false;
    QTest::newRow("tags, shortened") << "<i>kursiv<b>fett_" + QString(60, QLatin1Char('x')) << true;
}

void TestFileTreePanel::markupInTheNameIsShownAsText()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkdir(name));
    FileTreePanel panel;
    panel.resize(200, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *label = panel.findChild<QLabel *>();

    panel.setRootPath(temp.filePath(name));
    const QString shown = rendered(label->text(), label->textFormat());
    if (shortened) {
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(name.left(6)), qPrintable(shown));
        QCOMPARE(rendered(label->toolTip()), name);
    } else {
        QCOMPARE(shown, name);
        QCOMPARE(label->toolTip(), QString());
    }
}

void TestFileTreePanel::closedProjectLeavesNothingToActOn()
{
    QTemporaryDir temp;
    QVERIFY(writeFile(temp.filePath(QStringLiteral("a.txt"))));
    FileTreePanel panel;
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    panel.setRootPath(temp.path());
    QTRY_COMPARE(listedAtTop(panel), QStringList {QStringLiteral("a.txt")});
    QTreeView *view = treeOf(panel);
    view->setCurrentIndex(shownModel(panel)->index(temp.filePath(QStringLiteral("a.txt"))));

    panel.clearRootPath();
    // The model still knows nothing of the closed project, and the tree shows nothing.
    QVERIFY(panel.findChild<ProjectTreeModel *>()->rootPath().isEmpty());
    QCOMPARE(panel.findChild<ProjectTreeModel *>()->rowCount(), 0);
    QVERIFY(listedAtTop(panel).isEmpty());
    QVERIFY(!view->currentIndex().isValid());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End);
    QVERIFY(!view->currentIndex().isValid());
    QVERIFY(!view->indexAt(QPoint(5, 5)).isValid());

    ModalAnswerer answerer;
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));
    QCOMPARE(answerer.answered, 0);
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("a.txt"))));
}

// Both rows expect creation to fail because the parent folder is absent. "neu.txt" is reported as
// the missing path plus "/neu.txt", while "." collapses to the missing path itself.
void TestFileTreePanel::missingFolderShowsEmptyTree_data()
{
    QTest::addColumn<QString>("name"); // typed for a new file afterwards
    QTest::addColumn<QString>("shown"); // the path in the message, relative to the folder
    QTest::newRow("ordinary name") << "neu.txt"
                                   << "/neu.txt";
    // "." names the project folder itself, which must not turn into a file.
    QTest::newRow("the folder itself") << "."
                                       << "";
}

void TestFileTreePanel::missingFolderShowsEmptyTree()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir temp;
    const QString previous = temp.filePath(QStringLiteral("vorher"));
    const QString missing = temp.filePath(QStringLiteral("weg"));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("vorher")));
    QVERIFY(writeFile(previous + QStringLiteral("/a.txt")));

    ModalAnswerer answerer(answerWith(name));
    FileTreePanel panel;
    // A filled folder is shown first, so rows or a target path left over from it would be visible
    // after the switch.
    panel.setRootPath(previous);
    QTRY_COMPARE(listedAtTop(panel), QStringList {QStringLiteral("a.txt")});

    panel.setRootPath(missing);
    QCOMPARE(headerText(panel), QStringLiteral("weg"));
    QVERIFY(listedAtTop(panel).isEmpty());
    // Checked before onNewFile, so that a dialog caused by the switch is not confused with the one
    // expected next.
    QCOMPARE(answerer.answered, 0);

    // New entries are meant for the missing folder, never for the project shown before.
    QVERIFY(QMetaObject::invokeMethod(&panel, "onNewFile"));
    // Title and text are joined by "|". The list holds exactly one element, so a second message
    // box would fail too.
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Neue Datei|Datei konnte nicht angelegt werden:\n")
                          + missing + shown});
    QVERIFY(!QFile::exists(previous + QStringLiteral("/neu.txt")));
    // exists() is true for files and folders alike, so this rules out both creating the missing
    // folder and, for ".", putting a file in its place.
    QVERIFY(!QFileInfo::exists(missing));
}

void TestFileTreePanel::switchingProjectsDropsTheSelection()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(writeFile(first.filePath(QStringLiteral("a.txt"))));

    FileTreePanel panel;
    panel.setRootPath(first.path());
    QTreeView *view = treeOf(panel);
    // QFileSystemModel resolves a path to an index on request, so no wait for the listing is
    // needed.
    view->setCurrentIndex(shownModel(panel)->index(first.filePath(QStringLiteral("a.txt"))));
    QVERIFY(view->currentIndex().isValid());

    panel.setRootPath(second.path());
    QVERIFY(!view->currentIndex().isValid());
    ModalAnswerer answerer(answerWith(QStringLiteral("neu.txt")));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onNewFile"));
    QVERIFY(QFile::exists(second.filePath(QStringLiteral("neu.txt"))));
    // A selection kept from the first folder could have sent the new file there instead.
    QVERIFY(!QFile::exists(first.filePath(QStringLiteral("neu.txt"))));
}

void TestFileTreePanel::goneProjectFolderEmptiesTheTree_data()
{
    QTest::addColumn<QString>("from"); // what is renamed, below the temporary folder
    QTest::addColumn<QString>("to"); // empty: deleted instead
    QTest::addColumn<QString>("opened"); // the project as opened
    QTest::newRow("deleted") << "eltern/projekt"
                             << ""
                             << "eltern/projekt";
    QTest::newRow("renamed") << "eltern/projekt"
                             << "eltern/umbenannt"
                             << "eltern/projekt";
    QTest::newRow("moved elsewhere") << "eltern/projekt"
                                     << "anderswo/projekt"
                                     << "eltern/projekt";
    QTest::newRow("its parent renamed") << "eltern"
                                        << "andere-eltern"
                                        << "eltern/projekt";
    QTest::newRow("opened through a link, target renamed") << "eltern/projekt"
                                                           << "eltern/umbenannt"
                                                           << "verweis";
}

void TestFileTreePanel::goneProjectFolderEmptiesTheTree()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, opened);
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(dir.mkpath(QStringLiteral("eltern/projekt/sub")));
    QVERIFY(dir.mkpath(QStringLiteral("anderswo")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("eltern/projekt/a.txt"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("eltern/projekt")),
                        dir.filePath(QStringLiteral("verweis"))));

    FileTreePanel panel;
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QString project = dir.filePath(opened);
    panel.setRootPath(project);
    const QStringList listed {QStringLiteral("sub"), QStringLiteral("a.txt")};
    QTRY_COMPARE(listedAtTop(panel), listed);
    const QString header = headerText(panel);

    if (to.isEmpty())
        QVERIFY(QDir(dir.filePath(from)).removeRecursively());
    else
        QVERIFY(dir.rename(from, to));
    QTRY_VERIFY(listedAtTop(panel).isEmpty());
    QCOMPARE(headerText(panel), header);

    // Nothing lands in the folder under its new name, nor anywhere else.
    const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ModalAnswerer answerer(answerWith(QStringLiteral("neu.txt")));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onNewFile"));
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Neue Datei|Datei konnte nicht angelegt werden:\n")
                          + project + QStringLiteral("/neu.txt")});
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (!to.isEmpty()) {
        QVERIFY(!QFile::exists(dir.filePath(to + QStringLiteral("/neu.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(to + QStringLiteral("/projekt/neu.txt"))));
    }
}

void TestFileTreePanel::focusAloneMakesNoRowCurrent()
{
    QTemporaryDir first;
    QTemporaryDir second;
    for (const QTemporaryDir *dir : {&first, &second}) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("aaa")));
        QVERIFY(writeFile(dir->filePath(QStringLiteral("b.txt"))));
    }
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *panel = new FileTreePanel(&window);
    layout->addWidget(other);
    layout->addWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTreeView *view = treeOf(*panel);

    for (const QTemporaryDir *dir : {&first, &second}) {
        panel->setRootPath(dir->path());
        // The model sorts a while after it lists, so wait for the order, not the count.
        QTRY_COMPARE(listedAtTop(*panel),
                     (QStringList {QStringLiteral("aaa"), QStringLiteral("b.txt")}));
        for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::ActiveWindowFocusReason}) {
            other->setFocus();
            view->setFocus(reason);
            QTRY_VERIFY(view->hasFocus());
            QVERIFY(!view->currentIndex().isValid());
        }
        // A key is a choice.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("aaa"));
    }
}

void TestFileTreePanel::listsVisibleEntriesSorted()
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b.txt"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral(".versteckt"))));
    QVERIFY(dir.mkdir(QStringLiteral(".git")));
    QVERIFY(dir.mkdir(QStringLiteral("sub")));

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    // Folders come before files: plain alphabetical order would put "sub" last. b.txt was written
    // before a.txt, so creation order would fail as well, and the two dot entries must be absent.
    const QStringList expected {QStringLiteral("sub"), QStringLiteral("a.txt"),
                                QStringLiteral("b.txt")};
    QTRY_COMPARE(listedAtTop(panel), expected);
}

void TestFileTreePanel::showsOnlyTheNameColumn()
{
    QTemporaryDir temp;
    FileTreePanel panel;
    QTreeView *view = treeOf(panel);
    // Closing and reopening exercises the tree losing and regaining its model.
    panel.setRootPath(temp.path());
    panel.clearRootPath();
    panel.setRootPath(temp.path());

    QVERIFY(shownModel(panel));
    QList<int> shownColumns;
    for (int column = 0; column < shownModel(panel)->columnCount(); ++column) {
        if (!view->isColumnHidden(column))
            shownColumns << column;
    }
    QCOMPARE(shownColumns, QList<int> {0});
    QCOMPARE(view->header()->count(), shownModel(panel)->columnCount());
    QVERIFY(view->isHeaderHidden());
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(view->isSortingEnabled());
}

void TestFileTreePanel::activation_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("opens");
    QTest::newRow("file") << "a.txt" << true;
    QTest::newRow("file in a sub-folder") << "sub/inner.txt" << true;
    QTest::newRow("link to a file") << "zeiger.txt" << true;
    QTest::newRow("folder") << "sub" << false;
}

void TestFileTreePanel::activation()
{
    QFETCH(QString, entry);
    QFETCH(bool, opens);
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("sub/inner.txt"))));
    // QFile::link takes the existing file first and the name of the link second.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.txt")),
                        dir.filePath(QStringLiteral("zeiger.txt"))));

    FileTreePanel panel;
    QSignalSpy activated(&panel, &FileTreePanel::fileActivated);
    panel.setRootPath(temp.path());
    const QString path = dir.filePath(entry);
    // Also works for sub/inner.txt, although "sub" was never expanded in the tree.
    const QModelIndex index = shownModel(panel)->index(path);
    QVERIFY(index.isValid());
    // Emitting the view's own signal stands in for a double click or Enter, whose effect can
    // depend on the platform style.
    emit treeOf(panel)->activated(index);

    if (opens) {
        QCOMPARE(activated.count(), 1);
        // A link is reported under its own path: for zeiger.txt the argument ends in zeiger.txt,
        // not in a.txt.
        QCOMPARE(activated.at(0).at(0).toString(), path);
    } else {
        QCOMPARE(activated.count(), 0);
    }
}

void TestFileTreePanel::specialFilesNeverOpen()
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    const QString regular = dir.filePath(QStringLiteral("normal.txt"));
    const QString pointer = dir.filePath(QStringLiteral("zeiger.txt"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString fifoLink = dir.filePath(QStringLiteral("fifo-zeiger"));
    const QString socketPath = dir.filePath(QStringLiteral("sock"));
    const QString broken = dir.filePath(QStringLiteral("kaputt"));
    QVERIFY(writeFile(regular, "text\n"));
    QVERIFY(QFile::link(regular, pointer));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, fifoLink));
    // The target is never created, so this link dangles.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nirgends")), broken));

    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socketFd >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encodedSocket = QFile::encodeName(socketPath);
    // sun_path is a fixed array. The strict comparison leaves room for the terminating null that
    // qstrcpy writes, so an overlong temporary path fails here instead of overflowing.
    QVERIFY(size_t(encodedSocket.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, encodedSocket.constData());
    // Binding creates the socket file, which stays on disk after close. The result is stored first
    // because a failing QCOMPARE returns at once and would leave the descriptor open.
    const int bound = bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    close(socketFd);
    QCOMPARE(bound, 0);
    // Opening a FIFO for reading waits for a writer: it must never count as a file.
    QVERIFY(!QFileInfo(fifo).isFile());

    // Starts as a regular file so that the tree lists it, and is swapped for a FIFO once the
    // listing has settled.
    const QString turnsFifo = dir.filePath(QStringLiteral("wird-fifo"));
    QVERIFY(writeFile(turnsFifo));

    FileTreePanel panel;
    QSignalSpy activated(&panel, &FileTreePanel::fileActivated);
    panel.setRootPath(temp.path());
    // FIFOs, sockets and dangling links count as system entries, which the tree leaves out.
    const QStringList listed {QStringLiteral("normal.txt"), QStringLiteral("wird-fifo"),
                              QStringLiteral("zeiger.txt")};
    QTRY_COMPARE(listedAtTop(panel), listed);

    // A listed file replaced by a FIFO before the tree has noticed.
    QVERIFY(QFile::remove(turnsFifo));
    // mkfifo fails if the path exists, hence the removal before it. No events are processed
    // between the swap and the loop, so the model still holds the old row.
    QCOMPARE(mkfifo(QFile::encodeName(turnsFifo).constData(), 0600), 0);
    QTreeView *view = treeOf(panel);
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        emit view->activated(view->model()->index(row, 0, view->rootIndex()));

    QStringList opened;
    for (const QVariantList &arguments : activated)
        opened << arguments.at(0).toString();
    // Three rows are activated but only two may open. wird-fifo sits between them in the listing,
    // so its absence shows the type is checked on activation, not taken from the listing.
    QCOMPARE(opened, (QStringList {regular, pointer}));
}

// An entry without a project cannot occur, so three combinations cover the table. Deletion is the
// only menu text that varies between them.
void TestFileTreePanel::contextMenuEntries_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("onEntry");
    QTest::addColumn<QString>("deleteEntry");
    QTest::newRow("on an entry") << true << true << "Löschen";
    QTest::newRow("on empty space") << true << false << "Löschen (aus)";
    QTest::newRow("without a project") << false << false << "Löschen (aus)";
}

void TestFileTreePanel::contextMenuEntries()
{
    QFETCH(bool, project);
    QFETCH(bool, onEntry);
    QFETCH(QString, deleteEntry);
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(file));

    FileTreePanel panel;
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTreeView *view = treeOf(panel);
    // Near the bottom of the viewport, well below the single row the tree can hold, so this is
    // empty space unless replaced below.
    QPoint pos(5, view->viewport()->height() - 5);
    if (project) {
        panel.setRootPath(temp.path());
        QTRY_COMPARE(listedAtTop(panel), QStringList {QStringLiteral("a.txt")});
        if (onEntry) {
            const QModelIndex index = shownModel(panel)->index(file);
            // The row has no valid rectangle until the view has laid it out.
            QTRY_VERIFY(view->visualRect(index).isValid());
            pos = view->visualRect(index).center();
        }
    }
    // Checks the setup itself: the position really hits a row or misses it, as the data row
    // claims.
    QCOMPARE(view->indexAt(pos).isValid(), onEntry);

    ModalAnswerer answerer;
    MenuAnswerer menu;
    emit view->customContextMenuRequested(pos);
    QCOMPARE(menu.menus, 1);
    const QStringList expected {QStringLiteral("Neue Datei…"), QStringLiteral("Neuer Ordner…"),
                                QStringLiteral("-"), deleteEntry};
    QCOMPARE(menu.entries, expected);
    // No entry was given to the menu answerer, so opening the menu alone must neither ask anything
    // nor touch the file.
    QCOMPARE(answerer.answered, 0);
    QVERIFY(QFile::exists(file));
}

void TestFileTreePanel::contextMenuRunsChosenEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("prompt"); // the name dialog, empty for none
    QTest::addColumn<QString>("question"); // the message box, empty for none
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("removed");
    QTest::newRow("new file") << "Neue Datei…"
                              << "Neue Datei|Dateiname:"
                              << ""
                              << "neu"
                              << "";
    QTest::newRow("new folder") << "Neuer Ordner…"
                                << "Neuer Ordner|Ordnername:"
                                << ""
                                << "neu"
                                << "";
    QTest::newRow("delete") << "Löschen"
                            << ""
                            << "Datei löschen|Datei wirklich löschen?\n@/a.txt"
                            << ""
                            << "a.txt";
}

void TestFileTreePanel::contextMenuRunsChosenEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, prompt);
    QFETCH(QString, question);
    QFETCH(QString, created);
    QFETCH(QString, removed);
    QTemporaryDir temp;
    QDir dir(temp.path());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(file));
    // Completes the expected question with the real folder, giving the full path of a.txt on its
    // second line.
    question.replace(QLatin1Char('@'), temp.path());

    FileTreePanel panel;
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setRootPath(temp.path());
    QTreeView *view = treeOf(panel);
    const QModelIndex index = shownModel(panel)->index(file);
    QTRY_VERIFY(view->visualRect(index).isValid());
    // Only the deleting row needs a current entry; the creating rows leave it unset and expect
    // "neu" directly in the project folder.
    if (!removed.isEmpty())
        view->setCurrentIndex(index);

    QStringList prompts;
    // One answerer serves all rows, with a name for the creating ones and Yes for the deletion.
    // The comparisons below prove which dialogs really appeared.
    ModalAnswerer answerer(answerWith(QStringLiteral("neu"), &prompts, QMessageBox::Yes));
    MenuAnswerer menu(entry);
    emit view->customContextMenuRequested(view->visualRect(index).center());

    QCOMPARE(menu.menus, 1);
    // An empty column means an empty list, so an unexpected extra dialog fails the row too.
    QCOMPARE(prompts, prompt.isEmpty() ? QStringList() : QStringList {prompt});
    QCOMPARE(answerer.messages, question.isEmpty() ? QStringList() : QStringList {question});
    if (!created.isEmpty())
        QVERIFY(QFileInfo::exists(dir.filePath(created)));
    // The file must survive exactly when the row removes nothing, so creating "neu" may not affect
    // a.txt.
    QCOMPARE(QFile::exists(file), removed.isEmpty());
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QUELLTOR_TEST_MAIN(TestFileTreePanel)
#include "tst_filetreepanel.moc"
