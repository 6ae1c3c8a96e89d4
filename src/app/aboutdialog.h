#pragma once

#include <QDialog>

class QVBoxLayout;

// The fixed-size "about" box: header band, five label/value rows and a close button.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

private:
    void addHeader(QVBoxLayout *root);
    void addInformation(QVBoxLayout *root);
    void addRow(QVBoxLayout *block, const QString &key, const QString &value);
    void addButtonRow(QVBoxLayout *root);
};
