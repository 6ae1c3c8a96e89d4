#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"
#include "highlight/ruleplan.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<SyntaxHighlighter *(QTextDocument *)>;

template<typename Highlighter>
QPair<Factory, Factory> plannedAndReference()
{
    return {[](QTextDocument *document) { return new Highlighter(document); },
            [](QTextDocument *document) {
                return new ReferencePassHighlighter<Highlighter>(document);
            }};
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

// The files below `folders` whose names match `filters`, read in name order and
// joined until about `maxLines` lines are collected.
QString collectFiles(const QStringList &folders, const QStringList &filters, int maxLines)
{
    QStringList paths;
    for (const QString &folder : folders) {
        QDirIterator it(folder, filters, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    paths.sort();
    QString text;
    int lines = 0;
    for (const QString &path : std::as_const(paths)) {
        if (lines >= maxLines)
            break;
        const QString content = readText(path);
        lines += content.count(QLatin1Char('\n'));
        text += content;
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    }
    return text;
}

// A PHP page with the constructs that carry state between lines: regions over
// several lines, block comments inside them, strings and comments holding tags.
QString phpSample()
{
    const QStringList pieces = {
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral(
            "<html lang=\"de\"><head><title>&Uuml;bersicht &#169; &#x41;</title></head>"),
        QStringLiteral("<?php"),
        QStringLiteral("declare(strict_types=1);"),
        QStringLiteral("namespace App\\Views; use App\\Model\\User;"),
        QStringLiteral("/* A block comment that opens here"),
        QStringLiteral(""),
        QStringLiteral("   and closes here */ $count = count($items) + 3.5;"),
        QStringLiteral("function render(array $rows, ?string $title = null): string {"),
        QStringLiteral("    foreach ($rows as $key => $value) { echo \"<td>$value</td>\"; }"),
        QStringLiteral(
            "    return sprintf('%s: %d', htmlspecialchars($title), strlen($title)); // done"),
        QStringLiteral("} # end of render ?>"),
        QStringLiteral(
            "<ul class=\"list\"><?php foreach ($users as $u): ?><li><?= $u->name ?></li>"),
        QStringLiteral("<?php endforeach; ?></ul>"),
        QStringLiteral("<p>Text with \"quotes\" and x=1 <?php echo 'a?>b'; ?> after</p>"),
        QStringLiteral("<?php $a = array_map(fn($x) => $x * 2, [1, 2, 3]); /* short */ $b = 0x1F;"),
        QStringLiteral("if (isset($a) && !empty($b) || is_null($c)) { unset($a); } ?>"),
        QStringLiteral("<!-- an HTML comment <?php echo 1; ?> that is not closed"),
        QStringLiteral("<script>var s = '<?= json_encode($data) ?>';</script>"),
        QStringLiteral(
            "<?PHP class Foo extends Bar implements Baz { public static function x() {}"),
        QStringLiteral("  /* open"),
        QStringLiteral("  still open ?> and the region ends inside the comment"),
        QStringLiteral("<? echo TRUE, FALSE, NULL, true; ?><?xml version=\"1.0\"?>"),
        QStringLiteral("<div data-x='1' style=\"color: red\"><?php /* a */ ?><?php /* b"),
        QStringLiteral("*/ ?> <b>bold</b> <?php // comment with ?> inside"),
        QStringLiteral("$x = <<<EOT"),
        QStringLiteral("heredoc text with $var and {$obj->prop}"),
        QStringLiteral("EOT;"),
        QStringLiteral("<?php print_r($_SERVER['REQUEST_URI']); ?>\t<i>&amp;</i>"),
    };
    QString text;
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < pieces.size(); ++j)
            text += pieces.at((j * 7 + i * 3) % pieces.size()) + QLatin1Char('\n');
        text += pieces.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return text;
}

int colouredBlocks(const QTextDocument &document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            ++count;
    }
    return count;
}

} // namespace

class TestRulePlan : public QObject
{
    Q_OBJECT

private slots:
    void requiredCharacters_data();
    void requiredCharacters();
    void plannedMatchingAgreesWithReferencePass_data();
    void plannedMatchingAgreesWithReferencePass();
};

