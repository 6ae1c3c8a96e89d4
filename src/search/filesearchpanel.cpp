#include "search/filesearchpanel.h"

#include "search/searchinfiles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int shownLineLength = 120;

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
    progressBar->setRange(0, 0);
    progressBar->setFixedHeight(4);
    progressBar->hide();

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

    hide();

    connect(searchButton, &QPushButton::clicked, this, &FileSearchPanel::onSearch);
    connect(searchEdit, &QLineEdit::returnPressed, this, &FileSearchPanel::onSearch);
    connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
    connect(resultTree, &QTreeWidget::itemActivated, this, &FileSearchPanel::onResultActivated);
    connect(watcher, &QFutureWatcher<QList<Match>>::finished, this,
            &FileSearchPanel::onSearchFinished);
}

FileSearchPanel::~FileSearchPanel()
{
    // The task works only on copies and its own promise, but it must not outlive the window
    // either: closing the window during a search ends the program promptly.
    watcher->cancel();
    watcher->waitForFinished();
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
    if (term.isEmpty())
        return;
    if (searchRoot.isEmpty()) {
        statusLabel->setText(tr("Kein Projektverzeichnis geöffnet."));
        return;
    }
    if (watcher->isRunning()) {
        watcher->cancel();
        watcher->waitForFinished();
    }

    resultTree->clear();
    statusLabel->setText(tr("Suche läuft…"));
    progressBar->show();
    searchButton->setEnabled(false);

    const QStringList namePatterns
        = fileTypesEdit->text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), searchInFiles, searchRoot,
                                         term, caseSensitiveCheck->isChecked(),
                                         wholeWordCheck->isChecked(), regexCheck->isChecked(),
                                         namePatterns));
}

void FileSearchPanel::onResultActivated(QTreeWidgetItem *item, int)
{
    const QString filePath = item->data(0, Qt::UserRole).toString();
    const int line = item->data(0, Qt::UserRole + 1).toInt();
    if (!filePath.isEmpty() && line >= 0)
        emit fileLineRequested(filePath, line);
    else
        item->setExpanded(!item->isExpanded());
}

void FileSearchPanel::onSearchFinished()
{
    progressBar->hide();
    searchButton->setEnabled(true);
    if (watcher->future().isCanceled())
        return;

    const QList<Match> matches = watcher->future().result();
    QTreeWidgetItem *fileItem = nullptr;
    QString currentPath;
    int files = 0;
    int hits = 0;
    for (const Match &match : matches) {
        if (!fileItem || match.filePath != currentPath) {
            currentPath = match.filePath;
            fileItem = new QTreeWidgetItem(resultTree);
            fileItem->setData(0, Qt::DisplayRole, QFileInfo(currentPath).fileName());
            fileItem->setData(0, Qt::ToolTipRole, currentPath);
            fileItem->setData(0, Qt::UserRole, currentPath);
            fileItem->setData(0, Qt::UserRole + 1, -1);
            QFont bold = fileItem->font(0);
            bold.setWeight(QFont::Bold);
            fileItem->setFont(0, bold);
            fileItem->setExpanded(true);
            ++files;
        }
        const QString trimmed = match.lineText.trimmed();
        auto *lineItem = new QTreeWidgetItem(fileItem);
        lineItem->setData(0, Qt::DisplayRole,
                          QStringLiteral("  Zeile %1: %2")
                              .arg(QString::number(match.line), trimmed.left(shownLineLength)));
        lineItem->setData(0, Qt::ToolTipRole, trimmed);
        lineItem->setData(0, Qt::UserRole, match.filePath);
        lineItem->setData(0, Qt::UserRole + 1, match.line);
        ++hits;
    }

    for (int i = 0; i < resultTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = resultTree->topLevelItem(i);
        const QString filePath = item->data(0, Qt::UserRole).toString();
        item->setData(
            0, Qt::DisplayRole,
            QStringLiteral("%1  (%2 Treffer)")
                .arg(QFileInfo(filePath).fileName(), QString::number(item->childCount())));
    }

    if (hits > 0)
        statusLabel->setText(tr("%1 Treffer in %2 Datei(en).").arg(hits).arg(files));
    else
        statusLabel->setText(tr("Keine Treffer gefunden."));
}
