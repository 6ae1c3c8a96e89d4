#include "search/searchpanel.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// Rows above and below the view whose matches are highlighted too, so that a small
// scroll shows them at once.
constexpr int highlightMarginRows = 20;

// Rows longer than this many characters are highlighted only around the part in view.
constexpr int longRowLength = 4096;

// What one keystroke's scan may take before it stops: short enough to keep the window
// answering when an expression backtracks on every line, and growing with the document,
// so that a simple expression over many megabytes, which costs the engine a few times a
// plain scan, still gets to the end on a slow machine.
constexpr std::chrono::milliseconds defaultScanBudget(300);
constexpr int budgetMillisecondsPerMillionCharacters = 60;

// The longest selection, in UTF-16 code units, that activate() takes as the search text.
constexpr int maxTakenSelection = 199;

bool spansLines(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QChar::ParagraphSeparator)
        || text.contains(QChar::LineSeparator);
}

// The first of the matches, which are in document order, that starts at or after
// `position`.
QList<DocumentSearch::Match>::const_iterator
firstMatchFrom(const QList<DocumentSearch::Match> &matches, int position)
{
    return std::lower_bound(
        matches.cbegin(), matches.cend(), position,
        [](const DocumentSearch::Match &match, int at) { return match.start < at; });
}

QTextCharFormat matchFormat()
{
    QTextCharFormat format;
    format.setBackground(QBrush(QColor(0x3a, 0x3a, 0x00), Qt::SolidPattern));
    format.setForeground(QBrush(QColor(0xff, 0xff, 0x80), Qt::SolidPattern));
    return format;
}

} // namespace

