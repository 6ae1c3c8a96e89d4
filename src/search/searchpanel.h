#pragma once

#include <QWidget>

class CodeEditor;

class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPanel(QWidget *parent = nullptr);

    void setEditor(CodeEditor *editor);
    void activate();

private:
    CodeEditor *editor = nullptr;
};
