#include "filetree/fileiconprovider.h"
#include "filetree/projecttreemodel.h"

#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QPersistentModelIndex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTreeView>

#include <sys/stat.h>

namespace {

QStringList namesBelow(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

// Makes `entries` below `folder`: "name/" a folder, "name>target" a symbolic
// link, "name|" a FIFO, anything else an empty file.
bool makeEntries(const QString &folder, const QStringList &entries)
{
    QDir dir(folder);
    for (const QString &entry : entries) {
        bool made = false;
        if (entry.endsWith(QLatin1Char('/'))) {
            made = dir.mkpath(entry);
        } else if (entry.contains(QLatin1Char('>'))) {
            made = QFile::link(dir.filePath(entry.section(QLatin1Char('>'), 1)),
                               dir.filePath(entry.section(QLatin1Char('>'), 0, 0)));
        } else if (entry.endsWith(QLatin1Char('|'))) {
            made = ::mkfifo(QFile::encodeName(dir.filePath(entry.chopped(1))).constData(), 0600)
                == 0;
        } else {
            QFile file(dir.filePath(entry));
            made = file.open(QIODevice::WriteOnly);
        }
        if (!made)
            return false;
    }
    return true;
}

} // namespace

class TestProjectTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void listsLikeTheFileSystemModel_data();
    void listsLikeTheFileSystemModel();
    void foldersAreReadWhenAskedFor();
    void changesOnDiskAreFollowed_data();
    void changesOnDiskAreFollowed();
    void manyScatteredChangesKeepTheIndexes();
    void indexOfAnEntryNotReadYet_data();
    void indexOfAnEntryNotReadYet();
    void justCreatedFileIsListedOnce();
    void readingForAnOldRootNeverLands_data();
    void readingForAnOldRootNeverLands();
    void emptyRootShowsNothing();

private:
    FileIconProvider icons;
};

void TestProjectTreeModel::listsLikeTheFileSystemModel_data()
{
    QTest::addColumn<QString>("locale"); // the default locale, whose collation orders names
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("folders first") << "de_DE" << QStringList {"a.txt", "z/", "b/", "0"}
                                   << QStringList {"b", "z", "0", "a.txt"};
    QTest::newRow("numbers by their value")
        << "de_DE"
        << QStringList {"datei10.txt", "datei2.txt", "datei1.txt", "ordner12/", "ordner3/"}
        << QStringList {"ordner3", "ordner12", "datei1.txt", "datei2.txt", "datei10.txt"};
    QTest::newRow("case does not count")
        << "de_DE" << QStringList {"b.txt", "A.txt", "C.txt", "d/", "B/", "äpfel", "Zebra"}
        << QStringList {"B", "d", "A.txt", "äpfel", "b.txt", "C.txt", "Zebra"};
    // The C locale's collation knows no numbers, nor does the model that the tree showed
    // before.
    QTest::newRow("numbers, C locale")
        << "C" << QStringList {"datei10.txt", "datei2.txt", "datei1.txt"}
        << QStringList {"datei1.txt", "datei10.txt", "datei2.txt"};
    QTest::newRow("case, C locale") << "C" << QStringList {"b.txt", "A.txt", "C.txt", "d/", "B/"}
                                    << QStringList {"B", "d", "A.txt", "b.txt", "C.txt"};
    QTest::newRow("links count as what they lead to")
        << "de_DE"
        << QStringList {"ziel/", "a.txt", "b-ordner>ziel", "b-datei>a.txt", "kaputt>nirgends"}
        << QStringList {"b-ordner", "ziel", "a.txt", "b-datei"};
    QTest::newRow("hidden and special entries left out")
        << "de_DE"
        << QStringList {".git/", ".versteckt", "rohr|", "rohr-verweis>rohr", "sichtbar.txt"}
        << QStringList {"sichtbar.txt"};
}

void TestProjectTreeModel::listsLikeTheFileSystemModel()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(), entries));
    const QLocale previousLocale;
    QLocale::setDefault(QLocale(locale));
    const auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(previousLocale); });

    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(temp.path());
    QVERIFY(loaded.wait());
    QCOMPARE(loaded.at(0).at(0).toString(), temp.path());
    QCOMPARE(namesBelow(model, root), listed);

    // The tree showed a QFileSystemModel before; it must list the same.
    QFileSystemModel reference;
    reference.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    const QModelIndex referenceRoot = reference.setRootPath(temp.path());
    reference.sort(0, Qt::AscendingOrder);
    QTRY_COMPARE(namesBelow(reference, referenceRoot), listed);
}

