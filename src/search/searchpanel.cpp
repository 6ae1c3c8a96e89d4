#include "search/searchpanel.h"

#include "editor/codeeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

// The search parameters of one operation, taken from the widgets when it starts.
struct SearchPanel::Query
{
    QString text;
    bool useRegex = false;
    QRegularExpression expression;
    QTextDocument::FindFlags flags;

    QTextCursor find(const QTextDocument *document, const QTextCursor &from) const
    {
        return useRegex ? document->find(expression, from, flags)
                        : document->find(text, from, flags);
    }
};

namespace {

// The longest selection, in UTF-16 code units, that activate() takes as the search text.
constexpr int maxTakenSelection = 199;

// A search from a cursor without a selection starts at its position, so a zero-length
// match would be found again and again at the same place. Moves the cursor on by one
// character (both halves of a surrogate pair); false at the end of the document.
bool stepOverCharacter(QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    const int position = cursor.position();
    const int last = document->characterCount() - 1;
    if (position >= last)
        return false;
    const bool pair = document->characterAt(position).isHighSurrogate()
        && document->characterAt(position + 1).isLowSurrogate();
    cursor.setPosition(position + (pair ? 2 : 1));
    return true;
}

bool spansLines(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QChar::ParagraphSeparator)
        || text.contains(QChar::LineSeparator);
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

    // The keys the tooltips name. F3 and Shift+F3 are bound on the editor area around
    // the bar, so that they also work while the text has the focus; Esc only in the bar.
    QWidget *editorArea = parentWidget() ? parentWidget() : this;
    auto bindKey = [this](QWidget *scope, const QKeySequence &key, void (SearchPanel::*slot)()) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        scope->addAction(action);
    };
    bindKey(editorArea, QKeySequence(Qt::Key_F3), &SearchPanel::findNext);
    bindKey(editorArea, QKeySequence(Qt::SHIFT | Qt::Key_F3), &SearchPanel::findPrevious);
    bindKey(this, QKeySequence(Qt::Key_Escape), &SearchPanel::onCloseClicked);

    hide();
}

void SearchPanel::setEditor(CodeEditor *e)
{
    if (editor) {
        editor->setExtraSelections({});
        disconnect(editor, nullptr, this, nullptr);
    }
    editor = e;
    // A tab can be deleted without the bar being told; it must not keep a dangling editor.
    if (editor)
        connect(editor, &QObject::destroyed, this, [this] { editor = nullptr; });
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

void SearchPanel::replaceCurrent()
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        findMatch(false);
        return;
    }
    cursor.insertText(replaceEdit->text());
    findMatch(false);
    updateMatchCount();
    highlightAllMatches();
}

void SearchPanel::replaceAll()
{
    if (!editor || searchEdit->text().isEmpty())
        return;
    const int count = replaceMatches(0, -1);
    updateMatchCount();
    editor->setExtraSelections({});
    QMessageBox::information(this, tr("Alle ersetzen"),
                             tr("%1 Ersetzung(en) durchgeführt.").arg(count), QMessageBox::Ok);
}

void SearchPanel::replaceInSelection()
{
    if (!editor || searchEdit->text().isEmpty())
        return;
    const QTextCursor selection = editor->textCursor();
    if (!selection.hasSelection()) {
        QMessageBox::information(this, tr("In Auswahl ersetzen"),
                                 tr("Es ist kein Text ausgewählt."), QMessageBox::Ok);
        return;
    }
    const int count = replaceMatches(selection.selectionStart(), selection.selectionEnd());
    updateMatchCount();
    editor->setExtraSelections({});
    QMessageBox::information(this, tr("In Auswahl ersetzen"),
                             tr("%1 Ersetzung(en) in der Auswahl durchgeführt.").arg(count),
                             QMessageBox::Ok);
}

void SearchPanel::onSearchTextChanged(const QString &)
{
    refreshMatches();
}

void SearchPanel::onOptionChanged()
{
    refreshMatches();
}

void SearchPanel::onCloseClicked()
{
    if (editor)
        editor->setExtraSelections({});
    matchCountLabel->setText(QString());
    hide();
    if (editor)
        editor->setFocus();
}

