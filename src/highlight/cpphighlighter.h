#pragma once

#include "highlight/syntaxhighlighter.h"

// Colours C and C++ sources and headers; C files get the C++ keywords.
class CppHighlighter : public SyntaxHighlighter
{
    Q_OBJECT

public:
    explicit CppHighlighter(QTextDocument *parent = nullptr);
    ~CppHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;
};
