#include "highlight/syntaxhighlighter.h"

SyntaxHighlighter::SyntaxHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{ }

void SyntaxHighlighter::highlightBlock(const QString &) { }
