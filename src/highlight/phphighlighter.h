#pragma once

#include "highlight/syntaxhighlighter.h"

// Colours PHP files: the whole line as HTML first, then the PHP regions between
// the opening tag and "?>" with the PHP rules. An open region and an open block
// comment are carried to the next line in the block state.
class PhpHighlighter : public SyntaxHighlighter
{
    Q_OBJECT

public:
    explicit PhpHighlighter(QTextDocument *parent = nullptr);
    ~PhpHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;

private:
    void highlightPhpRegion(const QString &text, int start, int length, bool continuesRegion);

    QList<HighlightingRule> phpRules;
    QTextCharFormat phpStringFormat;
    QTextCharFormat phpCommentFormat;
    QTextCharFormat phpTagFormat;
    RulePlan phpRulePlan;
};
