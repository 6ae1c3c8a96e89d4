#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QTimer;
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

    // A search of the old folder that still runs, or whose hits are still being listed, is
    // canceled: its hits would belong to another project.
    void setSearchRoot(const QString &path);

public slots:
    void activate();

signals:
    void fileLineRequested(QString filePath, int line);

private slots:
    void onSearch();
    void onResultActivated(QTreeWidgetItem *item, int column);
    void onSearchFinished();

private:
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

    // The hits of the finished search are put into the tree a slice at a time, so that the
    // window goes on answering while a long list fills.
    void fillSlice();
    void finishFileItem();
    void stopSearchAndFill();

    QTimer *fillTimer;
    QList<Match> pendingMatches;
    qsizetype filledMatches = 0;
    bool moreThanShown = false;
    QTreeWidgetItem *fillFileItem = nullptr;
    QList<QTreeWidgetItem *> fillLineItems; // of fillFileItem, not yet in the tree
    int filledFiles = 0;
};
