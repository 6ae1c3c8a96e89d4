#pragma once

// A highlighter on its slow reference pass, without any of the planner's
// shortcuts: the straightforward way the planned matching is measured against.
template<typename Highlighter>
class ReferencePassHighlighter : public Highlighter
{
public:
    explicit ReferencePassHighlighter(QTextDocument *document)
        : Highlighter(document)
    {
        this->setReferencePass(true);
    }
};
