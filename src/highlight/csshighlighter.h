#pragma once

#include "highlight/syntaxhighlighter.h"

// Colours style sheets line by line, without parsing selectors or declarations.
class CssHighlighter : public SyntaxHighlighter
{
    Q_OBJECT

public:
    explicit CssHighlighter(QTextDocument *parent = nullptr);
    ~CssHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;
};
