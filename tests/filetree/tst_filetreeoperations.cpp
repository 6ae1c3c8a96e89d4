/*
 * Runs the create and delete operations of a FileTreePanel against real temporary folders, then
 * compares the dialogs shown, the fileCreated signal and what is left on disk. The panel's
 * operations are invoked by name, and since they open modal dialogs, a ModalAnswerer is set up
 * beforehand to answer them and record their messages. Table rows come from the _data functions;
 * placeholders such as "@" in them are replaced inside the test, once the temporary folder has a
 * path. Refused deletions are provoked with LockedFolder, which has to be released before the
 * temporary folder around it is cleaned up.
 */
#include "filetreetestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSignalSpy>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Creating and deleting entries from the tree: where new entries go, how names are checked,
// and what a deletion removes.
class TestFileTreeOperations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: it runs X_data first to fill the table, then X once per
    // row. Rename both together, or the test loses its rows and its QFETCH calls fail.
    void withoutProjectNothingIsCreated_data();
    void withoutProjectNothingIsCreated();
    void newEntryGoesIntoTargetFolder_data();
    void newEntryGoesIntoTargetFolder();
    void newFileIsEmptyOpenedAndSelected();
    void namesAreTrimmed_data();
    void namesAreTrimmed();
    void emptyOrCancelledNameCreatesNothing_data();
    void emptyOrCancelledNameCreatesNothing();
    void existingNameIsRefused_data();
    void existingNameIsRefused();
    void uncreatableNameIsReported_data();
    void uncreatableNameIsReported();
    void linkToAFolderInsideTakesNewEntries_data();
    void linkToAFolderInsideTakesNewEntries();
    void relativeProjectPathTakesNewEntries_data();
    void relativeProjectPathTakesNewEntries();
    void hiddenNewFileIsNotListedAfterReopen();
    void deleteAsksOnce_data();
    void deleteAsksOnce();
    void deleteLinkToFolderKeepsItsTarget();
    void deleteWithoutSelectionDoesNothing();
    void failedDeleteNamesWhatStayed_data();
    void failedDeleteNamesWhatStayed();
    void entryRemovedMeanwhileIsNoFailure();
    void longNamesAreShownWhole_data();
    void longNamesAreShownWhole();
    void markupInPathsIsShownAsText_data();
    void markupInPathsIsShownAsText();
};

namespace {

// The name is looked up in the panel's meta-object at run time, so renaming the slot still
// compiles and shows up as a failed QVERIFY around invokeMethod.
const char *operationFor(bool folder)
{
    return folder ? "onNewFolder" : "onNewFile";
}

// Hidden and System are both needed for a full listing: a name like ".versteckt" counts as hidden,
// and a link whose target does not exist is listed just with System. Sorting by name gives the
// order that the expected lists are written in.
QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes a folder refuse to give up its entries while this lives: a folder without write
// permission does so for a user; root is refused only by the immutable attribute, which not
// every file system offers.
class LockedFolder
{
public:
    // Locks at once, but does not report failure by itself: the caller has to look at "locked"
    // before relying on a refusal.
    explicit LockedFolder(QString path)
        : path(std::move(path))
    {
        // Done in the body because "locked" is declared before "path" and so is initialised first;
        // in the initialiser list, lock() would read a path that is not constructed yet.
        locked = lock(true);
    }
    // Without the release, the QTemporaryDir around the folder could not remove its contents. The
    // lock therefore has to be declared after the QTemporaryDir, so that it is destroyed first.
    ~LockedFolder()
    {
        // A lock that did not take is not undone, which leaves the folder's permissions or
        // attributes as they are.
        if (locked)
            lock(false);
    }
    // A copy would release the folder in its own destructor while the other object still counts on
    // the lock.
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    // True once the system has accepted the change; decides both whether a test may go on and
    // whether the destructor has something to undo.
    bool locked = false;

private:
    // Switches the refusal on or off and returns whether the system accepted it. Which means is
    // used depends on the effective user, so locking and unlocking have to run as the same one.
    bool lock(bool on)
    {
        // Removing an entry needs write permission on its folder, not on the entry. Read and
        // execute stay, so the contents can still be listed and checked with exists(). The call
        // replaces the whole set: 0500 when locked, 0700 when released, with nothing for group and
        // others.
        if (geteuid() != 0) {
            const QFile::Permissions open = QFile::ReadOwner | QFile::ExeOwner
                | (on ? QFile::Permissions() : QFile::WriteOwner);
            return QFile::setPermissions(path, open);
        }
        // The attribute is reached through an open descriptor. Read access is enough for that, and
        // O_DIRECTORY makes the call fail if the path is not a folder.
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // The present flags are read first and a single bit is changed, because setting replaces
        // the whole word and would otherwise drop the folder's other attributes. On a file system
        // without such flags the first ioctl fails, the second is skipped and the result is false.
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    // Kept for the destructor, which needs it again to release the folder.
    QString path;
};

} // namespace

void TestFileTreeOperations::withoutProjectNothingIsCreated_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("closed"); // a project was shown and closed before
    QTest::newRow("new file, never a project") << false << false;
    QTest::newRow("new folder, never a project") << true << false;
    QTest::newRow("new file, project closed") << false << true;
    QTest::newRow("new folder, project closed") << true << true;
}

