#pragma once

#include <QList>
#include <QTextCursor>
#include <QWidget>

class CodeEditor;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The find/replace bar below the editor tabs. It works on the editor of the current
// tab and keeps no search state of its own: the texts and options are read from its
// widgets at the start of every operation.
class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPanel(QWidget *parent = nullptr);

    void setEditor(CodeEditor *editor);
    void activate();

public slots:
    void findNext();
    void findPrevious();
    void replaceCurrent();
    void replaceAll();
    void replaceInSelection();

private slots:
    void onSearchTextChanged(const QString &text);
    void onOptionChanged();
    void onCloseClicked();

private:
    struct Query;

    void findMatch(bool backward);
    void highlightAllMatches();
    void updateMatchCount();

    Query currentQuery() const;
    qsizetype scanMatches(QList<QTextCursor> *matches) const;
    void refreshMatches();
    void scanMatchesAfresh(QList<QTextCursor> *matches);
    void showMatches(const QList<QTextCursor> &matches);
    void showMatchCount(qsizetype count);
    int replaceMatches(int start, int end);

    CodeEditor *editor = nullptr;
    QLineEdit *searchEdit;
    QPushButton *prevButton;
    QPushButton *nextButton;
    QLabel *matchCountLabel;
    QPushButton *closeButton;
    QLineEdit *replaceEdit;
    QPushButton *replaceButton;
    QPushButton *replaceAllButton;
    QPushButton *replaceInSelectionButton;
    QCheckBox *caseSensitiveCheck;
    QCheckBox *wholeWordCheck;
    QCheckBox *regexCheck;
    QGridLayout *gridLayout;
};
