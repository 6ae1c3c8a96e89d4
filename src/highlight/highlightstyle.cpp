/*
 * Turns a style into a Qt text format in two steps: lookOf picks a row of plain values, and
 * formatOf converts that row.
 */
#include "highlight/highlightstyle.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

struct Look
{
    // Points to a string literal, which lives as long as the program, so a Look can be returned by
    // value.
    const char *colour;
    bool bold;
    bool italic;
};

// A new HighlightStyle value needs a case here, because reaching the end of the switch breaks the
// promise made by Q_UNREACHABLE.
Look lookOf(HighlightStyle style)
{
    switch (style) {
    case HighlightStyle::Keyword:
        return {"#569CD6", true, false};
    case HighlightStyle::Tag:
        return {"#569CD6", false, false};
    case HighlightStyle::Directive:
        return {"#C586C0", false, false};
    case HighlightStyle::PhpTag:
        return {"#C586C0", true, false};
    case HighlightStyle::String:
        return {"#CE9178", false, false};
    case HighlightStyle::Number:
        return {"#B5CEA8", false, false};
    case HighlightStyle::Comment:
        return {"#6A9955", false, true};
    case HighlightStyle::Selector:
        return {"#D7BA7D", false, false};
    case HighlightStyle::Name:
        return {"#9CDCFE", false, false};
    case HighlightStyle::Important:
        return {"#F44747", true, false};
    case HighlightStyle::DocumentType:
        return {"#808080", false, false};
    case HighlightStyle::Builtin:
        return {"#DCDCAA", false, false};
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

QTextCharFormat formatOf(HighlightStyle style)
{
    const Look look = lookOf(style);
    QTextCharFormat format;
    // The text is read as red, green and blue in hexadecimal: `#569CD6` gives 86, 156 and 214.
    format.setForeground(QBrush(QColor::fromString(QLatin1String(look.colour)), Qt::SolidPattern));
    if (look.bold)
        format.setFontWeight(QFont::Bold);
    if (look.italic)
        format.setFontItalic(true);
    return format;
}
