#pragma once

// Runs every rule over every line one after the other, the straightforward way
// the planned matching is measured against.
template<typename Highlighter>
class PlainPassHighlighter : public Highlighter
{
public:
    explicit PlainPassHighlighter(QTextDocument *document)
        : Highlighter(document)
    {
        this->setPlainRulePass(true);
    }
};