// The answerer holds a usable name, so a dialog that did open would lead to a created entry. Zero
// answers show that the panel did not even ask, and both folders are checked for stray entries.
void TestFileTreeOperations::withoutProjectNothingIsCreated()
{
    QFETCH(bool, folder);
    QFETCH(bool, closed);
    QTemporaryDir workingDir;
    QTemporaryDir project;
    const QString previousDir = QDir::currentPath();
    // A relative target would land in the working folder; make that one observable.
    QVERIFY(QDir::setCurrent(workingDir.path()));

    FileTreePanel panel;
    // Closing differs from never opening: a path remembered from the closed project would show up
    // here as "neu" inside it.
    if (closed) {
        panel.setRootPath(project.path());
        panel.clearRootPath();
    }
    QStringList prompts;
    ModalAnswerer answerer(answerWith(QStringLiteral("neu"), &prompts));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));
    // Restored before the comparisons, since a failing one leaves the function at once and the
    // tests after it would run in a folder that QTemporaryDir has removed.
    QDir::setCurrent(previousDir);

    QCOMPARE(answerer.answered, 0);
    QVERIFY(entriesOf(workingDir.path()).isEmpty());
    QVERIFY(entriesOf(project.path()).isEmpty());
}

// The target depends on the selection: a folder takes the entry itself, a file passes it to the
// folder it lies in, and with nothing selected it goes to the top of the project. So "sub" and
// "sub/inner.txt" both lead to "sub/neu", while "a.txt" leads to "neu".
void TestFileTreeOperations::newEntryGoesIntoTargetFolder_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::addColumn<QString>("expected");
    QTest::newRow("file, file in sub-folder selected") << false << "sub/inner.txt"
                                                       << "sub/neu";
    QTest::newRow("file, folder selected") << false << "sub"
                                           << "sub/neu";
    QTest::newRow("file, file at top selected") << false << "a.txt"
                                                << "neu";
    QTest::newRow("file, nothing selected") << false << ""
                                            << "neu";
    QTest::newRow("folder, file in sub-folder selected") << true << "sub/inner.txt"
                                                         << "sub/neu";
    QTest::newRow("folder, folder selected") << true << "sub"
                                             << "sub/neu";
    QTest::newRow("folder, nothing selected") << true << ""
                                              << "neu";
}

// Selects the row's entry, answers the name dialog with "neu" and looks for the result on disk,
// both where it belongs and where it does not.
void TestFileTreeOperations::newEntryGoesIntoTargetFolder()
{
    QFETCH(bool, folder);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("sub/inner.txt"))));

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    if (!selected.isEmpty())
        treeOf(panel)->setCurrentIndex(shownModel(panel)->index(dir.filePath(selected)));

    QStringList prompts;
    ModalAnswerer answerer(answerWith(QStringLiteral("neu"), &prompts));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    // A prompt is recorded as title and label joined by "|". Comparing the whole list also proves
    // that the name was asked for exactly once.
    QCOMPARE(prompts,
             QStringList {folder ? QStringLiteral("Neuer Ordner|Ordnername:")
                                 : QStringLiteral("Neue Datei|Dateiname:")});
    QVERIFY(answerer.messages.isEmpty());
    const QFileInfo created(dir.filePath(expected));
    QVERIFY(folder ? created.isDir() : created.isFile());
    // Both places a new entry could land in. The one that is not expected has to stay empty, which
    // catches an entry made in the wrong folder or in both.
    const QStringList elsewhere {QStringLiteral("neu"), QStringLiteral("sub/neu")};
    for (const QString &other : elsewhere) {
        if (other != expected)
            QVERIFY2(!QFileInfo::exists(dir.filePath(other)), qPrintable(other));
    }
}

// Covers what follows the creation: the signal with the full path, the selection, the opened
// parent folder and the scrolling. The view is first brought into a state where none of these
// holds already.
void TestFileTreeOperations::newFileIsEmptyOpenedAndSelected()
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("sub/inner.txt"))));
    // Enough entries that the new file starts out of sight.
    for (int i = 0; i < 60; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("datei%1.txt").arg(i, 2, 10, QChar('0')))));

    FileTreePanel panel;
    // Positions and visibility mean something only in a window that has been laid out, and at a
    // height of 200 the 61 rows cannot all fit.
    panel.resize(300, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setRootPath(temp.path());
    // 60 files and the folder "sub" make 61. The model lists in the background, so the count is
    // polled.
    QTRY_COMPARE(listedAtTop(panel).size(), 61);
    // Sorted, the folder comes first; the model sorts a while after it lists.
    QTRY_COMPARE(listedAtTop(panel).constFirst(), QStringLiteral("sub"));
    QTreeView *view = treeOf(panel);
    // "sub" is current, making it the target, but collapsed and, as the first row, scrolled out of
    // sight. The check below makes sure of that, or the final visibility check could pass without
    // the panel doing anything.
    view->setCurrentIndex(shownModel(panel)->index(dir.filePath(QStringLiteral("sub"))));
    view->collapseAll();
    view->scrollToBottom();
    QVERIFY(!view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));

    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    ModalAnswerer answerer(answerWith(QStringLiteral("neu.txt")));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onNewFile"));

    const QString path = dir.filePath(QStringLiteral("sub/neu.txt"));
    // The count is checked before at(0) is read, which would be out of range without a signal.
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), path);
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);
    const QModelIndex index = shownModel(panel)->index(path);
    QCOMPARE(view->currentIndex(), index);
    // A current index inside a collapsed folder would not be visible, so the parent has to be open
    // as well.
    QVERIFY(view->isExpanded(index.parent()));
    // Polled rather than checked once, so that scrolling or layout which happens with later events
    // still counts.
    QTRY_VERIFY(view->viewport()->rect().intersects(view->visualRect(index)));
}

