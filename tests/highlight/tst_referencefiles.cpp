/*
 * Colours each input file, writes the result as a text dump and compares it with the stored dump
 * of the same name. A mismatch leaves the new dump in a separate folder and fails with a short
 * diff. A second check works from the other side: it lists the highlighter headers in the source
 * folder and requires that each one's class is chosen for some input.
 */
#include "referencedump.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

// Real-size inputs against their reviewed dumps: a change to a rule shows as a
// difference here, and scripts/update-highlight-references writes the new dumps
// for review.
class TestReferenceFiles : public QObject
{
    Q_OBJECT

private slots:
    void dumpMatchesReference_data();
    void dumpMatchesReference();
    void everyHighlighterHasAReferenceInput();

private:
    static QStringList inputs();
    static QString unifiedDiff(const QString &expected, const QString &produced,
                               const QString &expectedName, const QString &producedName);
};

// Takes only files directly in the folder, sorted by name so that the rows keep a stable order.
QStringList TestReferenceFiles::inputs()
{
    const QDir inputDir(QStringLiteral(QUELLTOR_REFERENCE_DIR "/input"));
    QStringList paths;
    for (const QString &name : inputDir.entryList(QDir::Files, QDir::Name))
        paths << inputDir.filePath(name);
    return paths;
}

// The lines from the first to the last that differ, with three lines of context around them,
// as one hunk of a unified diff; long hunks are cut.
QString TestReferenceFiles::unifiedDiff(const QString &expected, const QString &produced,
                                        const QString &expectedName, const QString &producedName)
{
    const QStringList a = expected.split(QLatin1Char('\n'));
    const QStringList b = produced.split(QLatin1Char('\n'));
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a.at(prefix) == b.at(prefix))
        ++prefix;
    // The suffix may use only lines the prefix has left. With "a, a" against "a" the prefix is 1
    // and nothing remains for the suffix, so one removed line is shown; without the bound the same
    // line would count twice.
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
           && a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix))
        ++suffix;
    const qsizetype context = 3;
    const qsizetype first = qMax<qsizetype>(0, prefix - context);
    const qsizetype trailing = qMin(suffix, context);
    const qsizetype endA = a.size() - suffix + trailing;
    const qsizetype endB = b.size() - suffix + trailing;

    QStringList hunk;
    for (qsizetype i = first; i < prefix; ++i)
        hunk << QLatin1Char(' ') + a.at(i);
    for (qsizetype i = prefix; i < a.size() - suffix; ++i)
        hunk << QLatin1Char('-') + a.at(i);
    for (qsizetype i = prefix; i < b.size() - suffix; ++i)
        hunk << QLatin1Char('+') + b.at(i);
    // The trailing context is equal in both texts, so taking it from the expected one is enough.
    for (qsizetype i = a.size() - suffix; i < endA; ++i)
        hunk << QLatin1Char(' ') + a.at(i);
    const qsizetype shown = 120;
    if (hunk.size() > shown) {
        // The number cut must be taken before the list is shortened: 150 lines give 120 and a note
        // of 30 more. The header still counts the full hunk.
        const qsizetype cut = hunk.size() - shown;
        hunk = hunk.mid(0, shown);
        hunk << QStringLiteral("... %1 more lines of the hunk").arg(cut);
    }
    // The hunk is filled in last, since dump lines may hold text such as `%3` that a later arg()
    // would replace.
    return QStringLiteral("--- %1\n+++ %2\n@@ -%3,%4 +%5,%6 @@\n%7")
        .arg(expectedName, producedName)
        .arg(first + 1)
        .arg(endA - first)
        .arg(first + 1)
        .arg(endB - first)
        .arg(hunk.join(QLatin1Char('\n')));
}

void TestReferenceFiles::dumpMatchesReference_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QStringList paths = inputs();
    // A wrong or empty folder would give no rows to compare, so it is reported here by its path.
    QVERIFY2(!paths.isEmpty(), QUELLTOR_REFERENCE_DIR "/input");
    for (const QString &path : paths) {
        // The dump keeps the input's full name, so `page.html` is compared with `page.html.dump`,
        // and inputs that differ only in their extension stay apart.
        const QString name = QFileInfo(path).fileName();
        QTest::newRow(qPrintable(name))
            << path << QStringLiteral(QUELLTOR_REFERENCE_DIR "/expected/%1.dump").arg(name);
    }
}

void TestReferenceFiles::dumpMatchesReference()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QFile file(expected);
    // Opened without text mode, so line ends are compared as they are stored.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(expected + " is missing"));
    const QString wanted = QString::fromUtf8(file.readAll());
    const QString produced = referenceDump(input);
    QVERIFY2(!produced.isEmpty(), qPrintable(input + " gets no highlighter"));

    // A dump that differs is kept in the build folder, to be looked at or compared whole.
    const QDir producedDir(QStringLiteral(QUELLTOR_PRODUCED_DIR));
    const QString producedPath = producedDir.filePath(QFileInfo(expected).fileName());
    // Success also removes what an earlier failing run left, so that no outdated dump remains
    // beside a passing input.
    if (produced == wanted) {
        QFile::remove(producedPath);
        return;
    }
    // Creates the folder itself along with any missing parents; a QDir may name a folder that does
    // not exist.
    QVERIFY(producedDir.mkpath(QStringLiteral(".")));
    QFile out(producedPath);
    QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(producedPath));
    const QByteArray bytes = produced.toUtf8();
    QCOMPARE(out.write(bytes), bytes.size());
    // Closing writes out buffered bytes before the failure message points to the file.
    out.close();
    QFAIL(qPrintable(QStringLiteral("The colours of %1 differ from the reference; if the change "
                                    "is meant, scripts/update-highlight-references writes the "
                                    "new reference.\n%2")
                         .arg(input, unifiedDiff(wanted, produced, expected, producedPath))));
}

// Each language's highlighter (src/highlight/<language>highlighter.h) colours at least one of
// the reference inputs.
void TestReferenceFiles::everyHighlighterHasAReferenceInput()
{
    QStringList covered;
    for (const QString &path : inputs()) {
        QTextDocument document;
        const std::unique_ptr<SyntaxHighlighter> highlighter(
            HighlighterFactory::createForFile(path, &document));
        // The class name in lower case must equal the header's base name, as PhpHighlighter and
        // phphighlighter.h do. A highlighter without Q_OBJECT would report its base class here and
        // count as not covered.
        if (highlighter)
            covered << QString::fromLatin1(highlighter->metaObject()->className()).toLower();
    }
    QStringList languages;
    QDirIterator headers(QStringLiteral(QUELLTOR_HIGHLIGHT_SOURCE_DIR),
                         {QStringLiteral("*highlighter.h")}, QDir::Files);
    while (headers.hasNext()) {
        const QString name = QFileInfo(headers.next()).completeBaseName();
        if (name != QStringLiteral("syntaxhighlighter"))
            languages << name;
    }
    // With a wrong source folder the list would be empty and the loop below would pass without
    // checking anything.
    QVERIFY2(languages.size() >= 4, QUELLTOR_HIGHLIGHT_SOURCE_DIR);
    for (const QString &language : std::as_const(languages))
        QVERIFY2(covered.contains(language),
                 qPrintable(language + " has no input in " QUELLTOR_REFERENCE_DIR "/input"));
}

QUELLTOR_TEST_MAIN(TestReferenceFiles)
#include "tst_referencefiles.moc"
