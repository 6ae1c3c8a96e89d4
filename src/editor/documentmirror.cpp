#include "editor/documentmirror.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// Up to this many characters are read one by one: cheaper than a cursor.
constexpr int shortChange = 64;

} // namespace

void DocumentMirror::reset(const QString &text)
{
    base = text;
    edits.clear();
    length = text.size();
}

void DocumentMirror::invalidate()
{
    base.clear();
    edits.clear();
    length = -1;
}

void DocumentMirror::change(int position, int removed, const QString &added, qsizetype newLength)
{
    if (!isValid())
        return;
    if (position < 0 || removed < 0 || qsizetype(position) + removed > length
        || length - removed + added.size() != newLength || added.size() > maxAddedLength) {
        invalidate();
        return;
    }
    length = newLength;

    // Typing and deleting go on where the last change was; kept as one edit, a
    // long session of typing stays one replacement of the base.
    if (!edits.empty()) {
        Edit &last = edits.back();
        const int lastEnd = last.position + int(last.added.size());
        if (position >= last.position && position + removed <= lastEnd) {
            last.added.replace(position - last.position, removed, added);
            return;
        }
        if (position + removed == last.position) {
            last.position = position;
            last.removed += removed;
            last.added.prepend(added);
            return;
        }
    }
    if (int(edits.size()) >= maxEdits) {
        invalidate();
        return;
    }
    edits.push_back({position, removed, added});
}

void DocumentMirror::follow(const QTextDocument &document, int position, int removed, int added)
{
    if (!isValid())
        return;
    // The document counts the separator after its last line, which the raw text
    // leaves out; a change that reaches the end is reported one character longer
    // on both sides.
    const qsizetype newLength = document.characterCount() - 1;
    const qsizetype beyond = qsizetype(position) + added - newLength;
    if (beyond > 0) {
        added -= int(beyond);
        removed -= int(beyond);
    }
    if (added < 0 || removed < 0 || added > maxAddedLength) {
        invalidate();
        return;
    }
    QString text;
    if (added <= shortChange) {
        text.resize(added);
        for (int i = 0; i < added; ++i)
            text[i] = document.characterAt(position + i);
    } else {
        QTextCursor cursor(const_cast<QTextDocument *>(&document));
        cursor.setPosition(position);
        cursor.setPosition(position + added, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    change(position, removed, text, newLength);
}

QString DocumentMirror::text() const
{
    if (!isValid())
        return QString();
    QString text = base;
    for (const Edit &edit : edits)
        text.replace(edit.position, edit.removed, edit.added);
    return text;
}
