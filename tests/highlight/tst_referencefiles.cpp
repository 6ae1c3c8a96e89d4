/*
 * Compares the highlighting dump of each input file in the reference directory with the stored
 * dump of the same name, line by line. The file names become the data rows, so a new input is
 * picked up without a change here but needs its dump beside it.
 */
#include "referencedump.h"

#include "testsupport.h"

#include <QDir>

// Real-size inputs against their reviewed dumps: a change to a rule shows as a
// difference here, and scripts/update-highlight-references writes the new dumps
// for review.
class TestReferenceFiles : public QObject
{
    Q_OBJECT

private slots:
    void dumpMatchesReference_data();
    void dumpMatchesReference();
};

void TestReferenceFiles::dumpMatchesReference_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QDir references(QStringLiteral(QUELLTOR_REFERENCE_DIR));
    const QDir inputDir(references.filePath(QStringLiteral("input")));
    const QStringList names = inputDir.entryList(QDir::Files, QDir::Name);
    // Keeps a wrong or nearly empty directory from passing as a test with few rows.
    QVERIFY(names.size() >= 5);
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name))
            << inputDir.filePath(name)
            << references.filePath(QStringLiteral("expected/%1.dump").arg(name));
    }
}

void TestReferenceFiles::dumpMatchesReference()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QFile file(expected);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(expected + " is missing"));
    const QStringList wanted = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList actual = referenceDump(input).split(QLatin1Char('\n'));
    // value() gives an empty string past the end, so a shorter dump fails at the first surplus
    // line that has text.
    for (int i = 0; i < qMax(wanted.size(), actual.size()); ++i)
        QCOMPARE(actual.value(i), wanted.value(i));
}

QUELLTOR_TEST_MAIN(TestReferenceFiles)
#include "tst_referencefiles.moc"
