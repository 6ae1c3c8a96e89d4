// What a pattern needs, against PCRE2 itself: no text that the engine matches in may lack
// what the reader says every match needs.
#include "highlight/patternneeds.h"

#include "randompatterns.h"
#include "testsupport.h"

#include <QRegularExpression>

namespace {

// Lists the set in ascending code order, so expected strings in the tables must be written that
// way: `a` and `:` come out as ":a", because 58 is below 97.
QString characterList(const PatternNeeds::CharacterSet &set)
{
    QString characters;
    for (int c = 0; c < 128; ++c) {
        if (set[c])
            characters += QChar(c);
    }
    return characters;
}

// What is wrong when the engine finds a match in `text` that lacks what the reader says
// the pattern needs, or an empty text.
QString needsMissedIn(const QRegularExpression &expression, const PatternNeeds &needs,
                      const QString &text)
{
    // The check runs one way only. A text that has all the needs and still does not match is no
    // error, so texts without a match are passed over.
    if (!expression.match(text).hasMatch())
        return {};
    // The run is compared by the engine's own case rule: when case is ignored, "ABC" may match
    // where the run reads "abc". An empty run is contained in any text, so it passes here.
    const bool caseInsensitive
        = expression.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(needs.run(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive))
        return QStringLiteral("the run \"%1\" is not in \"%2\"").arg(needs.run(), text);
    // An empty set claims nothing. Without this return the loop below would find no member and
    // report every match as missing one.
    if (needs.characters().none())
        return {};
    // One member found anywhere in the text is enough, as the set means "at least one of these".
    // Characters from 128 up are skipped before the lookup because the set has no entry for them.
    for (QChar c : text) {
        if (c.unicode() < 128 && needs.characters()[c.unicode()])
            return {};
    }
    return QStringLiteral("none of \"%1\" is in \"%2\"")
        .arg(characterList(needs.characters()), text);
}

} // namespace

class TestPatternNeeds : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void characters_data();
    void characters();
    void agreesWithTheEngineOnRandomPatterns();
};

// Where several runs are needed, the rows expect the longest, and the first among equals: "ab" and
// "cde" give "cde", while "foo" and "bar" give "foo". An empty answer means that no run is
// claimed.
void TestPatternNeeds::run_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("run");

    QTest::newRow("plain") << "abc"
                           << "abc";
    QTest::newRow("class between runs") << "pm_[a-z]+_resume"
                                        << "_resume";
    QTest::newRow("optional character") << "colou?r"
                                        << "colo";
    QTest::newRow("star drops its character") << "ab*cd"
                                              << "cd";
    // "fooobar" matches too, so "foobar" is not needed as one piece; the repetition closes the run
    // after its first `o`.
    QTest::newRow("plus keeps its character, ends the run") << "foo+bar"
                                                            << "foo";
    QTest::newRow("lazy star") << "a*?bc"
                               << "bc";
    QTest::newRow("possessive plus") << "ab++cd"
                                     << "ab";
    QTest::newRow("counted from zero") << "x{0,2}yz"
                                       << "yz";
    // "yz" holds whether the brace is read as a count or as plain text, since both readings end in
    // it. The row with blanks in its brace has the same property.
    QTest::newRow("counted up to") << "x{,2}yz"
                                   << "yz";
    QTest::newRow("blanks in a brace") << "x{ 2 }yz"
                                       << "yz";
    QTest::newRow("counted from two") << "x{2}yz"
                                      << "yz";
    QTest::newRow("brace that counts nothing") << "a{b"
                                               << "a{b";
    QTest::newRow("escaped punctuation") << "\\.foo\\("
                                         << ".foo(";
    QTest::newRow("word boundaries") << "\\bfoo\\b"
                                     << "foo";
    QTest::newRow("class escape") << "a\\d+bcd"
                                  << "bcd";
    QTest::newRow("group of one text joins the run") << "(foo)bar"
                                                     << "foobar";
    // The first copy of the group touches the `x`, giving "xab". "xabcd" would be wrong, because
    // "xababcd" matches without containing it.
    QTest::newRow("repeated group") << "x(ab)+cd"
                                    << "xab";
    QTest::newRow("group with alternation") << "(a|b)cd"
                                            << "cd";
    // The looked-ahead text lies outside the match but must still be in the line, which is why
    // needsMissedIn searches the whole text and not the captured part.
    QTest::newRow("look-ahead is needed beside the match") << "ab(?=cde)"
                                                           << "cde";
    QTest::newRow("negative look-ahead is not") << "ab(?!cde)"
                                                << "ab";
    QTest::newRow("class with bracket") << "[]x]yz"
                                        << "yz";
    QTest::newRow("anchors and dot") << "^ab.cde$"
                                     << "cde";
    QTest::newRow("alternation") << "foo|bar"
                                 << "";
    // The class ends at its first `]`, which leaves the alternatives `[[:]a` and `b:]]def`.
    // Reading a POSIX class here would demand "def", which the matching text "[a" lacks.
    QTest::newRow("a bracket and a colon, then an alternation") << "[[:]a|b:]]def"
                                                                << "";
    QTest::newRow("POSIX class") << "ab[[:digit:]]cd"
                                 << "ab";
    QTest::newRow("POSIX look-alike with a bracket") << "x[[:a]]yz"
                                                     << "]yz";
    // From here on the rows hold constructs for which no run is claimed, even where part of the
    // pattern looks plain. With `(?i)`, for one, "ABC" matches and lacks "abc".
    QTest::newRow("options") << "(?i)abc"
                             << "";
    QTest::newRow("verb") << "(*UCP)abc"
                          << "";
    QTest::newRow("hex escape") << "\\x{41}bc"
                                << "";
    QTest::newRow("quoting") << "\\Qa.b\\E"
                             << "";
    QTest::newRow("back reference") << "(a)\\1bc"
                                    << "";
    QTest::newRow("unbalanced") << "ab)"
                                << "";
}

