#include "filetree/fileiconprovider.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

// Entries are told apart by what they are and by the end of their name, whatever else the
// name holds, so that a folder of a million names needs a handful of lookups.
class TestFileIconProvider : public QObject
{
    Q_OBJECT

private slots:
    void typesFollowTheSuffix_data();
    void typesFollowTheSuffix();
    void foldersAndFilesDiffer();
};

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
    QCOMPARE(provider.icon(QFileInfo(temp.filePath(alike))).cacheKey(),
             provider.icon(QFileInfo(temp.filePath(name))).cacheKey());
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

QUELLTOR_TEST_MAIN(TestFileIconProvider)
#include "tst_fileiconprovider.moc"