void TestProjectTreeModel::foldersAreReadWhenAskedFor()
{
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(), {"sub/inner.txt/", "sub/b.txt", "leer/", "a.txt"}));
    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(temp.path());
    QVERIFY(loaded.wait());
    const QModelIndex empty = model.index(0, 0, root);
    const QModelIndex sub = model.index(1, 0, root);
    QCOMPARE(sub.data().toString(), QStringLiteral("sub"));
    QCOMPARE(empty.data().toString(), QStringLiteral("leer"));
    const QModelIndex file = model.index(2, 0, root);
    QVERIFY(!model.hasChildren(file));
    QVERIFY(!model.canFetchMore(file));

    for (const QModelIndex &folder : {sub, empty}) {
        QVERIFY(model.hasChildren(folder));
        QCOMPARE(model.rowCount(folder), 0);
        QVERIFY(model.canFetchMore(folder));
    }
    model.fetchMore(sub);
    QVERIFY(!model.canFetchMore(sub));
    QTRY_COMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(1).at(0).toString(), temp.filePath(QStringLiteral("sub")));
    QCOMPARE(namesBelow(model, sub), (QStringList {"inner.txt", "b.txt"}));
    QCOMPARE(model.filePath(model.index(1, 0, sub)), temp.filePath(QStringLiteral("sub/b.txt")));
    QCOMPARE(model.parent(model.index(1, 0, sub)), sub);

    model.fetchMore(empty);
    QTRY_COMPARE(loaded.size(), 3);
    QVERIFY(!model.hasChildren(empty));
    QVERIFY(!model.canFetchMore(empty));
}

void TestProjectTreeModel::changesOnDiskAreFollowed_data()
{
    QTest::addColumn<QString>("folder"); // the folder changed, relative to the root
    QTest::addColumn<QString>("change"); // "+name", "+name/", "-name" or "old=new"
    QTest::addColumn<QStringList>("listed"); // in the changed folder afterwards
    QTest::newRow("file created before the current one")
        << ""
        << "+a.txt" << QStringList {"sub", "a.txt", "b.txt", "m.txt", "z.txt"};
    QTest::newRow("folder created")
        << ""
        << "+neu/" << QStringList {"neu", "sub", "b.txt", "m.txt", "z.txt"};
    QTest::newRow("file removed before the current one")
        << ""
        << "-b.txt" << QStringList {"sub", "m.txt", "z.txt"};
    QTest::newRow("folder removed") << ""
                                    << "-sub" << QStringList {"b.txt", "m.txt", "z.txt"};
    QTest::newRow("file renamed past the current one")
        << ""
        << "b.txt=y.txt" << QStringList {"sub", "m.txt", "y.txt", "z.txt"};
    QTest::newRow("file created in a sub-folder read")
        << "sub"
        << "+a.txt" << QStringList {"a.txt", "c.txt"};
    QTest::newRow("file removed in a sub-folder read") << "sub"
                                                       << "-c.txt" << QStringList {};
}

void TestProjectTreeModel::changesOnDiskAreFollowed()
{
    QFETCH(QString, folder);
    QFETCH(QString, change);
    QFETCH(QStringList, listed);
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(), {"sub/", "sub/c.txt", "b.txt", "m.txt", "z.txt"}));
    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(temp.path());
    QVERIFY(loaded.wait());
    const QPersistentModelIndex current = model.index(temp.filePath(QStringLiteral("m.txt")));
    const QPersistentModelIndex sub = model.index(temp.filePath(QStringLiteral("sub")));
    model.fetchMore(sub);
    QTRY_COMPARE(namesBelow(model, sub), QStringList {QStringLiteral("c.txt")});
    const QModelIndex changed = folder.isEmpty() ? root : QModelIndex(sub);

    QDir dir(QDir(temp.path()).filePath(folder));
    if (change.startsWith(QLatin1Char('+'))) {
        QVERIFY(makeEntries(dir.path(), {change.mid(1)}));
    } else if (change.startsWith(QLatin1Char('-'))) {
        const QString path = dir.filePath(change.mid(1));
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    } else {
        QVERIFY(dir.rename(change.section(QLatin1Char('='), 0, 0),
                           change.section(QLatin1Char('='), 1)));
    }
    QTRY_COMPARE(namesBelow(model, changed), listed);

    // The row that was current before is the same entry still, wherever it went.
    QVERIFY(current.isValid());
    QCOMPARE(current.data().toString(), QStringLiteral("m.txt"));
    QCOMPARE(current.row(), int(namesBelow(model, root).indexOf(QStringLiteral("m.txt"))));
    QCOMPARE(model.filePath(current), temp.filePath(QStringLiteral("m.txt")));
    QCOMPARE(sub.isValid(), change != QLatin1String("-sub"));
}