SearchPanel::SearchPanel(QWidget *parent)
    : QWidget(parent)
    , scanBudget(defaultScanBudget)
{
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(tr("Suchen…"));
    searchEdit->setClearButtonEnabled(true);

    prevButton = new QPushButton(tr("▲"), this);
    prevButton->setObjectName(QStringLiteral("prevButton"));
    prevButton->setFixedWidth(28);
    prevButton->setToolTip(tr("Vorheriger Treffer  (Shift+F3)"));

    nextButton = new QPushButton(tr("▼"), this);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setFixedWidth(28);
    nextButton->setToolTip(tr("Nächster Treffer  (F3)"));

    matchCountLabel = new QLabel(this);
    matchCountLabel->setObjectName(QStringLiteral("matchCountLabel"));
    matchCountLabel->setMinimumWidth(80);

    closeButton = new QPushButton(tr("✕"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedWidth(24);
    closeButton->setFlat(true);
    closeButton->setToolTip(tr("Schließen  (Esc)"));

    replaceEdit = new QLineEdit(this);
    replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    replaceEdit->setPlaceholderText(tr("Ersetzen durch…"));
    replaceEdit->setClearButtonEnabled(true);

    replaceButton = new QPushButton(tr("Ersetzen"), this);
    replaceButton->setObjectName(QStringLiteral("replaceButton"));
    replaceAllButton = new QPushButton(tr("Alle ersetzen"), this);
    replaceAllButton->setObjectName(QStringLiteral("replaceAllButton"));
    replaceInSelectionButton = new QPushButton(tr("In Auswahl ersetzen"), this);
    replaceInSelectionButton->setObjectName(QStringLiteral("replaceInSelectionButton"));

    caseSensitiveCheck = new QCheckBox(tr("Groß-/Kleinschreibung"), this);
    caseSensitiveCheck->setObjectName(QStringLiteral("caseSensitiveCheck"));
    wholeWordCheck = new QCheckBox(tr("Ganzes Wort"), this);
    wholeWordCheck->setObjectName(QStringLiteral("wholeWordCheck"));
    regexCheck = new QCheckBox(tr("Regulärer Ausdruck"), this);
    regexCheck->setObjectName(QStringLiteral("regexCheck"));

    gridLayout = new QGridLayout(this);
    gridLayout->setContentsMargins(6, 4, 6, 4);
    gridLayout->setSpacing(4);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(tr("Suchen:"), this));
    searchRow->addWidget(searchEdit, 1);
    searchRow->addWidget(prevButton);
    searchRow->addWidget(nextButton);
    searchRow->addWidget(matchCountLabel);
    searchRow->addWidget(closeButton);
    gridLayout->addLayout(searchRow, 0, 0);

    auto *replaceRow = new QHBoxLayout;
    replaceRow->addWidget(new QLabel(tr("Ersetzen:"), this));
    replaceRow->addWidget(replaceEdit, 1);
    replaceRow->addWidget(replaceButton);
    replaceRow->addWidget(replaceAllButton);
    replaceRow->addWidget(replaceInSelectionButton);
    gridLayout->addLayout(replaceRow, 1, 0);

    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(caseSensitiveCheck);
    optionRow->addWidget(wholeWordCheck);
    optionRow->addWidget(regexCheck);
    optionRow->addStretch();
    gridLayout->addLayout(optionRow, 2, 0);

    connect(searchEdit, &QLineEdit::textChanged, this, &SearchPanel::onSearchTextChanged);
    connect(searchEdit, &QLineEdit::returnPressed, this, &SearchPanel::findNext);
    connect(nextButton, &QPushButton::clicked, this, &SearchPanel::findNext);
    connect(prevButton, &QPushButton::clicked, this, &SearchPanel::findPrevious);
    connect(replaceButton, &QPushButton::clicked, this, &SearchPanel::replaceCurrent);
    connect(replaceAllButton, &QPushButton::clicked, this, &SearchPanel::replaceAll);
    connect(replaceInSelectionButton, &QPushButton::clicked, this,
            &SearchPanel::replaceInSelection);
    connect(closeButton, &QPushButton::clicked, this, &SearchPanel::onCloseClicked);
    connect(caseSensitiveCheck, &QCheckBox::toggled, this, &SearchPanel::onOptionChanged);
    connect(wholeWordCheck, &QCheckBox::toggled, this, &SearchPanel::onOptionChanged);
    connect(regexCheck, &QCheckBox::toggled, this, &SearchPanel::onOptionChanged);

    // The keys the tooltips name. F3 and Shift+F3 belong to the bar and to its editor,
    // so that they also work while the text has the focus, but not to the other panels
    // around it; Esc only to the bar.
    auto bindKey = [this](const QKeySequence &key, void (SearchPanel::*slot)()) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    findNextAction = bindKey(QKeySequence(Qt::Key_F3), &SearchPanel::findNext);
    findPreviousAction = bindKey(QKeySequence(Qt::SHIFT | Qt::Key_F3), &SearchPanel::findPrevious);
    bindKey(QKeySequence(Qt::Key_Escape), &SearchPanel::onCloseClicked);

    hide();
}

void SearchPanel::setEditor(CodeEditor *e)
{
    if (editor) {
        clearHighlights();
        followEditor(false);
    }
    forgetMatches();
    editor = e;
    if (editor)
        followEditor(true);
}

// Connects to what the bar watches of its editor, or lets go of it.
void SearchPanel::followEditor(bool follow)
{
    if (!follow) {
        disconnect(editor, nullptr, this, nullptr);
        disconnect(editor->document(), nullptr, this, nullptr);
        editor->removeEventFilter(this);
        editor->viewport()->removeEventFilter(this);
        editor->removeAction(findNextAction);
        editor->removeAction(findPreviousAction);
        return;
    }
    // A tab can be deleted without the bar being told; it must not keep a dangling editor.
    connect(editor, &QObject::destroyed, this, [this] {
        editor = nullptr;
        highlightsShown = false;
        forgetMatches();
    });
    // The editor's own current-line highlight has replaced the list by the time this runs.
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { highlightsShown = false; });
    connect(editor->document(), &QTextDocument::contentsChange, this,
            &SearchPanel::onDocumentEdited);
    // What the editor shows, not what its scroll bars say: on a page step the editor moves
    // its vertical bar with the bar's signals blocked. Every scroll of the view comes with
    // an update request; so does every blink of the caret, which moves nothing.
    connect(editor, &QPlainTextEdit::updateRequest, this, [this] {
        if (highlightsShown && viewMovedSinceShown())
            showVisibleMatches();
    });
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    editor->addAction(findNextAction);
    editor->addAction(findPreviousAction);
}

