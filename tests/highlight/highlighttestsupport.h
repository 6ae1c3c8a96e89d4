#pragma once

#include "highlight/highlightstyle.h"
#include "highlight/syntaxhighlighter.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPlainTextDocumentLayout>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

// Shared by the highlighting tests: formats are described as compact runs such as
// "0-3 kw, 5-9 str" (inclusive columns), lines joined by " | ", and block states
// as "1 1 0".

using FormatNames = QList<QPair<QString, QTextCharFormat>>;

// The slow reference pass, which takes none of the planner's shortcuts: the
// colours the planned matching must agree with.
template<typename Highlighter>
class ReferencePassHighlighter : public Highlighter
{
public:
    explicit ReferencePassHighlighter(QTextDocument *document)
        : Highlighter(document)
    {
        this->setReferencePass(true);
    }
};

// The rules of a language highlighter, to run over texts on
// their own.
template<typename Highlighter>
class RulesOf : public Highlighter
{
public:
    RulesOf()
        : Highlighter(nullptr)
    { }
    QList<HighlightingRule> rules() const { return this->highlightingRules; }
};

// The format of each character of the block; an empty format where none is set.
inline QList<QTextCharFormat> characterFormats(const QTextBlock &block)
{
    QList<QTextCharFormat> formats(block.length() - 1);
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        for (int i = range.start; i < range.start + range.length && i < formats.size(); ++i)
            formats[i] = range.format;
    }
    return formats;
}

inline QString formatName(const QTextCharFormat &format, const FormatNames &names)
{
    for (const auto &entry : names) {
        if (entry.second == format)
            return entry.first;
    }
    return QStringLiteral("?%1%2%3/%4")
        .arg(format.foreground().color().name(QColor::HexRgb),
             format.fontWeight() == QFont::Bold ? QStringLiteral("b") : QString(),
             format.fontItalic() ? QStringLiteral("i") : QString())
        .arg(format.properties().size());
}

inline QString describeBlock(const QTextBlock &block, const FormatNames &names)
{
    const QList<QTextCharFormat> formats = characterFormats(block);
    QStringList runs;
    int i = 0;
    while (i < formats.size()) {
        if (formats.at(i).properties().isEmpty()) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < formats.size() && formats.at(end + 1) == formats.at(i))
            ++end;
        runs << QStringLiteral("%1-%2 %3").arg(i).arg(end).arg(formatName(formats.at(i), names));
        i = end + 1;
    }
    return runs.join(QStringLiteral(", "));
}

inline QString describeDocument(const QTextDocument &document, const FormatNames &names)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << describeBlock(block, names);
    return lines.join(QStringLiteral(" | "));
}

inline QString blockStates(const QTextDocument &document)
{
    QStringList states;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        states << QString::number(block.userState());
    return states.join(QLatin1Char(' '));
}

// Gives the document a plain-text layout, as in the editor, and its text, and
// colours all of it at once. A document without a layout reports no changes, so
// edits would go uncoloured; a new highlighter defers its first pass to the
// event loop and ignores edits until that pass has run.
inline void highlightText(QTextDocument &document, SyntaxHighlighter &highlighter,
                          const QString &text)
{
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    QCoreApplication::processEvents();
    highlighter.rehighlight();
}

// The first block and column where two documents' colours or block states differ,
// or an empty string when they agree throughout.
inline QString firstDifference(const QTextDocument &expected, const QTextDocument &actual)
{
    if (expected.blockCount() != actual.blockCount())
        return QStringLiteral("block counts %1 and %2")
            .arg(expected.blockCount())
            .arg(actual.blockCount());
    QTextBlock a = expected.begin();
    QTextBlock b = actual.begin();
    for (; a.isValid(); a = a.next(), b = b.next()) {
        if (a.userState() != b.userState())
            return QStringLiteral("line %1: states %2 and %3")
                .arg(a.blockNumber() + 1)
                .arg(a.userState())
                .arg(b.userState());
        const QList<QTextCharFormat> formatsA = characterFormats(a);
        const QList<QTextCharFormat> formatsB = characterFormats(b);
        for (int i = 0; i < formatsA.size(); ++i) {
            if (!(formatsA.at(i) == formatsB.value(i)))
                return QStringLiteral("line %1, column %2 of \"%3\"")
                    .arg(a.blockNumber() + 1)
                    .arg(i)
                    .arg(a.text());
        }
    }
    return QString();
}

// Highlights `text` from scratch with a new Highlighter and compares the runs and states.
template<typename Highlighter>
void expectColours(const QString &text, const QString &runs, const QString &states,
                   const FormatNames &names)
{
    QTextDocument document;
    Highlighter highlighter(&document);
    highlightText(document, highlighter, text);
    QCOMPARE(describeDocument(document, names), runs);
    QCOMPARE(blockStates(document), states);
}

// The test of a highlighter's colour table, shared by the test programs of the languages: each
// row of the table (text, expected runs, expected block states, added by addColourRows) is
// checked once with the highlighter and once with its reference pass.
class ColourTableTestBase : public QObject
{
    Q_OBJECT

protected:
    virtual void addColourRows() = 0;
    virtual void expectRowColours(bool referencePass) = 0;

private slots:
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("states");
        addColourRows();
    }
    void colours() { expectRowColours(false); }
    void referencePassGivesTheSameColours_data() { colours_data(); }
    void referencePassGivesTheSameColours() { expectRowColours(true); }
};

// `names` tells the formats of the language apart in the expected runs.
template<typename Highlighter>
class ColourTableTest : public ColourTableTestBase
{
protected:
    virtual FormatNames names() const = 0;

    void expectRowColours(bool referencePass) override
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QFETCH(QString, states);
        if (referencePass)
            expectColours<ReferencePassHighlighter<Highlighter>>(text, runs, states, names());
        else
            expectColours<Highlighter>(text, runs, states, names());
    }
};