void TestPatternNeeds::run()
{
    QFETCH(QString, pattern);
    QFETCH(QString, run);
    QCOMPARE(PatternNeeds(pattern, false).run(), run);
}

void TestPatternNeeds::characters_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("characters");

    QTest::newRow("one of two") << "a|:" << false << ":a";
    // The first alternative needs its `a` and the second its `b`, so each match has one of the
    // two.
    QTest::newRow("a bracket and a colon, then an alternation") << "[[:]a|b:]]def" << false << "ab";
    QTest::newRow("POSIX class is no set") << "[[:digit:]]" << false << "";
    // Claiming `;` alone would be wrong, since a digit matches as well; the whole class therefore
    // gives no set.
    QTest::newRow("POSIX class beside members") << "[;[:digit:]]" << false << "";
    QTest::newRow("POSIX look-alike: bracket and colon") << "[[:a]" << false << ":[a";
    // "A" matches as well when case is ignored, so letters give no claim. Digits have no case, and
    // the next row keeps them.
    QTest::newRow("letters, case ignored") << "[ab]|c" << true << "";
    QTest::newRow("digits, case ignored") << "[0-2]x" << true << "012";
}

void TestPatternNeeds::characters()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, characters);
    QCOMPARE(characterList(PatternNeeds(pattern, caseInsensitive).characters()), characters);
}

void TestPatternNeeds::agreesWithTheEngineOnRandomPatterns()
{
    // Patterns, options and texts are all drawn from one generator, so a round depends on every
    // draw before it. A reported round is reached again only by running from the same seed.
    const quint32 seed = RandomPatterns::seed();
    qInfo("seed %u (set QUELLTOR_TEST_SEED to repeat)", seed);
    QRandomGenerator random(seed);
    // Counts the texts that matched while a run was claimed, the cases in which the run check had
    // something to prove.
    int matched = 0;
    for (int round = 0; round < 60000; ++round) {
        const QString pattern = RandomPatterns::pattern(random);
        const bool caseInsensitive = random.bounded(2);
        const QRegularExpression expression(pattern,
                                            caseInsensitive
                                                ? QRegularExpression::CaseInsensitiveOption
                                                : QRegularExpression::NoPatternOption);
        // Random patterns need not compile, and one that does not can match nothing to compare
        // with.
        if (!expression.isValid())
            continue;
        const PatternNeeds needs(pattern, caseInsensitive);
        for (int i = 0; i < 8; ++i) {
            const QString text = RandomPatterns::text(random, pattern);
            const QString missed = needsMissedIn(expression, needs, text);
            // QFAIL leaves the function, so the first miss ends the test with the seed, round and
            // pattern needed to repeat it.
            if (!missed.isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("seed %1 round %2, pattern \"%3\"%4: %5")
                        .arg(seed)
                        .arg(round)
                        .arg(pattern,
                             caseInsensitive ? QStringLiteral(" ignoring case") : QString(),
                             missed)));
            if (expression.match(text).hasMatch() && !needs.run().isEmpty())
                ++matched;
        }
    }
    // The texts meet the patterns often enough for the comparison to mean something.
    QVERIFY(matched > 1000);
}

QUELLTOR_TEST_MAIN(TestPatternNeeds)
#include "tst_patternneeds.moc"
