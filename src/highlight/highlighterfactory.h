#pragma once

#include <QString>

class QTextDocument;
class SyntaxHighlighter;

// Chooses a document's highlighter from the extension of its file name alone.
class HighlighterFactory
{
public:
    // A new highlighter attached to `document`, or null when the extension has none.
    static SyntaxHighlighter *createForFile(const QString &path, QTextDocument *document);
};