void TestFileTreeOperations::namesAreTrimmed_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

// Blanks and tabs go at both ends but stay inside: "  \tneu name.txt  " becomes "neu name.txt".
void TestFileTreeOperations::namesAreTrimmed()
{
    QFETCH(bool, folder);
    QTemporaryDir temp;
    FileTreePanel panel;
    panel.setRootPath(temp.path());
    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    ModalAnswerer answerer(answerWith(QStringLiteral("  \tneu name.txt  ")));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    // Comparing the full listing also shows that no second entry with the untrimmed name was made.
    QCOMPARE(entriesOf(temp.path()), QStringList {QStringLiteral("neu name.txt")});
    QCOMPARE(QFileInfo(temp.filePath(QStringLiteral("neu name.txt"))).isDir(), folder);
    // The signal belongs to files; a new folder must not send it.
    QCOMPARE(created.count(), folder ? 0 : 1);
    if (!folder)
        QCOMPARE(created.at(0).at(0).toString(), temp.filePath(QStringLiteral("neu name.txt")));
}

void TestFileTreeOperations::emptyOrCancelledNameCreatesNothing_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("answer"); // null: the dialog is cancelled
    QTest::newRow("file, cancelled") << false << QString();
    QTest::newRow("file, blanks only") << false << QStringLiteral("   \t ");
    QTest::newRow("file, empty") << false << QStringLiteral("");
    QTest::newRow("folder, cancelled") << true << QString();
    QTest::newRow("folder, blanks only") << true << QStringLiteral("   \t ");
}

// One prompt and no message means the panel takes such an answer as giving up: it neither asks
// again nor complains. The file "a.txt" makes sure that the listing compared at the end is not
// simply empty.
void TestFileTreeOperations::emptyOrCancelledNameCreatesNothing()
{
    QFETCH(bool, folder);
    QFETCH(QString, answer);
    QTemporaryDir temp;
    QVERIFY(writeFile(temp.filePath(QStringLiteral("a.txt"))));
    FileTreePanel panel;
    panel.setRootPath(temp.path());
    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    QStringList prompts;
    ModalAnswerer answerer(answerWith(answer, &prompts));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    QCOMPARE(prompts.size(), 1);
    QVERIFY(answerer.messages.isEmpty());
    QCOMPARE(entriesOf(temp.path()), QStringList {QStringLiteral("a.txt")});
    QCOMPARE(created.count(), 0);
}

// For files the clash has its own wording, whereas a folder gets the general message that it could
// not be made. The name is appended to the shared beginning, so "datei" gives "@/datei" at the
// end.
void TestFileTreeOperations::existingNameIsRefused_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // "@" stands for the project folder
    const QString fileExists
        = QStringLiteral("Neue Datei|Eine Datei mit diesem Namen existiert bereits:\n@/");
    const QString folderFails
        = QStringLiteral("Neuer Ordner|Ordner konnte nicht angelegt werden:\n@/");
    QTest::newRow("file over a file") << false << "datei" << fileExists + "datei";
    QTest::newRow("file over a folder") << false << "ordner" << fileExists + "ordner";
    // QFileInfo::exists() follows links and says false for this one, so it is not enough to detect
    // the clash. Opening the name for writing would then create the link's target, outside the
    // project.
    QTest::newRow("file over a dangling link") << false << "kaputt" << fileExists + "kaputt";
    QTest::newRow("folder over a folder") << true << "ordner" << folderFails + "ordner";
    QTest::newRow("folder over a file") << true << "datei" << folderFails + "datei";
}

// Sets up a file, a filled folder and a dangling link, tries to create an entry over one of them
// and checks that nothing has changed, in name or in content.
void TestFileTreeOperations::existingNameIsRefused()
{
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir temp;
    QTemporaryDir outside;
    QDir dir(temp.path());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("datei")), "behalten\n"));
    QVERIFY(dir.mkdir(QStringLiteral("ordner")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ordner/drin.txt")), "drin\n"));
    // This target is deliberately not created, which is what makes "kaputt" dangle; its absence is
    // checked again at the end.
    const QString linkTarget = outside.filePath(QStringLiteral("ziel"));
    QVERIFY(QFile::link(linkTarget, dir.filePath(QStringLiteral("kaputt"))));
    // Holds names only. A file emptied by the attempt would still match, hence the separate look
    // at the contents of "datei" and "ordner" below.
    const QStringList before = entriesOf(temp.path());
    message.replace(QLatin1Char('@'), temp.path());

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    ModalAnswerer answerer(answerWith(name));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    QCOMPARE(answerer.messages, QStringList {message});
    QCOMPARE(created.count(), 0);
    QCOMPARE(entriesOf(temp.path()), before);
    // Opening an existing file for writing usually truncates it, so the old text is the proof that
    // it was not opened that way.
    QFile kept(dir.filePath(QStringLiteral("datei")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("behalten\n"));
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("ordner"))),
             QStringList {QStringLiteral("drin.txt")});
    // If this exists, the new file was written through the link into the other folder.
    QVERIFY(!QFileInfo::exists(linkTarget));
}

