/*
 * Feeds short texts to the base highlighter and compares two written summaries with expected
 * strings: the coloured runs of each line and the state number left on each block. Rules arrive as
 * "pattern => format" strings, which a small subclass splits and appends to the highlighter's own
 * list. One table of named formats serves both to colour the text and to describe the result, so a
 * run is reported under the name its rule was given. The rule rows run through both matching
 * passes, the comment rows through the planned one alone.
 */
#include "highlight/syntaxhighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

namespace {

const FormatNames &ruleNames()
{
    static const FormatNames names = {
        {QStringLiteral("A"), formatOf(HighlightStyle::Keyword)},
        {QStringLiteral("B"), formatOf(HighlightStyle::String)},
        {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)},
    };
    return names;
}

// A name that is not in the table yields a default format rather than an error, so a row has to
// spell its format exactly as the table does.
QTextCharFormat namedFormat(const QString &name)
{
    for (const auto &entry : ruleNames()) {
        if (entry.first == name)
            return entry.second;
    }
    return {};
}

// A highlighter filled from outside, as the language highlighters fill
// themselves in their constructors.
class RuleHighlighter : public SyntaxHighlighter
{
public:
    RuleHighlighter(QTextDocument *document, const QStringList &rules, bool reference)
        : SyntaxHighlighter(document)
    {
        for (const QString &rule : rules) {
            // The last arrow splits the string, so a pattern may contain one itself. For "a+ => A"
            // the arrow is at 2, the pattern is "a+" and the name starts at 6; for " => A" it is
            // at 0 and the pattern is empty. Each rule must contain the separator.
            const int arrow = rule.lastIndexOf(QLatin1String(" => "));
            highlightingRules.append(
                {QRegularExpression(rule.left(arrow)), namedFormat(rule.mid(arrow + 4))});
        }
        setReferencePass(reference);
    }

    // The test calls this before it hands over the text, so the delimiters are in place when the
    // lines are highlighted.
    void enableComments(const QString &start, const QString &end)
    {
        commentStartExpression = QRegularExpression(start);
        commentEndExpression = QRegularExpression(end);
        multiLineCommentFormat = namedFormat(QStringLiteral("cmt"));
        multiLineCommentsEnabled = true;
    }

    // With the default, empty delimiters.
    void enableCommentsOnly() { multiLineCommentsEnabled = true; }
};

} // namespace

class TestSyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void bareHighlighterLeavesTextUncoloured();
    void rulesApplyInListOrder_data();
    void rulesApplyInListOrder();
    void commentPass_data();
    void commentPass();
    void defaultDelimitersEndEveryLine();
};

// The text opens a comment and never closes it, to show that nothing is looked for without rules
// and with the comment pass off. The states stay at -1, which QSyntaxHighlighter reports for a
// block whose state was never set.
void TestSyntaxHighlighter::bareHighlighterLeavesTextUncoloured()
{
    QTextDocument document;
    SyntaxHighlighter highlighter(&document);
    highlightText(document, highlighter, QStringLiteral("int x; /* open\nstill"));
    QCOMPARE(describeDocument(document, ruleNames()), QStringLiteral(" | "));
    QCOMPARE(blockStates(document), QStringLiteral("-1 -1"));
}

