#pragma once

#include <QString>

class QFontMetrics;

// Breaks the runs of a message that a label cannot wrap by itself, so that a long name is
// shown whole instead of being cut off by the box it is shown in. A label wraps a line at
// blanks, slashes and hyphens; a run without any of them that is wider than the given width
// gets line breaks of its own.
class WrappedText
{
public:
    static QString wrap(const QString &text, const QFontMetrics &metrics, int width);
};