// Names that cannot be created, or that lead out of the project. The third column holds the path
// as the message shows it, which is not always the path as typed.
void TestFileTreeOperations::uncreatableNameIsReported_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name"); // "^" stands for the folder beside the project
    QTest::addColumn<QString>("shown"); // the path in the message; "@" for the project
    // Common Linux file systems allow 255 bytes for one name, so 300 characters are refused by the
    // system itself.
    const QString longName(300, QLatin1Char('n'));
    QTest::newRow("file into a missing sub-folder") << false << "fehlt/neu.txt"
                                                    << "@/fehlt/neu.txt";
    QTest::newRow("folder into a missing sub-folder") << true << "fehlt/neu"
                                                      << "@/fehlt/neu";
    QTest::newRow("file, name too long") << false << longName << "@/" + longName;
    QTest::newRow("folder, name too long") << true << longName << "@/" + longName;
    // The folder beside the project exists and is writable, so the system would allow this; the
    // refusal has to come from the panel. The message shows the path with ".." resolved:
    // "@/../neben/neu.txt" appears as "^/neu.txt".
    QTest::newRow("file, climbing out") << false << "../neben/neu.txt"
                                        << "^/neu.txt";
    QTest::newRow("folder, climbing out") << true << "../neben/neu"
                                          << "^/neu";
    QTest::newRow("file, absolute path") << false << "^/neu.txt"
                                         << "^/neu.txt";
    QTest::newRow("folder, absolute path") << true << "^/neu"
                                           << "^/neu";
    // A trailing slash names a folder, so no file "neu" may be made from it. The slash stays in
    // the message, and "neu/." is shown in that same form.
    QTest::newRow("file, name ending in a slash") << false << "neu/"
                                                  << "@/neu/";
    QTest::newRow("file, name ending in /.") << false << "neu/."
                                             << "@/neu/";
    QTest::newRow("file, a slash alone") << false << "/"
                                         << "/";
    // As text the path lies inside the project; only resolving the link "hinaus" shows that it
    // ends up beside it. The message keeps the path with the link's name instead of the resolved
    // one.
    QTest::newRow("file, through a link out of the project") << false << "hinaus/neu.txt"
                                                             << "@/hinaus/neu.txt";
    QTest::newRow("folder, through a link out of the project") << true << "hinaus/neu"
                                                               << "@/hinaus/neu";
}

// Builds "projekt" and "neben" side by side, with the link "projekt/hinaus" leading to "neben".
// From "projekt", the name "../neben/neu.txt" thus reaches a real folder, as does
// "hinaus/neu.txt".
void TestFileTreeOperations::uncreatableNameIsReported()
{
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(dir.mkdir(QStringLiteral("projekt")));
    QVERIFY(dir.mkdir(QStringLiteral("neben")));
    const QString project = dir.filePath(QStringLiteral("projekt"));
    const QString beside = dir.filePath(QStringLiteral("neben"));
    QVERIFY(QFile::link(beside, project + QStringLiteral("/hinaus")));
    // The typed name may hold "^" alone, while the expected path may hold either placeholder, so
    // "@" is replaced just there.
    name.replace(QLatin1Char('^'), beside);
    shown.replace(QLatin1Char('^'), beside).replace(QLatin1Char('@'), project);

    FileTreePanel panel;
    panel.setRootPath(project);
    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    ModalAnswerer answerer(answerWith(name));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    const QString message = folder
        ? QStringLiteral("Neuer Ordner|Ordner konnte nicht angelegt werden:\n") + shown
        : QStringLiteral("Neue Datei|Datei konnte nicht angelegt werden:\n") + shown;
    QCOMPARE(unwrapped(answerer.messages), QStringList {message});
    QCOMPARE(created.count(), 0);
    // The link made above is the only entry allowed, so a half-finished attempt such as a new
    // folder "fehlt" would be noticed.
    QCOMPARE(entriesOf(project), QStringList {QStringLiteral("hinaus")});
    // Shows that the names climbing out, the absolute ones and those going through the link left
    // nothing beside the project.
    QVERIFY(entriesOf(beside).isEmpty());
}

void TestFileTreeOperations::linkToAFolderInsideTakesNewEntries_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("linkedProject"); // the project is opened through a link too
    QTest::newRow("file") << false << false;
    QTest::newRow("folder") << true << false;
    QTest::newRow("file, project through a link") << false << true;
}

