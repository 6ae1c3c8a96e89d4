#include "highlight/highlighterfactory.h"

#include "highlight/syntaxhighlighter.h"

SyntaxHighlighter *HighlighterFactory::createForFile(const QString &, QTextDocument *)
{
    return nullptr;
}
