/*
 * Holds the shortcuts of rule matching to the results of plain matching by the engine. Tables fix
 * what is recognised in a pattern: the characters and literal it needs, a pattern that is plain
 * text, and the standard form of a quoted string. Other tests run both ways over the same input,
 * from short random texts to whole documents, and compare colours or match positions. The last one
 * covers lines on which the engine stops with an error, where the two ways are not required to
 * agree on everything.
 */
#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/matchscanner.h"
#include "highlight/phphighlighter.h"
#include "highlight/rulepieces.h"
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

QRegularExpression expressionOf(const QString &pattern, bool caseInsensitive)
{
    return QRegularExpression(pattern,
                              caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                              : QRegularExpression::NoPatternOption);
}

// The first factory makes the highlighter as it is, the second the same one with the reference
// pass. Both return a new object that the caller must own.
template<typename Highlighter>
QPair<Factory, Factory> plannedAndReference()
{
    return {[](QTextDocument *document) { return new Highlighter(document); },
            [](QTextDocument *document) {
                return new ReferencePassHighlighter<Highlighter>(document);
            }};
}

// A file that cannot be opened gives an empty text, which the comparing test reports as missing
// input. Text mode turns line ends into `\n`, the character collectFiles counts.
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
    // A directory iterator promises no order, so the paths are sorted to make the joined text the
    // same on each run.
    paths.sort();
    QString text;
    int lines = 0;
    for (const QString &path : std::as_const(paths)) {
        // The limit is tested before a file and never cuts one: at 19,990 lines another file of
        // 500 is still taken whole.
        if (lines >= maxLines)
            break;
        const QString content = readText(path);
        lines += content.count(QLatin1Char('\n'));
        text += content;
        // Without this the first line of the next file would be glued to the last line of this
        // one.
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    }
    return text;
}

// A PHP page with the constructs that carry state between lines: regions over
// several lines, block comments inside them, strings and comments holding tags.
QString phpSample()
{
    // Several pieces leave a region or comment open and others close one, so their effect depends
    // on what stands before them. That is what the reordering below makes use of.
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
        // There are 29 pieces, and 7 shares no factor with 29, so each round visits every piece
        // once: 0, 7, 14, 21, 28, 6 and so on. `i * 3` moves the starting point. If pieces are
        // added, a count divisible by 7 would make rounds repeat some and skip others.
        for (int j = 0; j < pieces.size(); ++j)
            text += pieces.at((j * 7 + i * 3) % pieces.size()) + QLatin1Char('\n');
        // The written order follows each mixed round, so the constructs also appear as they were
        // meant to open and close.
        text += pieces.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return text;
}

// Counts the lines with at least one format. The comparison uses it to rule out that two documents
// agree merely because neither was coloured.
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
    void caseInsensitiveWordClassesAreKept();
    void quotedStringScanAgreesWithTheEngine();
    void plainTextDelimitersAreRecognised_data();
    void plainTextDelimitersAreRecognised();
    void quotedStringPatternsAreRecognised_data();
    void quotedStringPatternsAreRecognised();
    void engineGivingUpEndsNoColouring();
};

// `characters` lists characters of which each match has at least one, and `literal` is a text that
// each match contains; empty means no claim. In these rows a literal has two characters or more,
// so a single needed character appears in the set alone.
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
    // `\d` is written out as its ten digits, while the point is optional and cannot be required.
    QTest::newRow("number") << "\\b\\d+\\.?\\d*\\b" << false << "0123456789"
                            << "";
    QTest::newRow("comment group") << "(//|#)[^\\n]*" << false << "#/"
                                   << "";
    // The leading class is optional and the word class is large, so the two characters of the
    // look-ahead make the most selective set.
    QTest::newRow("lookahead needs its characters")
        << "[.#]?[\\w-]+\\s*(?=\\s*[,{])" << false << ",{"
        << "";
    QTest::newRow("literal word") << "!important" << false << "!"
                                  << "!important";
    QTest::newRow("closing delimiter") << "\\*/" << false << "*"
                                       << "*/";
    QTest::newRow("HTML comment") << "<!--" << false << "<"
                                  << "<!--";
    // "<!doctype" matches as well, so the literal stops before the first letter.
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
    // "abbc" matches and contains "ab" but not "abc", so the literal must end with the repeated
    // character.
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
    // The empty alternative matches in any text, so nothing can be required.
    QTest::newRow("empty alternative") << "a|" << false << ""
                                       << "";
    // Each alternative contributes its own first character: a match has `a` or `c`, but no literal
    // is common to both.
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
    // A hyphen at the end of a class is a member and not a range. The word class makes a large
    // set, so the equals sign is expected instead.
    QTest::newRow("hyphen at the end of a class") << "[\\w:-]+=" << false << "="
                                                  << "";
    QTest::newRow("opening tag") << "<\\?(?:php|=)?\\s?" << true << "<"
                                 << "<?";
    // Leaving out just the letters would keep digits, underscore and hyphen as the needed set, and
    // a line such as "abc" would be passed over although it matches.
    QTest::newRow("word class, case-insensitive") << "[\\w-]+" << true << ""
                                                  << "";
    QTest::newRow("word class beside a required character, case-insensitive")
        << "[\\w-]+=" << true << "="
        << "";
}

