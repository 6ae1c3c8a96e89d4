#pragma once

#include <QWidget>

class CodeEditor;

// The gutter left of a code editor's text; the editor does all the painting.
class LineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberArea(CodeEditor *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CodeEditor *editor;
};
