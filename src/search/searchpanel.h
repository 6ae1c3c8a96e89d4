#pragma once

#include "search/documentsearch.h"

#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

class CodeEditor;
class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBlock;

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

    // How long the scan of one keystroke may take, beyond a share that grows with the
    // document: an expression that makes the engine backtrack on every line stops there,
    // and the bar says so instead of counting.
    void setScanBudget(std::chrono::milliseconds budget);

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findMatch(bool backward);
    void highlightAllMatches();
    void updateMatchCount();

    void showSearch();
    DocumentSearch currentSearch() const;
    const QList<DocumentSearch::Match> &knownMatches();
    void forgetMatches();
    void clearHighlights();
    void showVisibleMatches();
    void scheduleVisibleMatches();
    bool viewMovedSinceShown() const;
    bool columnsAroundView(const QTextBlock &block, int &from, int &to) const;
    void estimateColumnsAroundView(const QTextBlock &block, int &from, int &to) const;
    void onDocumentEdited(int from, int charsRemoved, int charsAdded);
    void showMatchCount(qsizetype count);
    bool mayReplace() const;
    void followEditor(bool follow);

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

    // The matches of `matchesSearch` in the editor's document as it is now; forgotten at
    // every change of the text, the editor or the search.
    QList<DocumentSearch::Match> matches;
    std::optional<DocumentSearch> matchesSearch;
    // Whether the scan ran out of its budget: `matches` then holds the first matches only.
    bool matchesComplete = true;
    std::chrono::milliseconds scanBudget;
    // Whether the editor's extra selections are this bar's highlights, which are then
    // kept to the rows in view as the view moves.
    bool highlightsShown = false;
    bool visibleMatchesPending = false;
    // Where the view stood when the highlights were last chosen: the vertical scroll bar
    // of a plain text edit counts rows.
    int shownTopRow = -1;
    int shownLeft = -1;
    QAction *findNextAction;
    QAction *findPreviousAction;
};
