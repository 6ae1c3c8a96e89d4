#include "editor/documentmirror.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// Up to this many characters are read one by one: cheaper than a cursor.
constexpr int shortChange = 64;

} // namespace

void DocumentMirror::reset(const QString &text)
{
    if (text.size() > maxLength) {
        invalidate();
        return;
    }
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

void DocumentMirror::change(int position, int removed, QStringView added, qsizetype newLength)
{
    if (!isValid())
        return;
    if (position < 0 || removed < 0 || qsizetype(position) + removed > length
        || length - removed + added.size() != newLength || added.size() > maxAddedLength
        || newLength > maxLength) {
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
            last.added.replace(position - last.position, removed, added.data(), added.size());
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
    edits.push_back({position, removed, added.toString()});
}

void DocumentMirror::follow(const QTextDocument &document, int position, int removed, int added)
{
    if (!isValid())
        return;
    // The document counts the separator after its last line, which the raw text
    // leaves out; a change that reaches the end is reported one character longer
    // on both sides. (Asking the document for its length would cost more than
    // the rest of this on every key; size() lets a user of the text compare.)
    const qsizetype beyond = qsizetype(position) + removed - length;
    if (beyond > 0) {
        added -= int(beyond);
        removed -= int(beyond);
    }
    if (added < 0 || removed < 0 || added > maxAddedLength) {
        invalidate();
        return;
    }
    const qsizetype newLength = length - removed + added;
    // Typing reads a character or two here, on every key: no allocation for it.
    if (added <= shortChange) {
        QChar characters[shortChange];
        for (int i = 0; i < added; ++i)
            characters[i] = document.characterAt(position + i);
        change(position, removed, QStringView(characters, added), newLength);
        return;
    }
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    change(position, removed, cursor.selectedText(), newLength);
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