// The folder that holds a new entry counts as the file system resolves it, on both sides.
void TestFileTreeOperations::linkToAFolderInsideTakesNewEntries()
{
    QFETCH(bool, folder);
    QFETCH(bool, linkedProject);
    QTemporaryDir temp;
    QDir dir(temp.path());
    // The result is "drinnen" leading to "projekt/sub" and "verweis" leading to "projekt", so both
    // links stay within the real project.
    QVERIFY(dir.mkpath(QStringLiteral("projekt/sub")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("projekt/sub")),
                        dir.filePath(QStringLiteral("projekt/drinnen"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("projekt")),
                        dir.filePath(QStringLiteral("verweis"))));
    const QString project
        = dir.filePath(linkedProject ? QStringLiteral("verweis") : QStringLiteral("projekt"));

    FileTreePanel panel;
    panel.setRootPath(project);
    // With the project opened as "verweis", the entry's folder resolves to ".../projekt/sub",
    // which does not begin with ".../verweis". Resolving just one side would refuse a name that is
    // fine.
    ModalAnswerer answerer(answerWith(QStringLiteral("drinnen/neu")));
    QVERIFY(QMetaObject::invokeMethod(&panel, operationFor(folder)));

    QCOMPARE(answerer.messages, QStringList());
    // Looks under the real path, not through the links, to show where the entry actually landed.
    const QFileInfo created(dir.filePath(QStringLiteral("projekt/sub/neu")));
    QVERIFY(folder ? created.isDir() : created.isFile());
}

void TestFileTreeOperations::relativeProjectPathTakesNewEntries_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::newRow("file, sub-folder selected") << false << "sub";
    QTest::newRow("folder, sub-folder selected") << true << "sub";
    QTest::newRow("file, file in sub-folder selected") << false << "sub/inner.txt";
    QTest::newRow("file, nothing selected") << false << "";
}

// An edited settings file may hold the project as a relative path; the model names its
// entries absolutely, and both must be compared in the same form.
void TestFileTreeOperations::relativeProjectPathTakesNewEntries()
{
    QFETCH(bool, folder);
    QFETCH(QString, selected);
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(dir.mkpath(QStringLiteral("projekt/sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("projekt/sub/inner.txt"))));
    // The relative project path is resolved against the working folder, so that has to be the
    // temporary one while the panel works, and is put back afterwards.
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));

    FileTreePanel panel;
    // The leading "./" and the trailing slash are further differences from the model's form,
    // ".../projekt", beyond being relative.
    panel.setRootPath(QStringLiteral("./projekt/"));
    if (!selected.isEmpty()) {
        const QModelIndex index = shownModel(panel)->index(dir.filePath("projekt/" + selected));
        // Setting an invalid index would select nothing, and the row would quietly test the case
        // without a selection.
        QVERIFY(index.isValid());
        treeOf(panel)->setCurrentIndex(index);
    }
    QSignalSpy created(&panel, &FileTreePanel::fileCreated);
    ModalAnswerer answerer(answerWith(QStringLiteral("neu")));
    // Kept in a variable so that the working folder is restored before QVERIFY can leave the
    // function.
    const bool invoked = QMetaObject::invokeMethod(&panel, operationFor(folder));
    QDir::setCurrent(previousDir);
    QVERIFY(invoked);

    // Absolute although the project was given relatively: fileCreated has to report the full path,
    // which still holds after the working folder has changed back.
    const QString expected = dir.filePath(selected.isEmpty() ? QStringLiteral("projekt/neu")
                                                             : QStringLiteral("projekt/sub/neu"));
    QCOMPARE(answerer.messages, QStringList());
    QVERIFY(QFileInfo::exists(expected));
    QCOMPARE(QFileInfo(expected).isDir(), folder);
    QCOMPARE(created.count(), folder ? 0 : 1);
    if (!folder)
        QCOMPARE(created.at(0).at(0).toString(), expected);
}

// Creates a hidden file through the panel, closes and reopens the project, and expects the listing
// to leave that file out again.
void TestFileTreeOperations::hiddenNewFileIsNotListedAfterReopen()
{
    QTemporaryDir temp;
    QVERIFY(writeFile(temp.filePath(QStringLiteral("a.txt"))));
    FileTreePanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setRootPath(temp.path());
    QTRY_COMPARE(listedAtTop(panel), QStringList {QStringLiteral("a.txt")});
    {
        // The inner scope ends the answerer as soon as its dialog is done, before the project is
        // reopened.
        ModalAnswerer answerer(answerWith(QStringLiteral(".versteckt")));
        QVERIFY(QMetaObject::invokeMethod(&panel, "onNewFile"));
    }
    QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral(".versteckt"))));

    panel.clearRootPath();
    panel.setRootPath(temp.path());
    // A file that appears now is listed only once the model has read the folder again.
    QVERIFY(writeFile(temp.filePath(QStringLiteral("b.txt"))));
    QTRY_VERIFY(listedAtTop(panel).contains(QStringLiteral("b.txt")));
    // Compared only after "b.txt" has turned up: an old listing or an unfinished one could lack
    // ".versteckt" too and would prove nothing.
    QCOMPARE(listedAtTop(panel), (QStringList {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

// Only Yes may delete; No and closing the question have to leave everything in place. The last row
// deletes a file deep in the tree, whose folders must stay.
void TestFileTreeOperations::deleteAsksOnce_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("button"); // QMessageBox::NoButton: the question is closed
    QTest::addColumn<bool>("removed");
    QTest::newRow("file, yes") << "a.txt"
                               << "Datei" << int(QMessageBox::Yes) << true;
    QTest::newRow("file, no") << "a.txt"
                              << "Datei" << int(QMessageBox::No) << false;
    QTest::newRow("file, closed") << "a.txt"
                                  << "Datei" << int(QMessageBox::NoButton) << false;
    QTest::newRow("folder tree, yes") << "baum"
                                      << "Ordner" << int(QMessageBox::Yes) << true;
    QTest::newRow("folder tree, no") << "baum"
                                     << "Ordner" << int(QMessageBox::No) << false;
    QTest::newRow("folder tree, closed") << "baum"
                                         << "Ordner" << int(QMessageBox::NoButton) << false;
    QTest::newRow("file in a sub-folder, yes") << "baum/ast/blatt.txt"
                                               << "Datei" << int(QMessageBox::Yes) << true;
}

// Answers the question as the row says, then goes through the entire tree and checks for each item
// whether it should be gone.
void TestFileTreeOperations::deleteAsksOnce()
{
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(int, button);
    QFETCH(bool, removed);
    QTemporaryDir temp;
    QDir dir(temp.path());
    // The nesting, the empty folder "leer" and the hidden file are there because a removal that
    // skipped any of them could not get rid of "baum" either.
    const QStringList folders {QStringLiteral("baum"), QStringLiteral("baum/ast"),
                               QStringLiteral("baum/ast/zweig"), QStringLiteral("baum/leer")};
    const QStringList files {QStringLiteral("a.txt"), QStringLiteral("baum/wurzel.txt"),
                             QStringLiteral("baum/.versteckt"),
                             QStringLiteral("baum/ast/blatt.txt"),
                             QStringLiteral("baum/ast/zweig/knospe.txt")};
    for (const QString &folder : folders)
        QVERIFY(dir.mkpath(folder));
    for (const QString &file : files)
        QVERIFY(writeFile(dir.filePath(file), "inhalt\n"));
    const QString path = dir.filePath(entry);

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    treeOf(panel)->setCurrentIndex(shownModel(panel)->index(path));
    // Wrapped by the callback below, which has to read the box before this answer closes it. Both
    // variables are captured by reference and declared ahead of the answerer, so they outlive it.
    const ModalAnswerer::Answer answer
        = answerWith(QString(), nullptr, QMessageBox::StandardButton(button));
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalAnswerer answerer([&](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            defaultButton = box->standardButton(box->defaultButton());
        answer(widget);
    });
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));

    // The whole list is compared: one question, with the right kind and the full path, and no
    // second message after it.
    QCOMPARE(answerer.messages,
             QStringList {kind + QStringLiteral(" löschen|") + kind
                          + QStringLiteral(" wirklich löschen?\n") + path});
    // Return alone must not delete.
    QCOMPARE(defaultButton, QMessageBox::No);
    for (const QString &item : folders + files) {
        // An item goes if it is the entry or lies below it. For "baum", "baum/ast" begins with
        // "baum/" and goes while "a.txt" stays. The added slash keeps a neighbour whose name
        // merely starts the same from counting as content.
        const bool gone = removed && (item == entry || item.startsWith(entry + QLatin1Char('/')));
        // Passes when exactly one of the two holds, existing or expected gone.
        QVERIFY2(QFileInfo::exists(dir.filePath(item)) != gone, qPrintable(item));
    }
}