void TestRulePlan::requiredCharacters()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, characters);
    QFETCH(QString, literal);

    const QRegularExpression expression = expressionOf(pattern, caseInsensitive);
    QCOMPARE(RulePlan::requiredCharacters(expression), characters);
    const RulePlan::Needs needs = RulePlan::needsOf(expression);
    QCOMPARE(needs.literal, literal);

    // Whatever the answer, no text that lacks what is needed may match: random
    // texts of the pattern's own characters, once as they come and once without
    // the required characters.
    const QString alphabet = pattern + QStringLiteral("aAbBxX01 _-:;,{}#/\"'\\<>!.*");
    // Works on a copy from which each required character is removed. A text built from it that
    // still matches would prove the claimed set wrong.
    QString withoutRequired = alphabet;
    for (QChar c : characters)
        withoutRequired.remove(c);
    // The seed is fixed, so each row sees the same 2,000 texts on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        // Even rounds use the reduced alphabet and odd rounds the full one. It may have become
        // empty, which the inner loop tests before it picks a letter.
        const QString &letters = i % 2 ? alphabet : withoutRequired;
        QString text;
        const int length = random.bounded(16);
        for (int j = 0; j < length && !letters.isEmpty(); ++j)
            text += letters.at(random.bounded(letters.size()));
        // Only a match puts a demand on mayMatch(). Answering yes for a text that does not match
        // costs time but no colours, so it is not checked.
        if (expression.match(text).hasMatch())
            QVERIFY2(RulePlan::mayMatch(text, needs), qPrintable(text));
    }
}

void TestRulePlan::plannedMatchingAgreesWithReferencePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Factory>("planned");
    QTest::addColumn<Factory>("reference");

    // The real-size samples the reference dumps are made from, read from the source tree.
    const QStringList inputs = {QStringLiteral(QUELLTOR_REFERENCE_INPUT)};
    const auto cpp = plannedAndReference<CppHighlighter>();
    const auto css = plannedAndReference<CssHighlighter>();
    const auto html = plannedAndReference<HtmlHighlighter>();
    const auto php = plannedAndReference<PhpHighlighter>();

    QTest::newRow("C++: reference sources")
        << collectFiles(inputs, {QStringLiteral("*.cpp")}, 20000) << cpp.first << cpp.second;
    QTest::newRow("CSS: reference style sheet")
        << collectFiles(inputs, {QStringLiteral("*.css")}, 20000) << css.first << css.second;
    const QString pages = collectFiles(inputs, {QStringLiteral("*.html")}, 20000);
    QTest::newRow("HTML: reference page") << pages << html.first << html.second;
    // The HTML page is run through the PHP rules too, so text outside any region is compared as
    // well.
    QTest::newRow("PHP: reference pages")
        << collectFiles(inputs, {QStringLiteral("*.php"), QStringLiteral("*.html")}, 20000)
        << php.first << php.second;
    // The text stays empty here; the test fills it in after recognising the end of this row's
    // name.
    QTest::newRow("PHP: sample page") << QString() << php.first << php.second;
}

