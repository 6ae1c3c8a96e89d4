#pragma once

#include "highlight/syntaxhighlighter.h"

// Colours HTML and XHTML pages; embedded styles and scripts get only the HTML rules.
class HtmlHighlighter : public SyntaxHighlighter
{
    Q_OBJECT

public:
    explicit HtmlHighlighter(QTextDocument *parent = nullptr);
    ~HtmlHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;
};