// A recursive removal that followed the link would empty a folder outside the project. The target
// therefore holds a file and a folder, and both have to survive.
void TestFileTreeOperations::deleteLinkToFolderKeepsItsTarget()
{
    QTemporaryDir temp;
    QTemporaryDir outside;
    QVERIFY(QDir(outside.path()).mkdir(QStringLiteral("inhalt")));
    QVERIFY(writeFile(outside.filePath(QStringLiteral("wichtig.txt")), "wichtig\n"));
    const QString link = temp.filePath(QStringLiteral("verweis"));
    QVERIFY(QFile::link(outside.path(), link));

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    treeOf(panel)->setCurrentIndex(shownModel(panel)->index(link));
    ModalAnswerer answerer(answerWith(QString(), nullptr, QMessageBox::Yes));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));

    // A link to a folder is announced as a folder, under the link's own path and not its target's.
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Ordner löschen|Ordner wirklich löschen?\n") + link});
    // isSymLink() asks about the link itself, whereas exists() would follow it to the target.
    QVERIFY(!QFileInfo(link).isSymLink());
    const QStringList kept {QStringLiteral("inhalt"), QStringLiteral("wichtig.txt")};
    QCOMPARE(entriesOf(outside.path()), kept);
}

void TestFileTreeOperations::deleteWithoutSelectionDoesNothing()
{
    QTemporaryDir temp;
    QVERIFY(writeFile(temp.filePath(QStringLiteral("a.txt"))));
    FileTreePanel panel;
    panel.setRootPath(temp.path());
    // Waits until the file is listed, so that there is something the panel could wrongly pick.
    QTRY_COMPARE(listedAtTop(panel), QStringList {QStringLiteral("a.txt")});
    ModalAnswerer answerer(answerWith(QString(), nullptr, QMessageBox::Yes));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));

    // Yes was ready as an answer; that it was not used shows that no question came up.
    QCOMPARE(answerer.answered, 0);
    QCOMPARE(entriesOf(temp.path()), QStringList {QStringLiteral("a.txt")});
}