// Every second file of a folder removed, a sub-folder with it and new files made, all before
// the folder is read again: the rows change at once, as a new layout, and every index kept
// still names its entry or, for what went, nothing; a view showing the folder follows.
void TestProjectTreeModel::manyScatteredChangesKeepTheIndexes()
{
    QTemporaryDir temp;
    QStringList entries {"keep/", "keep/k.txt", "weg/", "weg/w.txt"};
    for (int number = 0; number < 120; ++number)
        entries << QStringLiteral("f%1").arg(number, 3, 10, QLatin1Char('0'));
    QVERIFY(makeEntries(temp.path(), entries));
    ProjectTreeModel model(&icons);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    const QModelIndex root = model.setRootPath(temp.path());
    view.expand(root);
    QTRY_COMPARE(model.rowCount(root), 122);
    const auto at = [&](const QString &path) {
        return QPersistentModelIndex(model.index(temp.filePath(path)));
    };
    const QPersistentModelIndex keep = at(QStringLiteral("keep"));
    const QPersistentModelIndex gone = at(QStringLiteral("weg"));
    for (const QPersistentModelIndex &folder : {keep, gone}) {
        view.expand(folder);
        QTRY_COMPARE(model.rowCount(folder), 1);
    }
    const QPersistentModelIndex inKeep = at(QStringLiteral("keep/k.txt"));
    const QPersistentModelIndex inGone = at(QStringLiteral("weg/w.txt"));
    const QPersistentModelIndex kept = at(QStringLiteral("f001"));
    const QPersistentModelIndex removed = at(QStringLiteral("f000"));
    view.setCurrentIndex(kept);

    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // New files land first among the files and in the middle.
    QStringList listed {"keep", "a-neu"};
    for (int number = 0; number < 120; ++number) {
        const QString name = QStringLiteral("f%1").arg(number, 3, 10, QLatin1Char('0'));
        if (number % 2 == 0)
            QVERIFY(QFile::remove(temp.filePath(name)));
        else
            listed << name;
        if (number == 50)
            listed << QStringLiteral("f050a");
    }
    QVERIFY(QDir(temp.filePath(QStringLiteral("weg"))).removeRecursively());
    QVERIFY(makeEntries(temp.path(), {"a-neu", "f050a"}));
    QTRY_COMPARE(namesBelow(model, root), listed);
    QCOMPARE(layouts.size(), 1);
    for (const QList<QVariant> &removal : removals)
        QVERIFY(removal.at(0).value<QModelIndex>() != root);

    QCOMPARE(kept.data().toString(), QStringLiteral("f001"));
    QCOMPARE(kept.row(), 2);
    QCOMPARE(keep.row(), 0);
    QCOMPARE(inKeep.parent(), QModelIndex(keep));
    QCOMPARE(model.filePath(inKeep), temp.filePath(QStringLiteral("keep/k.txt")));
    QVERIFY(!removed.isValid());
    QVERIFY(!gone.isValid());
    QVERIFY(!inGone.isValid());
    QCOMPARE(view.currentIndex(), QModelIndex(kept));
    QVERIFY(view.isExpanded(keep));
    view.viewport()->repaint();
    QCOMPARE(view.indexAt(view.visualRect(kept).center()), QModelIndex(kept));
}

void TestProjectTreeModel::indexOfAnEntryNotReadYet_data()
{
    QTest::addColumn<QString>("path"); // relative to the root; "@" stands for the root
    QTest::addColumn<bool>("valid");
    QTest::newRow("file") << "a.txt" << true;
    QTest::newRow("file in a sub-folder") << "sub/b.txt" << true;
    QTest::newRow("the root") << "" << true;
    QTest::newRow("hidden file") << ".versteckt" << false;
    QTest::newRow("FIFO") << "rohr" << false;
    QTest::newRow("missing file") << "weg.txt" << false;
    QTest::newRow("below a file") << "a.txt/x" << false;
    QTest::newRow("outside the root") << "../draussen.txt" << false;
}

