#pragma once

#include <QWidget>

class CodeEditor;
class QVBoxLayout;

// One page of the editor panel: the path it stands for and the editor showing it.
class EditorTab : public QWidget
{
    Q_OBJECT

public:
    explicit EditorTab(QWidget *parent = nullptr);

    QString filePath;
    QVBoxLayout *tabLayout;
    CodeEditor *editor = nullptr;
};