void TestRulePlan::requiredCharacters_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("literal");

    QTest::newRow("line comment") << "//[^\n]*" << false << "/"
                                  << "//";
    QTest::newRow("directive") << "^\\s*#\\s*\\w+" << false << "#"
                               << "";
    QTest::newRow("two kinds of string")
        << "\"(?:[^\"\\\\]|\\\\.)*\"|\'(?:[^\'\\\\]|\\\\.)*\'" << false << "\"\'"
        << "";
    QTest::newRow("number") << "\\b\\d+\\.?\\d*\\b" << false << "0123456789"
                            << "";
    QTest::newRow("comment group") << "(//|#)[^\\n]*" << false << "#/"
                                   << "";
    QTest::newRow("lookahead needs its characters")
        << "[.#]?[\\w-]+\\s*(?=\\s*[,{])" << false << ",{"
        << "";
    QTest::newRow("literal word") << "!important" << false << "!"
                                  << "!important";
    QTest::newRow("closing delimiter") << "\\*/" << false << "*"
                                       << "*/";
    QTest::newRow("HTML comment") << "<!--" << false << "<"
                                  << "<!--";
    QTest::newRow("case-insensitive letters are not used") << "<!DOCTYPE[^>]*>" << true << "<"
                                                           << "<!";
    QTest::newRow("only letters, case-insensitive") << "abc" << true << ""
                                                    << "";
    QTest::newRow("word characters, case-insensitive") << "\\w=" << true << "="
                                                       << "";
    QTest::newRow("digits, case-insensitive") << "x\\d" << true << "0123456789"
                                              << "";
    QTest::newRow("optional first character") << "a?b" << false << "b"
                                              << "";
    QTest::newRow("repeated character ends the literal") << "ab+c" << false << "a"
                                                         << "ab";
    QTest::newRow("star") << "a*" << false << ""
                          << "";
    QTest::newRow("counted from zero") << "a{0,2}b" << false << "b"
                                       << "";
    QTest::newRow("counted from two") << "x{2}" << false << "x"
                                      << "";
    QTest::newRow("negative lookahead") << "(?!a)b" << false << "b"
                                        << "";
    QTest::newRow("inline option") << "(?i)abc" << false << ""
                                   << "";
    QTest::newRow("hexadecimal escape") << "\\x41" << false << ""
                                        << "";
    QTest::newRow("negated class") << "[^a]" << false << ""
                                   << "";
    QTest::newRow("non-ASCII literal") << "ä" << false << ""
                                       << "";
    QTest::newRow("empty alternative") << "a|" << false << ""
                                       << "";
    QTest::newRow("alternatives") << "ab|cd" << false << "ac"
                                  << "";
    QTest::newRow("range") << "[a-c]" << false << "abc"
                           << "";
    QTest::newRow("escaped dot") << "\\." << false << "."
                                 << "";
    QTest::newRow("empty pattern") << "" << false << ""
                                   << "";
    QTest::newRow("invalid pattern") << "(a" << false << ""
                                     << "";
    QTest::newRow("backreference") << "(a)\\1" << false << ""
                                   << "";
    QTest::newRow("hyphen at the end of a class") << "[\\w:-]+=" << false << "="
                                                  << "";
    QTest::newRow("opening tag") << "<\\?(?:php|=)?\\s?" << true << "<"
                                 << "";
}

void TestRulePlan::requiredCharacters()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, characters);
    QFETCH(QString, literal);

    const QRegularExpression expression(pattern,
                                        caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                        : QRegularExpression::NoPatternOption);
    QCOMPARE(RulePlan::requiredCharacters(expression), characters);
    const RulePlan::Needs needs = RulePlan::needsOf(expression);
    QCOMPARE(needs.literal, literal);

    // Whatever the answer, no text that lacks what is needed may match: random
    // texts of the pattern's own characters, once as they come and once without
    // the required characters.
    const QString alphabet = pattern + QStringLiteral("aAbBxX01 _-:;,{}#/\"'\\<>!.*");
    QString withoutRequired = alphabet;
    for (QChar c : characters)
        withoutRequired.remove(c);
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        const QString &letters = i % 2 ? alphabet : withoutRequired;
        QString text;
        const int length = random.bounded(16);
        for (int j = 0; j < length && !letters.isEmpty(); ++j)
            text += letters.at(random.bounded(letters.size()));
        if (expression.match(text).hasMatch())
            QVERIFY2(RulePlan::mayMatch(text, needs), qPrintable(text));
    }
}

void TestRulePlan::plannedMatchingAgreesWithReferencePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Factory>("planned");
    QTest::addColumn<Factory>("reference");

    const QString qtHeaders = QStringLiteral("/usr/include/x86_64-linux-gnu/qt6");
    const QStringList docs = {QStringLiteral("/usr/share/doc")};
    const auto cpp = plannedAndReference<CppHighlighter>();
    const auto css = plannedAndReference<CssHighlighter>();
    const auto html = plannedAndReference<HtmlHighlighter>();
    const auto php = plannedAndReference<PhpHighlighter>();

    QTest::newRow("C++: Qt headers") << collectFiles({qtHeaders + QStringLiteral("/QtCore"),
                                                      qtHeaders + QStringLiteral("/QtGui"),
                                                      qtHeaders + QStringLiteral("/QtWidgets")},
                                                     {QStringLiteral("*.h")}, 20000)
                                     << cpp.first << cpp.second;
    QTest::newRow("CSS: documentation style sheets")
        << collectFiles(docs, {QStringLiteral("*.css")}, 20000) << css.first << css.second;
    const QString pages
        = collectFiles(docs, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, 20000);
    QTest::newRow("HTML: documentation pages") << pages << html.first << html.second;
    QTest::newRow("PHP: documentation pages") << pages << php.first << php.second;
    QTest::newRow("PHP: sample page") << QString() << php.first << php.second;
}

void TestRulePlan::plannedMatchingAgreesWithReferencePass()
{
    QFETCH(QString, text);
    QFETCH(Factory, planned);
    QFETCH(Factory, reference);

    if (QByteArray(QTest::currentDataTag()).endsWith("sample page")) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("sample.php"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&file) << phpSample();
        file.close();
        text = readText(path);
    }
    if (text.isEmpty())
        QSKIP("No such files on this machine");

    QTextDocument plannedDocument;
    std::unique_ptr<SyntaxHighlighter> plannedHighlighter(planned(&plannedDocument));
    highlightText(plannedDocument, *plannedHighlighter, text);
    QTextDocument referenceDocument;
    std::unique_ptr<SyntaxHighlighter> referenceHighlighter(reference(&referenceDocument));
    highlightText(referenceDocument, *referenceHighlighter, text);

    QVERIFY(colouredBlocks(referenceDocument) > 0);
    const QString difference = firstDifference(referenceDocument, plannedDocument);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QUELLTOR_TEST_MAIN(TestRulePlan)
#include "tst_ruleplan.moc"