void TestRulePlan::plannedMatchingAgreesWithReferencePass()
{
    QFETCH(QString, text);
    QFETCH(Factory, planned);
    QFETCH(Factory, reference);

    // Tied to the name of the last data row. If only one of the two is renamed, the text stays
    // empty and the check below fails.
    if (QByteArray(QTest::currentDataTag()).endsWith("sample page")) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("sample.php"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        // The temporary stream is destroyed at the end of the statement and writes its buffer
        // then, before the file is closed and read back.
        QTextStream(&file) << phpSample();
        file.close();
        text = readText(path);
    }
    QVERIFY2(!text.isEmpty(), "no input for this row");

    QTextDocument plannedDocument;
    // Each way gets its own document, as formats and block states are kept there. The highlighters
    // are declared after their documents and so are destroyed before them.
    std::unique_ptr<SyntaxHighlighter> plannedHighlighter(planned(&plannedDocument));
    highlightText(plannedDocument, *plannedHighlighter, text);
    QTextDocument referenceDocument;
    std::unique_ptr<SyntaxHighlighter> referenceHighlighter(reference(&referenceDocument));
    highlightText(referenceDocument, *referenceHighlighter, text);

    // Two documents without colours would also be equal, so the reference must have coloured
    // something first.
    QVERIFY(colouredBlocks(referenceDocument) > 0);
    const QString difference = firstDifference(referenceDocument, plannedDocument);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

namespace {

// One rule and one comment delimiter in the shape of a case-insensitive word class.
class WordClassHighlighter : public SyntaxHighlighter
{
public:
    // `reference` selects how the same rule and delimiters are run, which lets one test expect
    // identical colours from both.
    WordClassHighlighter(QTextDocument *document, bool reference)
        : SyntaxHighlighter(document)
    {
        const auto options = QRegularExpression::CaseInsensitiveOption;
        highlightingRules.append({QRegularExpression(QStringLiteral("[\\w-]+"), options),
                                  formatOf(HighlightStyle::Name)});
        commentStartExpression = QRegularExpression(QStringLiteral("[\\w-]+\\("), options);
        commentEndExpression = QRegularExpression(QStringLiteral("\\)"));
        multiLineCommentFormat = formatOf(HighlightStyle::Comment);
        multiLineCommentsEnabled = true;
        setReferencePass(reference);
    }
};

// Each character's format as a rule pass over `text` leaves it.
QList<QTextCharFormat> ruleColours(const QString &text, const QList<HighlightingRule> &rules,
                                   bool reference)
{
    // Starts with one default format per character. Later calls overwrite earlier ones, so where
    // rules overlap the last one applied is what remains.
    QList<QTextCharFormat> formats(text.size());
    const auto apply = [&formats](int start, int length, const QTextCharFormat &format) {
        for (int i = start; i < start + length; ++i)
            formats[i] = format;
    };
    if (reference) {
        RulePlan::runEachRule(text, rules, apply);
    } else {
        // The plan is built from the same list that is then handed to run(), so both steps see the
        // same rules in the same order.
        RulePlan plan;
        plan.build(rules);
        plan.run(text, rules, apply);
    }
    return formats;
}

// Gives start and length of the engine's matches from left to right without overlap, the form
// scannedStrings() returns, so the two lists can be compared directly.
QList<std::pair<int, int>> engineMatches(const QRegularExpression &pattern, const QString &text)
{
    QList<std::pair<int, int>> matches;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        matches.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return matches;
}

QList<std::pair<int, int>> scannedStrings(const QString &text, const QString &quotes)
{
    QList<std::pair<int, int>> matches;
    MatchScanner::forEachQuotedString(text, quotes, [&matches](int start, int length) {
        matches.append({start, length});
    });
    return matches;
}

} // namespace

// A class holding \\w in a case-insensitive pattern matches every word character,
// so such a rule or comment delimiter runs on lines without its other members.
void TestRulePlan::caseInsensitiveWordClassesAreKept()
{
    for (const bool reference : {false, true}) {
        QTextDocument document;
        WordClassHighlighter highlighter(&document, reference);
        highlightText(document, highlighter, QStringLiteral("abc f(x) z\ng(y"));
        const FormatNames names = {{QStringLiteral("name"), formatOf(HighlightStyle::Name)},
                                   {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)}};
        // Neither line contains a hyphen. `f(x)` covers 4-7 as a comment over the names within it,
        // and `g(y` is never closed, so the second line ends in state 1.
        QCOMPARE(describeDocument(document, names),
                 QStringLiteral("0-2 name, 4-7 cmt, 9-9 name | 0-2 cmt"));
        QCOMPARE(blockStates(document), QStringLiteral("0 1"));
    }
}

