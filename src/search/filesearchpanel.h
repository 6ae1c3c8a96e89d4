#pragma once

#include <QWidget>

class FileSearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FileSearchPanel(QWidget *parent = nullptr);

public slots:
    void activate();

signals:
    void fileLineRequested(QString filePath, int line);

private:
    friend class EditorPanel;
    QString searchRoot;
};
