/*
 * Runs a text search in a thread pool task and lists the matching lines in a tree, grouped by
 * file. onSearch() drops what is left of the previous search and hands the form's settings to
 * searchInFiles. Once the watcher reports the end, onSearchFinished() moves the hits into
 * pendingMatches, and fillSlice() turns them into rows in timed slices chained by a timer.
 * filledMatches and fillFileItem carry the position from slice to slice, so stopSearchAndFill()
 * has to run before the tree is cleared during a fill.
 */
#include "search/filesearchpanel.h"

#include "core/plaintooltip.h"
#include "search/searchinfiles.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Characters of the trimmed line that a row shows; a hit further right is visible only in the
// longer tooltip.
constexpr int shownLineLength = 120;

// A tooltip of a whole minified file's line would take seconds to lay out and paint.
constexpr int toolTipLength = 1000;

// How long one slice of the tree's filling may keep the window from its events.
constexpr qint64 fillSliceNanoseconds = 20'000'000;

} // namespace

FileSearchPanel::FileSearchPanel(QWidget *parent)
    : QWidget(parent)
    , searchEdit(new QLineEdit(this))
    , caseSensitiveCheck(new QCheckBox(tr("Groß-/Kleinschreibung"), this))
    , wholeWordCheck(new QCheckBox(tr("Ganzes Wort"), this))
    , regexCheck(new QCheckBox(tr("Regex"), this))
    , fileTypesEdit(new QLineEdit(QStringLiteral("*.html *.php *.css *.js *.c *.cpp *.h"), this))
    , searchButton(new QPushButton(tr("Suchen"), this))
    , closeButton(new QPushButton(tr("✕"), this))
    , statusLabel(new QLabel(this))
    , resultTree(new QTreeWidget(this))
    , progressBar(new QProgressBar(this))
    , watcher(new QFutureWatcher<QList<Match>>(this))
    , fillTimer(new QTimer(this))
{
    searchEdit->setPlaceholderText(tr("Suchbegriff…"));
    searchEdit->setClearButtonEnabled(true);
    fileTypesEdit->setFixedWidth(220);
    fileTypesEdit->setToolTip(tr("Leerzeichen-getrennte Muster, z.B.: *.php *.html"));
    searchButton->setDefault(true);
    closeButton->setFixedWidth(24);
    closeButton->setFlat(true);
    closeButton->setToolTip(tr("Schließen"));
    statusLabel->setStyleSheet(QStringLiteral("color: palette(mid);"));
    resultTree->setHeaderHidden(true);
    resultTree->setRootIsDecorated(true);
    resultTree->setIndentation(16);
    resultTree->setUniformRowHeights(true);
    resultTree->setAlternatingRowColors(true);
    // Activation (double-click or Return) toggles a file item itself; the view's own
    // toggle on double-click would undo it.
    resultTree->setExpandsOnDoubleClick(false);
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    progressBar->setRange(0, 0);
    progressBar->setFixedHeight(4);
    progressBar->hide();
    // With an interval of 0 the timer fires once the event loop has handled what is waiting. Being
    // single-shot, it runs one slice per start, and fillSlice() starts it again while hits are
    // left.
    fillTimer->setInterval(0);
    fillTimer->setSingleShot(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    auto *termRow = new QHBoxLayout;
    termRow->addWidget(new QLabel(tr("Suchen in Dateien:"), this));
    termRow->addWidget(searchEdit, 1);
    termRow->addWidget(searchButton);
    termRow->addWidget(closeButton);
    layout->addLayout(termRow);

    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(caseSensitiveCheck);
    optionRow->addWidget(wholeWordCheck);
    optionRow->addWidget(regexCheck);
    optionRow->addSpacing(12);
    optionRow->addWidget(new QLabel(tr("Dateitypen:"), this));
    optionRow->addWidget(fileTypesEdit);
    optionRow->addStretch();
    layout->addLayout(optionRow);

    layout->addWidget(progressBar);
    layout->addWidget(statusLabel);
    layout->addWidget(resultTree, 1);

    // Explicitly hidden, the panel does not appear together with its parent but waits for
    // activate().
    hide();

    connect(searchButton, &QPushButton::clicked, this, &FileSearchPanel::onSearch);
    // Return still gets through while the search button is disabled, so onSearch() can be called
    // during a running search or fill.
    connect(searchEdit, &QLineEdit::returnPressed, this, &FileSearchPanel::onSearch);
    connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
    connect(resultTree, &QTreeWidget::itemActivated, this, &FileSearchPanel::onResultActivated);
    connect(watcher, &QFutureWatcher<QList<Match>>::finished, this,
            &FileSearchPanel::onSearchFinished);
    connect(fillTimer, &QTimer::timeout, this, &FileSearchPanel::fillSlice);
}

FileSearchPanel::~FileSearchPanel()
{
    // The task works only on copies and its own promise, but it must not outlive the window
    // either: closing the window during a search ends the program promptly.
    watcher->cancel();
    watcher->waitForFinished();
}

void FileSearchPanel::setSearchRoot(const QString &path)
{
    if (path == searchRoot)
        return;
    searchRoot = path;
    // Only a running search or fill is dropped here; without one, the rows already listed stay.
    if (!watcher->isRunning() && !fillTimer->isActive())
        return;
    stopSearchAndFill();
    resultTree->clear();
    progressBar->hide();
    searchButton->setEnabled(true);
    statusLabel->setText(tr("Suche abgebrochen."));
}

// Resets the search and fill state only: the tree, status text, progress bar and button are left
// to the callers.
void FileSearchPanel::stopSearchAndFill()
{
    // The task asks for the cancellation before every line, so the wait is short.
    if (watcher->isRunning()) {
        watcher->cancel();
        watcher->waitForFinished();
    }
    fillTimer->stop();
    pendingMatches.clear();
    // No row is lost here: fillSlice() hands its rows to the tree through finishFileItem() before
    // it returns, so between slices this list is empty.
    fillLineItems.clear();
    // The item belongs to the tree, and both callers clear the tree next, which deletes it; a
    // pointer kept here would dangle.
    fillFileItem = nullptr;
}

void FileSearchPanel::activate()
{
    show();
    searchEdit->setFocus();
    searchEdit->selectAll();
}

void FileSearchPanel::onSearch()
{
    const QString term = searchEdit->text().trimmed();
    // This check and the next come before anything is stopped, so a blank term or a missing folder
    // leaves a running search and the listed hits alone.
    if (term.isEmpty())
        return;
    if (searchRoot.isEmpty()) {
        statusLabel->setText(tr("Kein Projektverzeichnis geöffnet."));
        return;
    }
    stopSearchAndFill();

    resultTree->clear();
    statusLabel->setText(tr("Suche läuft…"));
    progressBar->show();
    searchButton->setEnabled(false);

    // simplified() turns tabs and repeated blanks into single blanks, so " *.php   *.html" gives
    // two patterns; an empty field gives an empty list.
    const QStringList namePatterns
        = fileTypesEdit->text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The tree and the editor name a file by its clean absolute path; a hit must name the same
    // one even when the stored project folder was written relative or unclean by hand.
    const QString root = QDir::cleanPath(QDir(searchRoot).absolutePath());
    watcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), searchInFiles, root, term, caseSensitiveCheck->isChecked(),
        wholeWordCheck->isChecked(), regexCheck->isChecked(), namePatterns));
}