// The one-pass scan of string literals finds exactly the engine's matches, on
// random texts of quotes, backslashes and other characters.
void TestRulePlan::quotedStringScanAgreesWithTheEngine()
{
    // A new seed is drawn on each run and put into the failure message, since the texts could not
    // be repeated without it.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    // Characters, not code units: the scan runs only on valid text, as the
    // engine finds nothing in any other.
    const QList<QStringList> alphabets = {
        {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("a")},
        {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("\\"), QStringLiteral(" ")},
        {QStringLiteral("'"), QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\""),
         QStringLiteral("`"), QString(QChar(0x2028)), QStringLiteral("😀")},
    };
    // Both orders of the two quotes are tried: the order changes the pattern's text but must not
    // change which strings are found.
    for (const QString &quotes : {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("\"'"),
                                  QStringLiteral("'\"")}) {
        const QRegularExpression pattern(RulePieces::quotedStringPattern(quotes));
        for (int round = 0; round < 3000; ++round) {
            const QStringList &alphabet = alphabets.at(round % alphabets.size());
            QString text;
            const int length = random.bounded(40);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(alphabet.size()));
            // The lists must be equal, so a string found too often, cut short or missed by the
            // scan fails alike.
            QVERIFY2(scannedStrings(text, quotes) == engineMatches(pattern, text),
                     qPrintable(context + " quotes " + quotes.toUtf8() + " text " + text.toUtf8()));
        }
    }
    // The lines that cost the engine time growing with the square of their length.
    const QString escaped = QStringLiteral("x = \"") + QStringLiteral("\\\"").repeated(3000);
    const QRegularExpression pattern(RulePieces::quotedStringPattern(u"\"'"));
    // The first text never closes its string, so the engine tries the quote after each backslash
    // as a new start. The second closes it and adds a short string. The third begins with a quote
    // of the other kind that has no partner.
    for (const QString &text :
         {escaped, escaped + QStringLiteral("\" 'y'"), QStringLiteral("'") + escaped}) {
        QCOMPARE(scannedStrings(text, QStringLiteral("\"'")), engineMatches(pattern, text));
    }
}

// Only the exact form made by quotedStringPattern() counts, and the quotes come back in the order
// they were given. An empty answer means that the pattern is not treated as a quoted string.
void TestRulePlan::quotedStringPatternsAreRecognised_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("quotes");

    QTest::newRow("double quote") << RulePieces::quotedStringPattern(u"\"") << false << "\"";
    QTest::newRow("both quotes") << RulePieces::quotedStringPattern(u"\"'") << false << "\"'";
    QTest::newRow("the other order") << RulePieces::quotedStringPattern(u"'\"") << false << "'\"";
    QTest::newRow("with an option") << RulePieces::quotedStringPattern(u"\"") << true << "";
    // Close to the standard form, but the class excludes the other quote, so a double quote may be
    // read as content and the matches differ.
    QTest::newRow("other quote inside") << "\"(?:[^'\\\\]|\\\\.)*\"" << false << "";
    QTest::newRow("no escapes") << "\"[^\"]*\"" << false << "";
    QTest::newRow("one quote twice") << RulePieces::quotedStringPattern(u"\"\"") << false << "";
    QTest::newRow("something more")
        << RulePieces::quotedStringPattern(u"\"") + QStringLiteral("x") << false << "";
}

void TestRulePlan::quotedStringPatternsAreRecognised()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, quotes);

    const QRegularExpression expression = expressionOf(pattern, caseInsensitive);
    QCOMPARE(RulePlan::quotesOf(expression), quotes);
}

