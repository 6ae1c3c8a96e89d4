#pragma once

#include <QPlainTextEdit>

class Settings;

class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    CodeEditor(Settings *settings, QWidget *parent = nullptr);

    QString filePath;

signals:
    void fileSaved(QString filePath);

private:
    Settings *settings;
};