void SearchPanel::findMatch(bool backward)
{
    if (!editor || searchEdit->text().isEmpty())
        return;
    const Query query = currentQuery();
    QTextDocument::FindFlags flags = query.flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    auto search = [&] {
        return query.useRegex ? editor->find(query.expression, flags)
                              : editor->find(query.text, flags);
    };

    const QTextCursor before = editor->textCursor();
    if (search()) {
        QTextCursor found = editor->textCursor();
        if (found.hasSelection() || before.hasSelection() || found.position() != before.position())
            return;
        // A zero-length match right at the caret would be found by every further search;
        // step over it so that repeated searches go on through the document.
        const bool stepped = backward ? found.movePosition(QTextCursor::PreviousCharacter)
                                      : stepOverCharacter(found);
        if (stepped) {
            editor->setTextCursor(found);
            if (search())
                return;
        }
    }

    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start, QTextCursor::MoveAnchor);
    editor->setTextCursor(cursor);
    search();
}

void SearchPanel::highlightAllMatches()
{
    if (!editor)
        return;
    QList<QTextCursor> matches;
    scanMatchesAfresh(&matches);
    showMatches(matches);
}

void SearchPanel::updateMatchCount()
{
    if (!editor || searchEdit->text().isEmpty()) {
        matchCountLabel->setText(QString());
        return;
    }
    showMatchCount(scanMatches(nullptr));
}

SearchPanel::Query SearchPanel::currentQuery() const
{
    Query query;
    query.text = searchEdit->text();
    query.useRegex = regexCheck->isChecked();
    if (caseSensitiveCheck->isChecked())
        query.flags |= QTextDocument::FindCaseSensitively;
    if (wholeWordCheck->isChecked())
        query.flags |= QTextDocument::FindWholeWords;
    if (query.useRegex) {
        query.expression.setPattern(query.text);
        if (!caseSensitiveCheck->isChecked())
            query.expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }
    return query;
}

// Counts the non-overlapping matches from the document start and, given a list, keeps
// them. Without a list no match cursor outlives the scan.
qsizetype SearchPanel::scanMatches(QList<QTextCursor> *matches) const
{
    if (!editor || searchEdit->text().isEmpty())
        return 0;
    const Query query = currentQuery();
    const QTextDocument *document = editor->document();
    qsizetype count = 0;
    QTextCursor from(editor->document());
    for (;;) {
        const QTextCursor match = query.find(document, from);
        if (match.isNull())
            break;
        ++count;
        if (matches)
            matches->append(match);
        from = match;
        if (!match.hasSelection() && !stepOverCharacter(from))
            break;
    }
    return count;
}

// The highlights and the count come from the same matches, so one scan serves both.
void SearchPanel::refreshMatches()
{
    if (!editor || searchEdit->text().isEmpty()) {
        highlightAllMatches();
        updateMatchCount();
        return;
    }
    QList<QTextCursor> matches;
    scanMatchesAfresh(&matches);
    showMatches(matches);
    showMatchCount(matches.size());
}

// A document never gives back the room it once made for live cursors, and every later
// edit walks all of it. Were the shown matches still alive while the new ones are
// collected, a refined search text would make that room for twice the matches; so the
// old ones go first. Nothing is painted in between.
void SearchPanel::scanMatchesAfresh(QList<QTextCursor> *matches)
{
    editor->setExtraSelections({});
    scanMatches(matches);
}

void SearchPanel::showMatches(const QList<QTextCursor> &matches)
{
    const QTextCharFormat format = matchFormat();
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(matches.size());
    for (const QTextCursor &match : matches)
        selections.append({match, format});
    editor->setExtraSelections(selections);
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

// Replaces, as one undo step, every match from `start` on; with an `end` of 0 or more
// only those that end by then, the end moving with the length changes. The replacement
// text is inserted literally and never searched again.
int SearchPanel::replaceMatches(int start, int end)
{
    const Query query = currentQuery();
    const QString replacement = replaceEdit->text();
    QTextDocument *document = editor->document();

    // Every insertion moves every live cursor of the document; the highlighted matches
    // are dropped first so that thousands of them do not slow every replacement down.
    editor->setExtraSelections({});

    QTextCursor editBlock(document);
    editBlock.beginEditBlock();
    QTextCursor from(document);
    from.setPosition(start);
    int count = 0;
    int delta = 0;
    for (;;) {
        QTextCursor match = query.find(document, from);
        if (match.isNull())
            break;
        const bool zeroLength = !match.hasSelection();
        if (end >= 0) {
            const int bound = end + delta;
            if (match.selectionEnd() > bound)
                break;
            // A selection that ends at the start of a line does not take in that line,
            // as when whole lines are selected: a "^" there lies outside it.
            if (zeroLength && match.position() == bound
                && document->findBlock(bound).position() == bound)
                break;
            delta += replacement.size() - (match.selectionEnd() - match.selectionStart());
        }
        match.insertText(replacement);
        ++count;
        from = match;
        if (zeroLength && !stepOverCharacter(from))
            break;
    }
    editBlock.endEditBlock();
    return count;
}
