#include "filetree/fileiconprovider.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>

namespace {

// The colour an icon of the tests' theme is filled with; 0 for a null icon.
QRgb colourOf(const QIcon &icon)
{
    return icon.isNull() ? 0 : icon.pixmap(16, 16).toImage().pixel(8, 8);
}

} // namespace

// Entries are told apart by what they are and by the end of their name, whatever else the
// name holds, so that a folder of a million names needs a handful of lookups.
class TestFileIconProvider : public QObject
{
    Q_OBJECT

    // Without an icon theme every icon is null and all icons look alike; the tests bring a
    // theme of their own with one colour for each icon.
    QTemporaryDir themes;

private slots:
    void initTestCase();
    void typesFollowTheSuffix_data();
    void typesFollowTheSuffix();
    void foldersAndFilesDiffer();
    void entriesKnownToTheTreeNeedNoLookup_data();
    void entriesKnownToTheTreeNeedNoLookup();
};

void TestFileIconProvider::initTestCase()
{
    QVERIFY(themes.isValid());
    const QDir theme(themes.filePath(QStringLiteral("probe")));
    QVERIFY(theme.mkpath(QStringLiteral("16x16")));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=probe\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
    index.close();
    const QList<QPair<QString, QRgb>> icons = {{QStringLiteral("folder"), 0xff0000ff},
                                               {QStringLiteral("text-x-generic"), 0xff00ff00},
                                               {QStringLiteral("text-x-c++src"), 0xffff0000},
                                               {QStringLiteral("text-css"), 0xffffff00}};
    for (const auto &[name, colour] : icons) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(theme.filePath(QStringLiteral("16x16/") + name + ".png")));
    }
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("probe"));
    QCOMPARE(colourOf(QIcon::fromTheme(QStringLiteral("text-x-c++src"))), QRgb(0xffff0000));
}

void TestFileIconProvider::typesFollowTheSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("alike"); // a file that gets the same type
    QTest::addColumn<QString>("mimeName"); // the type both get
    QTest::newRow("C++ source") << "main.cpp"
                                << "other.CPP"
                                << "x.cpp";
    QTest::newRow("style sheet") << "site.min.css"
                                 << "b.css"
                                 << "x.css";
    QTest::newRow("no suffix") << "datei123"
                               << "Makefile"
                               << "x";
}

void TestFileIconProvider::typesFollowTheSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, alike);
    QFETCH(QString, mimeName);
    QTemporaryDir temp;
    for (const QString &file : {name, alike}) {
        QFile created(temp.filePath(file));
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    const FileIconProvider provider;
    const QString type = provider.type(QFileInfo(temp.filePath(name)));
    QCOMPARE(type,
             QMimeDatabase().mimeTypeForFile(mimeName, QMimeDatabase::MatchExtension).comment());
    QCOMPARE(provider.type(QFileInfo(temp.filePath(alike))), type);
    QCOMPARE(colourOf(provider.icon(QFileInfo(temp.filePath(alike)))),
             colourOf(provider.icon(QFileInfo(temp.filePath(name)))));
}

void TestFileIconProvider::foldersAndFilesDiffer()
{
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("ordner.cpp")));
    QFile file(temp.filePath(QStringLiteral("datei.cpp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const FileIconProvider provider;
    const QAbstractFileIconProvider plain;
    const QFileInfo folder(temp.filePath(QStringLiteral("ordner.cpp")));
    QCOMPARE(provider.type(folder), plain.type(folder));
    QVERIFY(provider.type(folder) != provider.type(QFileInfo(file.fileName())));
}

// The tree knows whether an entry is a folder; the icon it gets by the name alone is the one
// the entry on disk gets, and a name that is on disk no longer still gets it.
void TestFileIconProvider::entriesKnownToTheTreeNeedNoLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("C++ source") << "main.cpp" << false << QRgb(0xffff0000);
    QTest::newRow("upper-case suffix") << "Main.CSS" << false << QRgb(0xffffff00);
    QTest::newRow("no suffix") << "Makefile" << false << QRgb(0xff00ff00);
    QTest::newRow("folder with a suffix") << "ordner.cpp" << true << QRgb(0xff0000ff);
}

void TestFileIconProvider::entriesKnownToTheTreeNeedNoLookup()
{
    QFETCH(QString, name);
    QFETCH(bool, isDir);
    QFETCH(QRgb, colour);
    QTemporaryDir temp;
    const auto make = [&](const QString &entry) {
        if (isDir)
            return QDir(temp.path()).mkdir(entry);
        QFile created(temp.filePath(entry));
        return created.open(QIODevice::WriteOnly);
    };
    const QString suffix = QFileInfo(name).suffix();
    const QString alike
        = suffix.isEmpty() ? QStringLiteral("anders") : QStringLiteral("anders.") + suffix;
    QVERIFY(make(name));

    const FileIconProvider provider;
    QCOMPARE(colourOf(provider.icon(QFileInfo(temp.filePath(name)))), colour);
    QCOMPARE(colourOf(provider.entryIcon(name, isDir)), colour);

    // Gone from the disk, as an entry the tree still shows until its folder is read again.
    QVERIFY(isDir ? QDir(temp.filePath(name)).removeRecursively()
                  : QFile::remove(temp.filePath(name)));
    QVERIFY(make(alike));
    const FileIconProvider fresh;
    QCOMPARE(colourOf(fresh.entryIcon(name, isDir)), colour);
    QCOMPARE(colourOf(fresh.icon(QFileInfo(temp.filePath(alike)))), colour);
}

QUELLTOR_TEST_MAIN(TestFileIconProvider)
#include "tst_fileiconprovider.moc"