// Runs are written as first and last position, both inclusive and counted from 0 in the line,
// followed by the format name.
void TestSyntaxHighlighter::rulesApplyInListOrder_data()
{
    QTest::addColumn<QStringList>("rules"); // "pattern => format"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("runs");

    // The first rule colours 0-1 and the second then takes 1-2, so position 1 changes from A to B.
    // The next row swaps the rules, and A takes position 1 back.
    QTest::newRow("later rule wins an overlap") << QStringList {"a+ => A", "ab => B"} << "aab"
                                                << "0-0 A, 1-2 B";
    QTest::newRow("earlier rule loses the overlap") << QStringList {"ab => B", "a+ => A"} << "aab"
                                                    << "0-1 A, 2-2 B";
    // The first match takes 0-1 and the search goes on at 2, where a single a is left.
    QTest::newRow("matches of one rule do not overlap") << QStringList {"aa => A"} << "aaa"
                                                        << "0-1 A";
    QTest::newRow("whole match is coloured, not the capture")
        << QStringList {"a(b)c => A"} << "xabc"
        << "1-3 A";
    QTest::newRow("empty pattern colours nothing") << QStringList {" => A"} << "abc"
                                                   << "";
    // The third rule repeats the word of the first with another format and has to win at 0-1, even
    // if word rules are matched together. The word iff stays plain because no boundary follows its
    // second letter.
    QTest::newRow("whole words of one format, then another")
        << QStringList {"\\bif\\b => A", "\\bfi\\b => A", "\\bif\\b => B"} << "if fi iff"
        << "0-1 B, 3-4 A";
    // The middle rule recolours the i at 0 and at 4, then the last rule takes 3-4 back. Were the
    // two word rules applied together ahead of it, position 4 would end as B.
    QTest::newRow("rule between whole words keeps its place")
        << QStringList {"\\bif\\b => A", "i => B", "\\bfi\\b => A"} << "if fi"
        << "0-0 B, 1-1 A, 3-4 A";
    QTest::newRow("whole words match case-sensitively") << QStringList {"\\bif\\b => A"} << "IF if"
                                                        << "3-4 A";
    QTest::newRow("rule needing a character the line lacks")
        << QStringList {"x+ => A", "a => B"} << "abc"
        << "0-0 B";
    QTest::newRow("lookahead needs its character too") << QStringList {"\\w+(?=;) => A"} << "ab; cd"
                                                       << "0-1 A";
    // Without Unicode properties ä is no word character, so a boundary lies between it and the int
    // at 1-3. The underscores and digits next to the other candidates bind, which leaves the last
    // word at 25-27.
    QTest::newRow("only ASCII letters, digits and underscores make words")
        << QStringList {"\\bint\\b => A"} << "äint int_ _int int2 2int int"
        << "1-3 A, 25-27 A";
    // Regular expressions find nothing in text that is not valid UTF-16; the
    // planned matching must not colour words there either.
    QTest::newRow("line with a lone surrogate")
        << QStringList {"\\bif\\b => A", "x => B"} << QStringLiteral("if x ") + QChar(0xD800) << "";
}

void TestSyntaxHighlighter::rulesApplyInListOrder()
{
    QFETCH(QStringList, rules);
    QFETCH(QString, text);
    QFETCH(QString, runs);

    // Both passes have to give the same runs. Each gets a document of its own, so no formats or
    // states carry over.
    for (const bool reference : {false, true}) {
        QTextDocument document;
        RuleHighlighter highlighter(&document, rules, reference);
        highlightText(document, highlighter, text);
        QCOMPARE(describeDocument(document, ruleNames()), runs);
        QCOMPARE(blockStates(document), QStringLiteral("-1"));
    }
}

