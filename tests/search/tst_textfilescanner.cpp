#include "search/textfilescanner.h"

#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>

using Match = FileSearchPanel::Match;

class TestTextFileScanner : public QObject
{
    Q_OBJECT

private slots:
    void stopsInsideAFileWhenCanceled_data();
    void stopsInsideAFileWhenCanceled();
};

void TestTextFileScanner::stopsInsideAFileWhenCanceled_data()
{
    QTest::addColumn<QString>("literalTerm"); // empty: every line is decoded and matched
    QTest::newRow("literal term") << "x";
    QTest::newRow("regular expression") << "";
}

void TestTextFileScanner::stopsInsideAFileWhenCanceled()
{
    QFETCH(QString, literalTerm);
    QTemporaryDir dir;
    const int lines = 16 * 1024;
    {
        QFile file(dir.filePath("big.c"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray(255, 'x') + '\n';
        for (int i = 0; i < lines; ++i)
            QCOMPARE(file.write(line), line.size());
    }

    TextFileScanner scanner(QRegularExpression("x"), literalTerm, true);
    QFile file(dir.filePath("big.c"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QList<Match> matches;
    int checks = 0;
    // Canceled once the first chunk has been read.
    const bool finished
        = scanner.scan(file, file.fileName(), matches, [&checks] { return ++checks > 1; });
    QVERIFY(!finished);
    QVERIFY(!matches.isEmpty());
    QVERIFY2(matches.size() < lines, qPrintable(QString::number(matches.size())));
    QCOMPARE(matches.first().line, 1);
    QCOMPARE(matches.last().line, int(matches.size()));
}

QUELLTOR_TEST_MAIN(TestTextFileScanner)
#include "tst_textfilescanner.moc"
