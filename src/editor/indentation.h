#pragma once

#include <QString>
#include <QStringView>

// The arithmetic of the indentation keys, over the text of one line, apart from the
// editor that applies it. A tab size below 1 gives no tab stops: what would divide by
// it does nothing.
namespace Indentation {

// The spaces Tab inserts at `column` to reach the next multiple of the tab size: a
// whole level when the column already is one.
int spacesToNextStop(int column, int tabSize);

// One level as Tab inserts it at the start of each selected line: `tabSize` spaces or
// one tab.
QString level(int tabSize, bool useSpaces);

// The characters unindenting removes from the start of `line`: up to a level of
// spaces in spaces mode, one leading tab in tabs mode, never the other kind.
int unindentCount(QStringView line, int tabSize, bool useSpaces);

// The characters Backspace removes when `leftOfCursor` is whitespace only: back to the
// previous tab stop. 0 means the ordinary Backspace.
int backspaceCount(QStringView leftOfCursor, int tabSize);

// The width of the leading whitespace of `line` that Return copies: a space counts 1,
// a tab the whole tab size wherever it stands. The scan stops once `limit` is reached.
int copiedWidth(QStringView line, int tabSize, int limit);

// What Return inserts after the line break for a copied `width`: that many spaces, or
// as many whole tabs as fit.
QString copiedIndent(int width, int tabSize, bool useSpaces);

} // namespace Indentation
