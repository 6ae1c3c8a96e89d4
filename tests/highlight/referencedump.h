/*
 * Turns a source file into a text listing of its colours. referenceDump reads the file into a
 * document, attaches the highlighter chosen for its path and forces a full pass; dumpBlock then
 * reads the formats each line's layout holds, and styleName maps them back to names. The pass must
 * have run before any block is read, because the colours exist only in the layouts.
 */
#pragma once

#include "highlight/highlighterfactory.h"
#include "highlight/highlightstyle.h"
#include "highlight/syntaxhighlighter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QPlainTextDocumentLayout>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextStream>

#include <memory>

// The colours of a highlighted file as reviewable text: one line per line of the
// file, "number state: start-end Style "text", ..." with inclusive columns. The
// reference files under tests/highlight/references hold these for real inputs;
// scripts/update-highlight-references writes them anew.

inline QString styleName(const QTextCharFormat &format)
{
    // Built on the first call and then reused. It is searched in this order, so of two styles with
    // equal formats the earlier one would name both.
    static const QList<QPair<HighlightStyle, QString>> names = {
        {HighlightStyle::Keyword, QStringLiteral("Keyword")},
        {HighlightStyle::Tag, QStringLiteral("Tag")},
        {HighlightStyle::Directive, QStringLiteral("Directive")},
        {HighlightStyle::PhpTag, QStringLiteral("PhpTag")},
        {HighlightStyle::String, QStringLiteral("String")},
        {HighlightStyle::Number, QStringLiteral("Number")},
        {HighlightStyle::Comment, QStringLiteral("Comment")},
        {HighlightStyle::Selector, QStringLiteral("Selector")},
        {HighlightStyle::Name, QStringLiteral("Name")},
        {HighlightStyle::Important, QStringLiteral("Important")},
        {HighlightStyle::DocumentType, QStringLiteral("DocumentType")},
        {HighlightStyle::Builtin, QStringLiteral("Builtin")},
    };
    for (const auto &[style, name] : names) {
        if (formatOf(style) == format)
            return name;
    }
    // A format outside the table still shows up in the dump under this name.
    return QStringLiteral("Unknown");
}

inline QString dumpBlock(const QTextBlock &block)
{
    const QString text = block.text();
    QList<QTextCharFormat> formats(text.size());
    // Ranges are spread over single characters first, so a later range overwrites an earlier one
    // where they overlap.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        for (int i = range.start; i < range.start + range.length && i < formats.size(); ++i)
            formats[i] = range.format;
    }
    QStringList runs;
    for (int i = 0; i < formats.size();) {
        // Equal neighbours merge into one run even when they came from separate ranges.
        int end = i + 1;
        while (end < formats.size() && formats.at(end) == formats.at(i))
            ++end;
        if (!formats.at(i).properties().isEmpty()) {
            QString piece = text.mid(i, end - i);
            // Up to 24 characters stay whole; 25 or more become 21 plus three dots, 24 again.
            if (piece.size() > 24)
                piece = piece.left(21) + QStringLiteral("...");
            // The piece goes in together with the style name, in one arg call, so a "%1" in the
            // source text is not taken for a placeholder.
            runs << QStringLiteral("%1-%2 %3 \"%4\"")
                        .arg(i)
                        .arg(end - 1)
                        .arg(styleName(formats.at(i)), piece);
        }
        i = end;
    }
    // A line without colours still prints its number and state, such as "3 0:", so states can be
    // compared there too.
    const QString line
        = QStringLiteral("%1 %2:").arg(block.blockNumber() + 1).arg(block.userState());
    return runs.isEmpty() ? line : line + QLatin1Char(' ') + runs.join(QStringLiteral(", "));
}

// The dump of the file at `path`, coloured by the highlighter its name calls for;
// an empty string when it cannot be read or gets no highlighter.
inline QString referenceDump(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    // Must outlive the highlighter, which is also its child: deleted first, the highlighter leaves
    // the child list and is not deleted twice.
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(stream.readAll());
    std::unique_ptr<SyntaxHighlighter> highlighter(
        HighlighterFactory::createForFile(path, &document));
    if (!highlighter)
        return {};
    QCoreApplication::processEvents();
    highlighter->rehighlight();
    QString dump;
    // Even an empty file has one block, so an empty dump means failure and nothing else.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        dump += dumpBlock(block) + QLatin1Char('\n');
    return dump;
}