// Lines are separated by " | " in the runs. A state of 1 means that the comment is still open at
// the end of the line, 0 that it is not.
void TestSyntaxHighlighter::commentPass_data()
{
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("states");

    QTest::newRow("braces over two lines") << QStringList() << "\\{"
                                           << "\\}"
                                           << "a {b} c {d\ne} f"
                                           << "2-4 cmt, 8-9 cmt | 0-1 cmt"
                                           << "1 0";
    QTest::newRow("comment wins over rules") << QStringList {"a => A", "b => B"} << "\\{"
                                             << "\\}"
                                             << "{ab} ab"
                                             << "0-3 cmt, 5-5 A, 6-6 B"
                                             << "0";
    // A line wholly inside a comment takes no rule colour; the rules colour
    // again from where the comment ends.
    QTest::newRow("rules on the lines of a comment")
        << QStringList {"a => A"} << "\\{"
        << "\\}"
        << "a{a\na\na} a\na"
        << "0-0 A, 1-2 cmt | 0-0 cmt | 0-1 cmt, 3-3 A | 0-0 A"
        << "1 1 0 0";
    // The closing b is found at 2, inside the opening match at 1-2. If the search began behind the
    // opening delimiter, it would find the b at 5 and colour 1-5 in one run.
    QTest::newRow("closing searched from the opening delimiter") << QStringList() << "ab"
                                                                 << "b"
                                                                 << "xab ab"
                                                                 << "1-2 cmt, 4-5 cmt"
                                                                 << "0";
    // The closing match is empty and sits before the brace at 2, so the comment ends at 1 and the
    // brace stays plain. The second comment finds no closing and leaves the line open.
    QTest::newRow("closing that is a lookahead") << QStringList() << "\\{"
                                                 << "(?=\\})"
                                                 << "{a}{b"
                                                 << "0-1 cmt, 3-4 cmt"
                                                 << "1";
    QTest::newRow("empty delimiters") << QStringList() << ""
                                      << ""
                                      << "abc\ndef"
                                      << " | "
                                      << "0 0";
    // The closing expression already matches at the opening brace with no length, so each comment
    // ends where it starts and colours nothing.
    QTest::newRow("closing delimiter that matches the empty string") << QStringList() << "\\{"
                                                                     << ""
                                                                     << "a { b {"
                                                                     << ""
                                                                     << "0";
    // A comment opens at 0 and closes with the x at 2, another covers 3-5, and the two show as one
    // run. One more opens at the very end of the line, which is why even lines that end in x have
    // state 1.
    QTest::newRow("opening delimiter that matches the empty string")
        << QStringList() << ""
        << "x"
        << "abxcdx\nab\n\ncx"
        << "0-5 cmt | 0-1 cmt |  | 0-1 cmt"
        << "1 1 1 1";
    // Regular expressions find nothing in text that is not valid UTF-16, and so
    // no delimiter either, however plain.
    QTest::newRow("plain delimiters in a line with a lone surrogate")
        << QStringList() << "/\\*"
        << "\\*/"
        << QStringLiteral("a /* b */ /* c") + QChar(0xD800) + QStringLiteral("\nd */ e /* f")
        << " | 7-10 cmt"
        << "0 1";
    // At 0, 1 and 2 the closing b* matches the empty string, so nothing is coloured there. Only at
    // 3 does it take a character, and the b becomes a comment of its own.
    QTest::newRow("both delimiters may be empty") << QStringList() << "a*"
                                                  << "b*"
                                                  << "xaab"
                                                  << "3-3 cmt"
                                                  << "0";
}

void TestSyntaxHighlighter::commentPass()
{
    QFETCH(QStringList, rules);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, text);
    QFETCH(QString, runs);
    QFETCH(QString, states);

    QTextDocument document;
    RuleHighlighter highlighter(&document, rules, false);
    highlighter.enableComments(start, end);
    highlightText(document, highlighter, text);
    QCOMPARE(describeDocument(document, ruleNames()), runs);
    QCOMPARE(blockStates(document), states);
}

// The states are 0 and not -1, which shows that the comment pass did run and closed each line, the
// empty one included. The usual C delimiters in the third line mean nothing, since none were set.
void TestSyntaxHighlighter::defaultDelimitersEndEveryLine()
{
    QTextDocument document;
    RuleHighlighter highlighter(&document, {}, false);
    highlighter.enableCommentsOnly();
    highlightText(document, highlighter, QStringLiteral("first line\n\nthird /* */ line"));
    QCOMPARE(describeDocument(document, ruleNames()), QStringLiteral(" |  | "));
    QCOMPARE(blockStates(document), QStringLiteral("0 0 0"));
}

QUELLTOR_TEST_MAIN(TestSyntaxHighlighter)
#include "tst_syntaxhighlighter.moc"