// A new size or font shows other rows; they are known only once the editor has handled
// the event, so the highlights follow a moment later.
bool SearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (editor && highlightsShown
        && ((watched == editor && event->type() == QEvent::FontChange)
            || (watched == editor->viewport() && event->type() == QEvent::Resize)))
        scheduleVisibleMatches();
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::setScanBudget(std::chrono::milliseconds budget)
{
    scanBudget = budget;
}

void SearchPanel::activate()
{
    show();
    searchEdit->setFocus();
    searchEdit->selectAll();
    if (editor) {
        // The search field holds one line; a selection over several lines is not taken.
        const QString selected = editor->textCursor().selectedText();
        if (!selected.isEmpty() && selected.size() <= maxTakenSelection && !spansLines(selected))
            searchEdit->setText(selected);
    }
    updateMatchCount();
}

void SearchPanel::findNext()
{
    findMatch(false);
}

void SearchPanel::findPrevious()
{
    findMatch(true);
}

// A read-only document is not changed by any road, also not by a replacement that the
// cursors of these operations would otherwise make past the editor's flag.
bool SearchPanel::mayReplace() const
{
    return editor && !editor->isReadOnly();
}

void SearchPanel::replaceCurrent()
{
    if (!mayReplace())
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        findMatch(false);
        return;
    }
    // Dropped before the edit, as in replaceAll().
    clearHighlights();
    const QString replacement = replaceEdit->text();
    if (!editor->editWithinLineLimit([&cursor, &replacement] { cursor.insertText(replacement); })) {
        updateMatchCount();
        return;
    }
    findMatch(false);
    updateMatchCount();
    highlightAllMatches();
}

void SearchPanel::replaceAll()
{
    if (!mayReplace() || searchEdit->text().isEmpty())
        return;
    // The editor asks where each highlight it drops stands. Dropped while the document
    // reports the edit, a highlight asks a layout that the edit has just thrown away: on
    // a long line, the whole line laid out once more before the layout that follows the
    // edit. So the highlights go while the layout still holds; the caret's moves in the
    // edit may bring back the current-line highlight, which goes afterwards.
    clearHighlights();
    const QTextCursor caret = editor->textCursor();
    int count = 0;
    // A replacement that would make a line too wide for the editor is not made at all;
    // the editor says why, and no count of replacements that did not stay is shown.
    const bool kept = editor->editWithinLineLimit([this, &count, &caret] {
        count = currentSearch().replace(editor->document(), replaceEdit->text(), 0, -1,
                                        {caret.anchor(), caret.position()});
    });
    updateMatchCount();
    clearHighlights();
    if (!kept)
        return;
    QMessageBox::information(this, tr("Alle ersetzen"),
                             tr("%1 Ersetzung(en) durchgeführt.").arg(count), QMessageBox::Ok);
}

void SearchPanel::replaceInSelection()
{
    if (!mayReplace() || searchEdit->text().isEmpty())
        return;
    const QTextCursor selection = editor->textCursor();
    if (!selection.hasSelection()) {
        QMessageBox::information(this, tr("In Auswahl ersetzen"),
                                 tr("Es ist kein Text ausgewählt."), QMessageBox::Ok);
        return;
    }
    // Dropped before the edit, as in replaceAll().
    clearHighlights();
    int count = 0;
    const bool kept = editor->editWithinLineLimit([this, &count, &selection] {
        count = currentSearch().replace(editor->document(), replaceEdit->text(),
                                        selection.selectionStart(), selection.selectionEnd(),
                                        {selection.anchor(), selection.position()});
    });
    updateMatchCount();
    clearHighlights();
    if (!kept)
        return;
    QMessageBox::information(this, tr("In Auswahl ersetzen"),
                             tr("%1 Ersetzung(en) in der Auswahl durchgeführt.").arg(count),
                             QMessageBox::Ok);
}

void SearchPanel::onSearchTextChanged(const QString &)
{
    showSearch();
}

void SearchPanel::onOptionChanged()
{
    showSearch();
}

// A new search text or option: the matches as the bar now describes them, highlighted
// and counted.
void SearchPanel::showSearch()
{
    highlightAllMatches();
    updateMatchCount();
}

void SearchPanel::onCloseClicked()
{
    if (editor)
        clearHighlights();
    forgetMatches();
    matchCountLabel->setText(QString());
    hide();
    if (editor)
        editor->setFocus();
}