void TestProjectTreeModel::indexOfAnEntryNotReadYet()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(),
                        {"projekt/sub/", "projekt/sub/b.txt", "projekt/sub/a.txt", "projekt/a.txt",
                         "projekt/.versteckt", "projekt/rohr|", "draussen.txt"}));
    const QString rootPath = temp.filePath(QStringLiteral("projekt"));
    const QString wanted = QDir::cleanPath(rootPath + QLatin1Char('/') + path);

    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    model.setRootPath(rootPath);
    // Asked for at once, before any folder has been read.
    const QPersistentModelIndex index = model.index(wanted);
    QCOMPARE(index.isValid(), valid);
    if (!valid)
        return;
    QCOMPARE(model.filePath(index), wanted);
    QCOMPARE(index.data().toString(), QFileInfo(wanted).fileName());

    // Reading the folders later finds the entry in its place and lists it once.
    QVERIFY(loaded.wait());
    const QModelIndex root = model.index(rootPath);
    QCOMPARE(namesBelow(model, root), (QStringList {"sub", "a.txt"}));
    const QModelIndex sub = model.index(0, 0, root);
    model.fetchMore(sub);
    QTRY_COMPARE(namesBelow(model, sub), (QStringList {"a.txt", "b.txt"}));
    QVERIFY(index.isValid());
    QCOMPARE(model.filePath(index), wanted);
}

void TestProjectTreeModel::justCreatedFileIsListedOnce()
{
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(), {"a.txt", "c.txt", "ordner/"}));
    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(temp.path());
    QVERIFY(loaded.wait());

    const QString path = temp.filePath(QStringLiteral("b.txt"));
    QVERIFY(makeEntries(temp.path(), {"b.txt"}));
    const QPersistentModelIndex created = model.index(path);
    QVERIFY(created.isValid());
    QCOMPARE(created.row(), 2);
    QCOMPARE(namesBelow(model, root), (QStringList {"ordner", "a.txt", "b.txt", "c.txt"}));

    // The folder's change on disk is read again; the file stays the one row it was.
    QVERIFY(loaded.wait());
    QCOMPARE(namesBelow(model, root), (QStringList {"ordner", "a.txt", "b.txt", "c.txt"}));
    QCOMPARE(created.row(), 2);
    QCOMPARE(model.filePath(created), path);
}

void TestProjectTreeModel::readingForAnOldRootNeverLands_data()
{
    QTest::addColumn<bool>("subFolder"); // the reading held is one of the old root's sub-folders
    QTest::newRow("old root") << false;
    QTest::newRow("sub-folder of the old root") << true;
}

// One worker, held until both roots have been asked for: the old root's reading is done and
// delivered first, so by the time the new root is listed it has had its chance to land.
void TestProjectTreeModel::readingForAnOldRootNeverLands()
{
    QFETCH(bool, subFolder);
    QTemporaryDir temp;
    QVERIFY(makeEntries(
        temp.path(), {"alt/sub/", "alt/sub/alt-innen.txt", "alt/alt.txt", "neu/", "neu/neu.txt"}));
    const QString oldRoot = temp.filePath(QStringLiteral("alt"));
    const QString newRoot = temp.filePath(QStringLiteral("neu"));
    QThreadPool workers;
    workers.setMaxThreadCount(1);
    QSemaphore gate;
    ProjectTreeModel model(&icons, nullptr, &workers);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);

    if (subFolder) {
        const QModelIndex root = model.setRootPath(oldRoot);
        QVERIFY(loaded.wait());
        QCOMPARE(namesBelow(model, root), (QStringList {"sub", "alt.txt"}));
        workers.start([&gate] { gate.acquire(); });
        model.fetchMore(model.index(0, 0, root));
    } else {
        workers.start([&gate] { gate.acquire(); });
        model.setRootPath(oldRoot);
    }
    loaded.clear();
    const QModelIndex root = model.setRootPath(newRoot);
    gate.release();

    QVERIFY(loaded.wait());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), newRoot);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(namesBelow(model, root), QStringList {QStringLiteral("neu.txt")});
}

void TestProjectTreeModel::emptyRootShowsNothing()
{
    QTemporaryDir temp;
    QVERIFY(makeEntries(temp.path(), {"a.txt"}));
    ProjectTreeModel model(&icons);
    QSignalSpy loaded(&model, &ProjectTreeModel::directoryLoaded);
    model.setRootPath(temp.path());
    QVERIFY(loaded.wait());
    QCOMPARE(model.rowCount(), 1);

    QVERIFY(!model.setRootPath(QString()).isValid());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rootPath(), QString());
    QVERIFY(!model.index(temp.filePath(QStringLiteral("a.txt"))).isValid());
}

QUELLTOR_TEST_MAIN(TestProjectTreeModel)
#include "tst_projecttreemodel.moc"
