#pragma once

#include <QString>
#include <QTextDocument>

// Tool tips take a text for markup when it looks like markup, as a file name, a folder's name
// or a line of HTML may; such a text is handed over as a paragraph of plain text.
inline QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}
