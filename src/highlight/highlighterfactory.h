#pragma once

#include <QString>

class QTextDocument;
class SyntaxHighlighter;

class HighlighterFactory
{
public:
    static SyntaxHighlighter *createForFile(const QString &path, QTextDocument *document);
};