// Goes to the next or previous of the matches that the count counts, in their order,
// wrapping around at the ends. A zero-length match where the caret stands is the one
// the caret is at, so the search goes past it.
void SearchPanel::findMatch(bool backward)
{
    if (!editor || searchEdit->text().isEmpty())
        return;
    const QList<DocumentSearch::Match> &found = knownMatches();
    QTextCursor cursor = editor->textCursor();
    if (found.isEmpty() && !matchesComplete)
        return;
    if (found.isEmpty()) {
        cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        editor->setTextCursor(cursor);
        return;
    }

    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    qsizetype index;
    // After a scan that stopped early the matches beyond the known ones are unknown: the
    // search goes to a known one but does not wrap around past them.
    if (!backward) {
        auto next = firstMatchFrom(found, end);
        if (next != found.cend() && next->start == start && next->end() == end)
            ++next;
        if (next == found.cend() && !matchesComplete)
            return;
        index = next == found.cend() ? 0 : next - found.cbegin();
    } else {
        auto after = firstMatchFrom(found, start);
        // Only a zero-length match at the start of a selection lies before it.
        if (after != found.cend() && after->start == start && after->end() < end)
            ++after;
        if (after == found.cbegin() && !matchesComplete)
            return;
        index = after == found.cbegin() ? found.size() - 1 : (after - found.cbegin()) - 1;
    }

    const DocumentSearch::Match match = found.at(index);
    cursor.setPosition(match.start);
    cursor.setPosition(match.end(), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void SearchPanel::highlightAllMatches()
{
    if (!editor)
        return;
    if (searchEdit->text().isEmpty()) {
        clearHighlights();
        forgetMatches();
        return;
    }
    // Dropping the old highlights first keeps their cursors out of the way of the scan.
    clearHighlights();
    knownMatches();
    // The rows beyond the place where a scan stopped would show no highlights although
    // they may hold matches: such a scan shows none.
    if (!matchesComplete)
        return;
    highlightsShown = true;
    showVisibleMatches();
}

void SearchPanel::updateMatchCount()
{
    if (!editor || searchEdit->text().isEmpty()) {
        matchCountLabel->setText(QString());
        return;
    }
    knownMatches();
    if (!matchesComplete) {
        matchCountLabel->setText(tr("Abgebrochen: zu aufwendig"));
        matchCountLabel->setStyleSheet(QStringLiteral("color: #cc4444;"));
        return;
    }
    showMatchCount(matches.size());
}

DocumentSearch SearchPanel::currentSearch() const
{
    return DocumentSearch(searchEdit->text(), caseSensitiveCheck->isChecked(),
                          wholeWordCheck->isChecked(), regexCheck->isChecked());
}

// The matches of the current search, scanned anew unless they are known for this text.
const QList<DocumentSearch::Match> &SearchPanel::knownMatches()
{
    const DocumentSearch search = currentSearch();
    if (!matchesSearch || !(*matchesSearch == search)) {
        const qint64 characters = editor->document()->characterCount();
        const QDeadlineTimer deadline(
            scanBudget.count() + characters * budgetMillisecondsPerMillionCharacters / 1000000);
        matches = search.findAll(editor->document(), deadline, &matchesComplete);
        matchesSearch = search;
    }
    return matches;
}

void SearchPanel::forgetMatches()
{
    matches = {};
    matchesSearch.reset();
    matchesComplete = true;
}

void SearchPanel::clearHighlights()
{
    highlightsShown = false;
    editor->setExtraSelections({});
}

// Text that is no longer there must not stay highlighted, and positions that no longer
// describe it must not be used again.
void SearchPanel::onDocumentEdited(int, int charsRemoved, int charsAdded)
{
    if (charsRemoved == 0 && charsAdded == 0)
        return;
    forgetMatches();
    if (highlightsShown)
        clearHighlights();
}

void SearchPanel::scheduleVisibleMatches()
{
    if (visibleMatchesPending)
        return;
    visibleMatchesPending = true;
    QTimer::singleShot(0, this, [this] {
        visibleMatchesPending = false;
        if (editor && highlightsShown)
            showVisibleMatches();
    });
}

// Highlights the known matches on the rows in view and a few beyond, replacing the
// editor's extra selections. A row of megabytes can hold hundreds of thousands of
// matches, so on a long row only the matches about the columns in view are taken.
void SearchPanel::showVisibleMatches()
{
    if (!matchesSearch || !matchesComplete)
        return;
    const QTextBlock firstInView = editor->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock lastInView
        = editor->cursorForPosition(QPoint(0, editor->viewport()->height())).block();
    QTextBlock block = firstInView;
    QTextBlock last = lastInView;
    for (int i = 0; i < highlightMarginRows && block.previous().isValid(); ++i)
        block = block.previous();
    for (int i = 0; i < highlightMarginRows && last.next().isValid(); ++i)
        last = last.next();

    shownTopRow = editor->verticalScrollBar()->value();
    shownLeft = editor->horizontalScrollBar()->value();
    const QTextCharFormat format = matchFormat();
    QList<QTextEdit::ExtraSelection> selections;
    QTextCursor cursor(editor->document());
    for (;; block = block.next()) {
        int from = block.position();
        int to = from + block.length();
        if (block.length() > longRowLength) {
            const bool inView = block.blockNumber() >= firstInView.blockNumber()
                && block.blockNumber() <= lastInView.blockNumber();
            if (!inView || !columnsAroundView(block, from, to))
                estimateColumnsAroundView(block, from, to);
        }
        auto match = firstMatchFrom(matches, from);
        for (; match != matches.cend() && match->start < to; ++match) {
            cursor.setPosition(match->start);
            cursor.setPosition(match->end(), QTextCursor::KeepAnchor);
            selections.append({cursor, format});
        }
        if (block == last)
            break;
    }
    editor->setExtraSelections(selections);
}

// The positions of a row in view that lie within half a view of the view, read from the
// row's layout (Qt paints each highlight as one more pass over its whole row). False where
// the layout cannot say: Qt's layout coordinates reach about 2^25 pixels and its answers
// beyond are wrong, so a row that may be half as wide is left to the estimate, as is one
// whose answers do not come back to the place asked for.
bool SearchPanel::columnsAroundView(const QTextBlock &block, int &from, int &to) const
{
    // Wide characters come from fallback fonts, up to about twice the editor font's widest.
    const qreal widest = 4 * QFontMetricsF(editor->font()).maxWidth();
    if (block.length() * widest >= qreal(1 << 24))
        return false;
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return false;
    const QTextLine line = layout->lineAt(0);
    // The view's x of the layout's x 0.
    const qreal origin = editor->cursorRect(QTextCursor(block)).left() - line.cursorToX(0);
    const qreal width = editor->viewport()->width();
    const qreal left = qMax(qreal(0), -origin - width / 2);
    const qreal right = -origin + width * 3 / 2;
    const int first = line.xToCursor(left);
    const int last = line.xToCursor(right);
    if (last < first || qAbs(line.cursorToX(first) - left) > width
        || (last < line.textLength() && qAbs(line.cursorToX(last) - right) > width))
        return false;
    from = block.position() + first;
    to = block.position() + last + 1;
    return true;
}

// The same reckoned with the width of the font's x, for rows out of view and for columns
// the layout cannot place.
void SearchPanel::estimateColumnsAroundView(const QTextBlock &block, int &from, int &to) const
{
    const qreal advance
        = qMax(qreal(1), QFontMetricsF(editor->font()).horizontalAdvance(QLatin1Char('x')));
    const int columns = int(editor->viewport()->width() / advance) + 1;
    const int firstColumn = int(editor->horizontalScrollBar()->value() / advance);
    const int columnMargin = columns / 2 + 16;
    from = block.position() + qMax(0, firstColumn - columnMargin);
    to = qMin(block.position() + block.length(),
              block.position() + firstColumn + columns + columnMargin);
}

bool SearchPanel::viewMovedSinceShown() const
{
    return editor->verticalScrollBar()->value() != shownTopRow
        || editor->horizontalScrollBar()->value() != shownLeft;
}

void SearchPanel::showMatchCount(qsizetype count)
{
    if (count > 0) {
        matchCountLabel->setText(tr("%1 Treffer").arg(count));
        matchCountLabel->setStyleSheet(QString());
    } else {
        matchCountLabel->setText(tr("Kein Treffer"));
        matchCountLabel->setStyleSheet(QStringLiteral("color: #cc4444;"));
    }
}