// `plain` is the text a pattern stands for once its escapes are resolved, or empty where it is
// more than fixed text or ignores case.
void TestRulePlan::plainTextDelimitersAreRecognised_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("plain");

    QTest::newRow("block comment start") << "/\\*" << false << "/*";
    QTest::newRow("block comment end") << "\\*/" << false << "*/";
    QTest::newRow("HTML comment start") << "<!--" << false << "<!--";
    QTest::newRow("closing PHP tag") << "\\?>" << false << "?>";
    // Letters outside ASCII are accepted here, while the table of required characters makes no
    // claim for them.
    QTest::newRow("blank, hash and non-ASCII letter") << "a #ä" << false << "a #ä";
    QTest::newRow("escaped backslash") << "a\\\\b" << false << "a\\b";
    QTest::newRow("case-insensitive") << "abc" << true << "";
    QTest::newRow("any character") << "a.b" << false << "";
    QTest::newRow("repetition") << "ab*" << false << "";
    QTest::newRow("count") << "a{2}" << false << "";
    QTest::newRow("alternatives") << "a|b" << false << "";
    QTest::newRow("group") << "(ab)" << false << "";
    QTest::newRow("class") << "[ab]" << false << "";
    QTest::newRow("anchors") << "^ab$" << false << "";
    // A backslash before punctuation stands for that character, but before a letter it can mean
    // something else, here any digit.
    QTest::newRow("escaped letter") << "a\\d" << false << "";
    QTest::newRow("quoted run") << "\\Qa.b\\E" << false << "";
    QTest::newRow("trailing backslash") << "ab\\" << false << "";
    QTest::newRow("empty pattern") << "" << false << "";
}

void TestRulePlan::plainTextDelimitersAreRecognised()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, plain);

    const QRegularExpression expression = expressionOf(pattern, caseInsensitive);
    QCOMPARE(RulePlan::plainTextOf(expression), plain);
    if (!plain.isEmpty()) {
        const QString text = QStringLiteral("x") + plain + QStringLiteral("y") + plain;
        QCOMPARE(expression.match(text).capturedStart(), 1);
        QCOMPARE(expression.match(text).capturedLength(), plain.size());
    }
}

// Beyond about 21,000 characters the engine gives up on a string; the colours
// after it on the line must still come.
void TestRulePlan::engineGivingUpEndsNoColouring()
{
    const QString longString
        = QStringLiteral("\"") + QString(30000, QLatin1Char('a')) + QStringLiteral("\"");
    const QString text = longString + QStringLiteral(" 10px !important 'x' @media");
    // The string is 30,002 long with its quotes, so `after` is the blank behind it. From there
    // `10px` starts at 1, `!important` at 6, `'x'` at 17 and `@media` at 21; offset 24 falls
    // inside the last.
    const int after = int(longString.size());
    const QRegularExpression stringPattern(RulePieces::quotedStringPattern(u"\"'"));
    // This is the condition the test rests on. If the engine managed the line, the checks below
    // would pass without showing anything about recovery.
    QVERIFY2(!stringPattern.match(text).isValid(), "the engine no longer gives up on this line");

    const QList<HighlightingRule> rules = RulesOf<CssHighlighter>().rules();
    const QTextCharFormat string = formatOf(HighlightStyle::String);
    const QList<QTextCharFormat> planned = ruleColours(text, rules, false);
    // Only the planned run is required to colour the long string, and later `'x'`. From the
    // reference run the test asks just for the colours of the other rules.
    QCOMPARE(planned.mid(0, after), QList<QTextCharFormat>(after, string));
    const QList<QTextCharFormat> reference = ruleColours(text, rules, true);
    for (const QList<QTextCharFormat> &colours : {planned, reference}) {
        QCOMPARE(colours.at(after + 1), formatOf(HighlightStyle::Number));
        QCOMPARE(colours.at(after + 6), formatOf(HighlightStyle::Important));
        QCOMPARE(colours.at(after + 24), formatOf(HighlightStyle::Directive));
    }
    QCOMPARE(planned.at(after + 17), string);

    // A rule that the planner has no shortcut for resumes after the piece too.
    const QRegularExpression bracketed(QStringLiteral("<(?:[^>\\\\]|\\\\.)*>"));
    // The long piece fills 0 to 30,001, so `<i>` starts at 30,003 and `<u>` at 30,007.
    const QString brackets
        = QStringLiteral("<") + QString(30000, QLatin1Char('b')) + QStringLiteral("> <i> <u>");
    QVERIFY2(!bracketed.match(brackets).isValid(), "the engine no longer gives up on this line");
    QList<std::pair<int, int>> found;
    MatchScanner::forEachMatch(bracketed, brackets, [&found](int start, int length) {
        found.append({start, length});
    });
    // The piece the engine gave up on yields no match of its own, and both short ones after it are
    // still found.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.last(), std::make_pair(30007, 3));
}

QUELLTOR_TEST_MAIN(TestRulePlan)
#include "tst_ruleplan.moc"