void TestFileTreeOperations::failedDeleteNamesWhatStayed_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("locked"); // the folder that refuses to give up its entries
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message"); // "@" stands for the project folder
    QTest::addColumn<QStringList>("stayed");
    QTest::newRow("file in a locked folder")
        << QStringList {"gesperrt/a.txt"} << "gesperrt"
        << "gesperrt/a.txt"
        << "Datei löschen|Datei konnte nicht gelöscht werden:\n@/gesperrt/a.txt"
        << QStringList {"gesperrt/a.txt"};
    // The lock covers "gesperrt" alone, so the contents of "baum" can go while "baum" itself
    // cannot be taken out of its parent. Both files are therefore expected gone, and the message
    // names just the folder.
    QTest::newRow("folder in a locked folder")
        << QStringList {"gesperrt/baum/a.txt", "gesperrt/baum/ast/b.txt"} << "gesperrt"
        << "gesperrt/baum"
        << "Ordner löschen|Ordner konnte nicht gelöscht werden:\n@/gesperrt/baum"
        << QStringList {"gesperrt/baum"};
    // "c.txt" is made before "b.txt" but reported after it, so the list has to be sorted. "a.txt"
    // and "z.txt" have to go, meaning that one refusal does not stop the rest. The folders that
    // stay because they are not empty are not listed as leftovers.
    QTest::newRow("folder with a locked sub-folder")
        << QStringList {"baum/a.txt", "baum/gesperrt/c.txt", "baum/gesperrt/b.txt", "baum/z.txt"}
        << "baum/gesperrt"
        << "baum"
        << "Ordner löschen|Ordner konnte nicht vollständig gelöscht werden:\n@/baum\n\n"
           "Nicht gelöscht:\n@/baum/gesperrt/b.txt\n@/baum/gesperrt/c.txt"
        << QStringList {"baum/gesperrt/b.txt", "baum/gesperrt/c.txt"};
    // Twelve entries stay, "d00" to "d11". The message names the first ten, up to "d09", and sums
    // up the rest as 12 - 10 = 2. The padding with zeros makes the sorted order match the counting
    // order.
    QStringList many;
    QString listed;
    for (int i = 0; i < 12; ++i) {
        many << QStringLiteral("baum/gesperrt/d%1").arg(i, 2, 10, QLatin1Char('0'));
        if (i < 10)
            listed += QStringLiteral("\n@/") + many.last();
    }
    QTest::newRow("many entries stay")
        << many << "baum/gesperrt"
        << "baum"
        << "Ordner löschen|Ordner konnte nicht vollständig gelöscht werden:\n@/baum\n\n"
           "Nicht gelöscht:"
            + listed + "\n… und 2 weitere"
        << many;
}

// Builds the row's files, locks one folder, confirms the deletion and compares both the report and
// what is really left.
void TestFileTreeOperations::failedDeleteNamesWhatStayed()
{
    QFETCH(QStringList, files);
    QFETCH(QString, locked);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    QFETCH(QStringList, stayed);
    QTemporaryDir temp;
    QDir dir(temp.path());
    for (const QString &file : files) {
        QVERIFY(dir.mkpath(QFileInfo(file).path()));
        QVERIFY(writeFile(dir.filePath(file), "inhalt\n"));
    }
    message.replace(QLatin1Char('@'), temp.path());

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    treeOf(panel)->setCurrentIndex(shownModel(panel)->index(dir.filePath(entry)));
    // Comes after the files are written, which the lock would prevent, and after "temp", so that
    // it is released before the temporary folder is removed.
    const LockedFolder lock(dir.filePath(locked));
    if (!lock.locked)
        QSKIP("Root is refused a removal only by the immutable attribute, which this file "
              "system does not take");
    ModalAnswerer answerer(answerWith(QString(), nullptr, QMessageBox::Yes));
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));

    // First the question, then one report for the whole deletion, however many entries stayed.
    QCOMPARE(answerer.messages.size(), 2);
    QCOMPARE(answerer.messages.at(1), message);
    // Checks both directions: a file listed in "stayed" has to exist, and one not listed has to be
    // gone.
    for (const QString &file : files)
        QVERIFY2(QFileInfo::exists(dir.filePath(file)) == stayed.contains(file), qPrintable(file));
    // Not covered by the loop above: "stayed" may name a folder, such as "gesperrt/baum", that
    // does not appear among the files.
    for (const QString &kept : stayed)
        QVERIFY2(QFileInfo::exists(dir.filePath(kept)), qPrintable(kept));
}

// Another program was quicker: what is gone need not be reported.
void TestFileTreeOperations::entryRemovedMeanwhileIsNoFailure()
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    QVERIFY(dir.mkpath(QStringLiteral("baum/ast")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("baum/ast/blatt.txt"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt"))));

    // Two cases with a new panel for each: the entry itself disappears, or part of a folder's
    // contents does while the folder remains to be deleted.
    for (const QString &entry : {QStringLiteral("a.txt"), QStringLiteral("baum")}) {
        FileTreePanel panel;
        panel.setRootPath(temp.path());
        treeOf(panel)->setCurrentIndex(shownModel(panel)->index(dir.filePath(entry)));
        // Runs while the question is open, so the removal falls between selecting the entry and
        // confirming. Yes is given only after that.
        ModalAnswerer answerer([&](QWidget *widget) {
            if (entry == QLatin1String("a.txt"))
                QVERIFY(QFile::remove(dir.filePath(entry)));
            else
                QVERIFY(QDir(dir.filePath(QStringLiteral("baum/ast"))).removeRecursively());
            answerWith(QString(), nullptr, QMessageBox::Yes)(widget);
        });
        QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));
        // Just the question; a second message would be a report of failure.
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath(entry)));
    }
}

