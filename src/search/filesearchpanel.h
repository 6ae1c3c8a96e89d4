#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Searches the files below the project folder in the background and lists the hits by file.
class FileSearchPanel : public QWidget
{
    Q_OBJECT

public:
    // One matching line.
    struct Match
    {
        QString filePath;
        int line = 0; // counted from 1
        QString lineText; // as read, without its line terminator
    };

    explicit FileSearchPanel(QWidget *parent = nullptr);
    ~FileSearchPanel() override;

public slots:
    void activate();

signals:
    void fileLineRequested(QString filePath, int line);

private slots:
    void onSearch();
    void onResultActivated(QTreeWidgetItem *item, int column);
    void onSearchFinished();

private:
    friend class EditorPanel;
    friend class TestFileSearchPanel;

    QString searchRoot;
    QLineEdit *searchEdit;
    QCheckBox *caseSensitiveCheck;
    QCheckBox *wholeWordCheck;
    QCheckBox *regexCheck;
    QLineEdit *fileTypesEdit;
    QPushButton *searchButton;
    QPushButton *closeButton;
    QLabel *statusLabel;
    QTreeWidget *resultTree;
    QProgressBar *progressBar;
    QFutureWatcher<QList<Match>> *watcher;
};
