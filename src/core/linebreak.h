#pragma once

#include <QString>

// What ends a line, wherever this editor reads or writes text. A file's lines end in LF, CR LF
// or a lone CR; the document makes a block break of U+2029 and of the frame marks U+FDD0 and
// U+FDD1 when it is given text, so those end a line too. U+2028 does not: the document keeps
// it inside its line, where it only starts another row of the layout.
namespace LineBreak {

// The character QTextDocument::toRawText() puts between blocks.
inline constexpr char16_t blockSeparator = 0x2029;
inline constexpr char16_t frameStart = 0xFDD0;
inline constexpr char16_t frameEnd = 0xFDD1;

// Valid characters of a UTF-8 file that the document can hold only as line breaks.
constexpr bool isDocumentOnlyBreak(char16_t c)
{
    return c == blockSeparator || c == frameStart || c == frameEnd;
}

constexpr bool endsLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || isDocumentOnlyBreak(c);
}

// The text a save writes of the document's raw text: every block ends in LF.
inline QString fileTextOfRawText(QString raw)
{
    raw.replace(QChar(blockSeparator), QLatin1Char('\n'));
    return raw;
}

} // namespace LineBreak
