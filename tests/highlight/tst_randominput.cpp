/*
 * Searches for crashes, endless loops and stale colours by editing random text at random places. A
 * document is highlighted once and then edited many times, so that its colours come from
 * step-by-step updates; afterwards its lines are copied into new documents and coloured from
 * scratch, once by planned matching and once by the reference pass. A difference from either fails
 * the test and reports the seed.
 */
#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTextCursor>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<SyntaxHighlighter *(QTextDocument *, bool reference)>;

template<typename Highlighter>
Factory factory()
{
    // The return type is spelled out because the two branches return pointers to different
    // classes.
    return [](QTextDocument *document, bool reference) -> SyntaxHighlighter * {
        if (reference)
            return new ReferencePassHighlighter<Highlighter>(document);
        return new Highlighter(document);
    };
}

// The comment pass switched on with the default, empty delimiters.
class EmptyDelimiterHighlighter : public SyntaxHighlighter
{
public:
    explicit EmptyDelimiterHighlighter(QTextDocument *document)
        : SyntaxHighlighter(document)
    {
        // An empty pattern matches at each position with length 0, so a search loop that only
        // moved on by the match length would never end.
        multiLineCommentsEnabled = true;
    }
};

// Pieces of every language, the delimiters that carry state first among them.
const QStringList &pieces()
{
    static const QStringList list = {
        QStringLiteral("/*"),    QStringLiteral("*/"),     QStringLiteral("/*/"),
        QStringLiteral("<?php"), QStringLiteral("<?= "),   QStringLiteral("<?"),
        QStringLiteral("?>"),    QStringLiteral("<!--"),   QStringLiteral("-->"),
        QStringLiteral("//"),    QStringLiteral("#"),      QStringLiteral("\""),
        QStringLiteral("'"),     QStringLiteral("\\"),     QStringLiteral("\n"),
        QStringLiteral("\n\n"),  QStringLiteral(" "),      QStringLiteral("\t"),
        QStringLiteral("int"),   QStringLiteral("echo"),   QStringLiteral("isset"),
        QStringLiteral("$v"),    QStringLiteral("0x1F"),   QStringLiteral("3.5e-2"),
        QStringLiteral("<a "),   QStringLiteral("href="),  QStringLiteral(">"),
        QStringLiteral("&amp;"), QStringLiteral("@media"), QStringLiteral("!important"),
        QStringLiteral("a:b"),   QStringLiteral("{"),      QStringLiteral("}"),
        QStringLiteral("ä"),     QStringLiteral("\u2028"), QStringLiteral("😀"),
        QStringLiteral("x_1"),   QStringLiteral("NULL"),   QStringLiteral("<!DOCTYPE"),
    };
    return list;
}

QString randomText(QRandomGenerator &random, int pieceCount)
{
    QString text;
    for (int i = 0; i < pieceCount; ++i)
        text += pieces().at(random.bounded(pieces().size()));
    return text;
}

// The text of the document's lines as they are; toPlainText would turn a line
// separator inside a line into a line break.
QString blockTexts(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestRandomInput : public QObject
{
    Q_OBJECT

private slots:
    void randomEditsKeepColoursConsistent_data();
    void randomEditsKeepColoursConsistent();
};

void TestRandomInput::randomEditsKeepColoursConsistent_data()
{
    QTest::addColumn<Factory>("create");

    QTest::newRow("C++") << factory<CppHighlighter>();
    QTest::newRow("CSS") << factory<CssHighlighter>();
    QTest::newRow("HTML") << factory<HtmlHighlighter>();
    QTest::newRow("PHP") << factory<PhpHighlighter>();
    // Ignores the flag, so both fresh documents of this row use the same highlighter.
    QTest::newRow("empty comment delimiters")
        << Factory([](QTextDocument *document, bool) -> SyntaxHighlighter * {
               return new EmptyDelimiterHighlighter(document);
           });
}

// Random text and random edits must neither crash nor hang, and the colours an
// edited document ends up with must be those of the same text highlighted afresh,
// by the planned matching and by the reference pass alike.
void TestRandomInput::randomEditsKeepColoursConsistent()
{
    QFETCH(Factory, create);

    // New on each run. Since the random choices of a row all come from this number, putting a
    // reported seed here repeats its texts and edits.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);

    for (int round = 0; round < 8; ++round) {
        QTextDocument document;
        std::unique_ptr<SyntaxHighlighter> highlighter(create(&document, false));
        highlightText(document, *highlighter, randomText(random, 120));

        for (int edit = 0; edit < 80; ++edit) {
            QTextCursor cursor(&document);
            // characterCount includes the final paragraph separator, which can't be selected away;
            // valid cursor positions are 0 to size.
            const int size = document.characterCount() - 1;
            cursor.setPosition(random.bounded(size + 1));
            // The upper bound is exclusive, hence the + 1. With size 100 and position 95, min(5,
            // 12) + 1 = 6 allows 0 to 5 characters, so the selection stays within the document.
            const int removed = random.bounded(qMin(size - cursor.position(), 12) + 1);
            cursor.setPosition(cursor.position() + removed, QTextCursor::KeepAnchor);
            // Replaces the selection with 0 to 3 pieces; with none, the edit is a pure deletion.
            cursor.insertText(randomText(random, random.bounded(4)));
        }

        for (const bool reference : {false, true}) {
            QTextDocument fresh;
            std::unique_ptr<SyntaxHighlighter> freshHighlighter(create(&fresh, reference));
            highlightText(fresh, *freshHighlighter, blockTexts(document));
            const QString difference = firstDifference(fresh, document);
            QVERIFY2(
                difference.isEmpty(),
                qPrintable(context + (reference ? " reference: " : ": ") + difference.toUtf8()));
        }
    }
}

QUELLTOR_TEST_MAIN(TestRandomInput)
#include "tst_randominput.moc"