void TestFileTreeOperations::longNamesAreShownWhole_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name"); // typed, or the selected file's name for a deletion
    QTest::addColumn<QString>("message"); // "@" stands for the project folder
    const QString tooLong(300, QLatin1Char('n'));
    // 254 + 1 = 255 characters, the most that common Linux file systems accept for one name.
    // Unlike the 300-character one, such a file can exist, as the rows about a clash and a
    // deletion need.
    const QString longest = QString(254, QLatin1Char('m')) + QLatin1Char('E');
    QTest::newRow("new file, name too long")
        << "onNewFile" << tooLong << "Neue Datei|Datei konnte nicht angelegt werden:\n@/" + tooLong;
    QTest::newRow("new folder, name too long")
        << "onNewFolder" << tooLong
        << "Neuer Ordner|Ordner konnte nicht angelegt werden:\n@/" + tooLong;
    QTest::newRow("new file over a file")
        << "onNewFile" << longest
        << "Neue Datei|Eine Datei mit diesem Namen existiert bereits:\n@/" + longest;
    QTest::newRow("delete question")
        << "onDeleteEntry" << longest << "Datei löschen|Datei wirklich löschen?\n@/" + longest;
}

// A name without spaces offers no place to wrap, so a long one can run past the edge of the
// message box. The fit is measured on the box while it is open, in addition to comparing the text.
void TestFileTreeOperations::longNamesAreShownWhole()
{
    QFETCH(QString, operation);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir temp;
    // Has to match the string of the same name in the data function, since two rows refer to this
    // file.
    const QString longest = QString(254, QLatin1Char('m')) + QLatin1Char('E');
    QVERIFY(writeFile(temp.filePath(longest)));
    message.replace(QLatin1Char('@'), temp.path());

    FileTreePanel panel;
    panel.setRootPath(temp.path());
    if (operation == QLatin1String("onDeleteEntry"))
        treeOf(panel)->setCurrentIndex(shownModel(panel)->index(temp.filePath(name)));
    // Collected here and checked after the call: a failing QVERIFY inside the callback would
    // return from it before the dialog is answered.
    QStringList unfit;
    ModalAnswerer answerer([&](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            const auto labels = box->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                // Picks the label that carries the message; the box can hold others, such as the
                // one for its icon.
                if (label->text() != box->text())
                    continue;
                // Wider than the label, a run that cannot be wrapped is cut off.
                if (label->minimumSizeHint().width() > label->width()
                    || label->heightForWidth(label->width()) > label->height()
                    || box->width() > box->screen()->availableGeometry().width())
                    unfit << box->text();
            }
        }
        // Comes last because the answer ends the dialog, and the sizes have to be taken before.
        answerWith(name)(widget);
    });
    QVERIFY(QMetaObject::invokeMethod(&panel, qPrintable(operation)));

    QCOMPARE(unwrapped(answerer.messages), QStringList {message});
    QCOMPARE(unfit, QStringList());
}

// Read as markup, "<b>da" would lose its tag and appear as "da", naming a file that does not
// exist.
void TestFileTreeOperations::markupInPathsIsShownAsText_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message"); // "@" stands for the project folder
    QTest::newRow("new file over a file")
        << "onNewFile"
        << "Neue Datei|Eine Datei mit diesem Namen existiert bereits:\n@/<b>da";
    QTest::newRow("new folder over a file")
        << "onNewFolder"
        << "Neuer Ordner|Ordner konnte nicht angelegt werden:\n@/<b>da";
    QTest::newRow("delete question") << "onDeleteEntry"
                                     << "Datei löschen|Datei wirklich löschen?\n@/<b>da";
}

// The project folder's name contains a tag and an entity, so the folder part of the path is tested
// along with the file name. As markup, "<i>kursiv&amp;" would be shown as "kursiv&".
void TestFileTreeOperations::markupInPathsIsShownAsText()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);
    QTemporaryDir temp;
    const QString project = temp.filePath(QStringLiteral("<i>kursiv&amp;"));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("<i>kursiv&amp;")));
    const QString file = project + QStringLiteral("/<b>da");
    QVERIFY(writeFile(file, "behalten\n"));
    message.replace(QLatin1Char('@'), project);

    FileTreePanel panel;
    panel.setRootPath(project);
    if (operation == QLatin1String("onDeleteEntry"))
        treeOf(panel)->setCurrentIndex(shownModel(panel)->index(file));
    QStringList shown;
    ModalAnswerer answerer([&](QWidget *widget) {
        // text() returns the characters as they were set, even when the box displays them as rich
        // text. The format is therefore passed on too, and what is compared is the rendered
        // result.
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            shown << box->windowTitle() + QLatin1Char('|')
                    + rendered(box->text(), box->textFormat());
        answerWith(QStringLiteral("<b>da"))(widget);
    });
    QVERIFY(QMetaObject::invokeMethod(&panel, qPrintable(operation)));

    QCOMPARE(shown, QStringList {message});
    // Holds for the three operations: the two creations are refused by the existing file, and the
    // deletion is not confirmed with Yes.
    QVERIFY(QFileInfo(file).isFile());
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the definition; without it the program does not link.
QUELLTOR_TEST_MAIN(TestFileTreeOperations)
#include "tst_filetreeoperations.moc"