void FileSearchPanel::onResultActivated(QTreeWidgetItem *item, int)
{
    // File rows carry the line -1 and hit rows a line from 1 on, so the sign decides between
    // opening the place and folding the file's rows.
    const QString filePath = item->data(0, Qt::UserRole).toString();
    const int line = item->data(0, Qt::UserRole + 1).toInt();
    if (!filePath.isEmpty() && line >= 0)
        emit fileLineRequested(filePath, line);
    else
        item->setExpanded(!item->isExpanded());
}

void FileSearchPanel::onSearchFinished()
{
    // A canceled search may have no result to fetch. The status text is not touched, so the
    // message set by setSearchRoot() stays.
    if (watcher->future().isCanceled()) {
        progressBar->hide();
        searchButton->setEnabled(true);
        return;
    }

    pendingMatches = watcher->future().result();
    // Has to be noted before the cut, after which the size no longer tells. Exactly
    // shownMatchLimit hits count as complete, one more does not.
    moreThanShown = pendingMatches.size() > shownMatchLimit;
    if (moreThanShown)
        pendingMatches.resize(shownMatchLimit);
    filledMatches = 0;
    filledFiles = 0;
    fillFileItem = nullptr;
    fillSlice();
}

void FileSearchPanel::fillSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (filledMatches < pendingMatches.size()) {
        // The clock is read only at every 64th hit to keep its cost down. A slice that stops at
        // 640 has not consumed hit 640; the next one resumes there with a fresh clock.
        if (filledMatches % 64 == 0 && slice.nsecsElapsed() > fillSliceNanoseconds) {
            // Puts the rows made so far into the tree, but keeps fillFileItem, so the next slice
            // can go on adding to the same file.
            finishFileItem();
            fillTimer->start();
            return;
        }
        const Match &match = pendingMatches.at(filledMatches);
        // Compares with the previous hit only, so grouping relies on the hits of a file being
        // adjacent. It must be worked out before filledMatches is incremented, while filledMatches
        // - 1 still means the previous hit.
        const bool sameFile
            = filledMatches > 0 && match.filePath == pendingMatches.at(filledMatches - 1).filePath;
        ++filledMatches;
        if (!fillFileItem || !sameFile) {
            finishFileItem();
            fillFileItem = new QTreeWidgetItem;
            fillFileItem->setData(0, Qt::DisplayRole, QFileInfo(match.filePath).fileName());
            fillFileItem->setData(0, Qt::ToolTipRole, plainToolTip(match.filePath));
            fillFileItem->setData(0, Qt::UserRole, match.filePath);
            fillFileItem->setData(0, Qt::UserRole + 1, -1);
            QFont bold = fillFileItem->font(0);
            bold.setWeight(QFont::Bold);
            fillFileItem->setFont(0, bold);
            resultTree->addTopLevelItem(fillFileItem);
            // Expanding works through the tree the item is in, so it has to follow
            // addTopLevelItem().
            fillFileItem->setExpanded(true);
            ++filledFiles;
        }
        const QString trimmed = match.lineText.trimmed();
        auto *lineItem = new QTreeWidgetItem;
        lineItem->setData(0, Qt::DisplayRole,
                          QStringLiteral("  Zeile %1: %2")
                              .arg(QString::number(match.line), trimmed.left(shownLineLength)));
        lineItem->setData(0, Qt::ToolTipRole,
                          plainToolTip(trimmed.size() > toolTipLength
                                           ? trimmed.left(toolTipLength) + QStringLiteral("…")
                                           : trimmed));
        lineItem->setData(0, Qt::UserRole, match.filePath);
        lineItem->setData(0, Qt::UserRole + 1, match.line);
        fillLineItems.append(lineItem);
    }
    // The loop closes a file only when the next one begins, so the last file is closed here.
    // Without hits there is no file item and the call does nothing.
    finishFileItem();
    fillFileItem = nullptr;

    const qsizetype hits = pendingMatches.size();
    pendingMatches.clear();
    progressBar->hide();
    searchButton->setEnabled(true);
    // The single arg() call fills both places of %1 in this message.
    if (moreThanShown)
        statusLabel->setText(
            tr("Mehr als %1 Treffer – nur die ersten %1 werden gezeigt.").arg(shownMatchLimit));
    else if (hits > 0)
        statusLabel->setText(tr("%1 Treffer in %2 Datei(en).").arg(hits).arg(filledFiles));
    else
        statusLabel->setText(tr("Keine Treffer gefunden."));
}

void FileSearchPanel::finishFileItem()
{
    // True for the first hit of a fill, when no earlier file is waiting to be closed.
    if (!fillFileItem)
        return;
    // One insertion for many children costs the view one update instead of one per child.
    fillFileItem->addChildren(fillLineItems);
    // The file item owns the rows now; this only empties the list of pointers.
    fillLineItems.clear();
    const QString filePath = fillFileItem->data(0, Qt::UserRole).toString();
    // The label is rebuilt from the path because a file spread over slices comes here repeatedly:
    // 64 rows, then 30 more, give a count of 94, not a second suffix. Passing both values to one
    // arg() call keeps a "%2" in a file name from being replaced.
    fillFileItem->setData(
        0, Qt::DisplayRole,
        QStringLiteral("%1  (%2 Treffer)")
            .arg(QFileInfo(filePath).fileName(), QString::number(fillFileItem->childCount())));
}
