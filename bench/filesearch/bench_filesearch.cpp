// Measures the search in files through the real panel against ripgrep on a real source tree,
// the peak memory of a search through one 1 GiB file, the filling of the results tree with
// 100000 hits, and how long a canceled search keeps the window waiting ("--cancel" runs only
// that, without ripgrep or the Linux source).
//
// Needs the Debian packages ripgrep and linux-source-6.1 (apt-get install ripgrep
// linux-source-6.1): the tree is the Linux source, unpacked into a temporary folder at run
// time, or the folder given with --tree. ripgrep runs as "rg -u -a -n" (plus -i, -w), so that
// it reads what the panel reads: no ignore files, binary files as text, hidden entries left
// out. Each case runs the panel and ripgrep in turn, in random order, several times; the
// panel runs in a child process of its own, so that it can be held to two cores with taskset
// like "rg -j2".

#include "benchsupport.h"
#include "search/filesearchpanel.h"
#include "search/searchinfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char *const linuxTarball = "/usr/src/linux-source-6.1.tar.xz";
constexpr int repetitions = 7;

struct Case
{
    const char *name;
    QString term;
    bool wholeWord;
    bool useRegex;
};

template<typename Widget>
Widget *findWidget(QWidget *panel, const std::function<bool(Widget *)> &fits)
{
    for (Widget *widget : panel->findChildren<Widget *>()) {
        if (fits(widget))
            return widget;
    }
    qFatal("the panel lacks a widget the benchmark needs");
}

struct PanelRun
{
    double seconds = 0; // from Return to the results shown
    double fillSeconds = 0; // from the task's end to the results shown
    double longestStretchSeconds = 0; // without event processing, from Return on
    qsizetype lineItems = 0;
    QString status;
};

// Searches through a real panel: the term typed, Return pressed, until the status line
// reports the result.
PanelRun runPanel(const QString &root, const QString &term, bool wholeWord, bool useRegex,
                  const QString &fileTypes, bool watchEventProcessing)
{
    FileSearchPanel panel;
    panel.resize(900, 600);
    panel.activate();
    panel.setSearchRoot(root);
    auto *searchEdit = findWidget<QLineEdit>(&panel, [](QLineEdit *e) {
        return e->placeholderText() == QStringLiteral("Suchbegriff…");
    });
    auto *fileTypesEdit
        = findWidget<QLineEdit>(&panel, [searchEdit](QLineEdit *e) { return e != searchEdit; });
    findWidget<QCheckBox>(&panel, [](QCheckBox *c) {
        return c->text() == QStringLiteral("Ganzes Wort");
    })->setChecked(wholeWord);
    findWidget<QCheckBox>(&panel, [](QCheckBox *c) {
        return c->text() == QStringLiteral("Regex");
    })->setChecked(useRegex);
    fileTypesEdit->setText(fileTypes);
    searchEdit->setText(term);
    auto *button = findWidget<QPushButton>(
        &panel, [](QPushButton *b) { return b->text() == QStringLiteral("Suchen"); });
    auto *tree = panel.findChild<QTreeWidget *>();
    auto *watcher = panel.findChild<QFutureWatcherBase *>();
    QCoreApplication::processEvents();

    PanelRun run;
    QElapsedTimer clock;
    qint64 taskDone = -1;
    // A timer that fires whenever the event loop gets round to it would keep a core busy
    // during the search; unless the stretches without event processing are measured, it
    // starts only when the task has finished.
    QTimer ticker;
    QObject::connect(watcher, &QFutureWatcherBase::finished, [&] {
        taskDone = clock.nsecsElapsed();
        ticker.start();
    });
    // The longest time between two ticks is the longest stretch in which the window could not
    // answer.
    ticker.setInterval(0);
    qint64 lastTick = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
        if (button->isEnabled())
            loop.quit();
    });
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(searchEdit, &press);
    QCoreApplication::sendEvent(searchEdit, &release);
    longest = clock.nsecsElapsed(); // the search's start blocks until here
    lastTick = longest;
    if (watchEventProcessing)
        ticker.start();
    if (!button->isEnabled())
        loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.fillSeconds = taskDone >= 0 ? (clock.nsecsElapsed() - taskDone) / 1e9 : 0;
    run.longestStretchSeconds = longest / 1e9;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        run.lineItems += tree->topLevelItem(i)->childCount();
    QLabel *status = findWidget<QLabel>(
        &panel, [](QLabel *l) { return l->text().contains(QStringLiteral("Treffer")); });
    run.status = status->text();
    return run;
}

struct Timing
{
    double seconds = 0;
    qsizetype hits = 0;
};

// The panel in a child process, optionally held to two cores.
Timing timePanel(const QString &self, const QString &root, const Case &c, bool twoCores,
                 bool secondSearch)
{
    QProcess child;
    QStringList arguments {"--panel",
                           root,
                           c.term,
                           c.wholeWord ? "word" : "-",
                           c.useRegex ? "regex" : "literal",
                           secondSearch ? "second" : "first"};
    if (twoCores) {
        arguments.prepend(self);
        arguments.prepend("0,1");
        arguments.prepend("-c");
        child.start("taskset", arguments);
    } else {
        child.start(self, arguments);
    }
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() < 2)
        qFatal("the panel's child process failed: %s", child.readAllStandardError().constData());
    return {fields.at(0).toDouble(), fields.at(1).toLongLong()};
}

Timing timeRipgrep(const QString &root, const Case &c, bool twoCores, const QString &output)
{
    QStringList arguments {"-u", "-a", "-n", "-i"};
    if (c.wholeWord)
        arguments << "-w";
    if (!c.useRegex)
        arguments << "-F";
    if (twoCores)
        arguments << "-j2";
    arguments << "-e" << c.term << root;
    QProcess rg;
    // Into a real file, as into a terminal or a pipe that is read.
    rg.setStandardOutputFile(output);
    QElapsedTimer timer;
    if (twoCores) {
        arguments.prepend("rg");
        arguments.prepend("0,1");
        arguments.prepend("-c");
        timer.start();
        rg.start("taskset", arguments);
    } else {
        timer.start();
        rg.start("rg", arguments);
    }
    rg.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile file(output);
    qsizetype lines = 0;
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd())
            lines += file.read(1 << 20).count('\n');
    }
    return {seconds, lines};
}

void compareWithRipgrep(const QString &self, const QString &root, const Case &c, bool twoCores,
                        const QString &output)
{
    std::vector<double> firstSeconds;
    std::vector<double> secondSeconds;
    std::vector<double> rgSeconds;
    qsizetype panelHits = 0;
    qsizetype rgHits = 0;
    for (int i = 0; i < repetitions; ++i) {
        int order[] = {0, 1, 2};
        std::shuffle(std::begin(order), std::end(order), *QRandomGenerator::global());
        for (int turn : order) {
            if (turn == 2) {
                const Timing t = timeRipgrep(root, c, twoCores, output);
                rgSeconds.push_back(t.seconds);
                rgHits = t.hits;
            } else {
                const Timing t = timePanel(self, root, c, twoCores, turn == 1);
                (turn == 1 ? secondSeconds : firstSeconds).push_back(t.seconds);
                panelHits = t.hits;
            }
        }
    }
    const double first = median(firstSeconds);
    const double second = median(secondSeconds);
    const double rg = median(rgSeconds);
    std::printf("%-37s %s: rg median %.3f s (%lld lines); panel (%lld hits), first search of the "
                "program median %.3f s, ratio %.2f; a later search median %.3f s, ratio %.2f\n",
                c.name, twoCores ? "taskset -c 0,1, rg -j2" : "all cores", rg,
                static_cast<long long>(rgHits), static_cast<long long>(panelHits), first,
                first / rg, second, second / rg);
    std::fflush(stdout);
}

// The peak resident set of this process image. getrusage() would not do: after fork() and
// exec() its maximum still holds the parent's size at the fork.
long peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QList<FileSearchPanel::Match> runTask(const QString &root, const QString &term, bool useRegex)
{
    QPromise<QList<FileSearchPanel::Match>> promise;
    QFuture<QList<FileSearchPanel::Match>> future = promise.future();
    promise.start();
    searchInFiles(promise, root, term, false, false, useRegex, {});
    promise.finish();
    return future.result();
}

// Runs in a child process, so that its peak memory is that of the search alone.
int measureMemory(const QString &root, const QString &term, bool useRegex)
{
    const long before = peakResidentKiB();
    const QList<FileSearchPanel::Match> matches = runTask(root, term, useRegex);
    const long after = peakResidentKiB();
    qint64 resultBytes = 0;
    for (const FileSearchPanel::Match &match : matches)
        resultBytes += sizeof match + match.lineText.capacity() * 2;
    std::printf("%ld %ld %lld %lld\n", before, after, static_cast<long long>(matches.size()),
                static_cast<long long>(resultBytes));
    return 0;
}

void writeHugeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    int line = 0;
    while (chunk.size() < (1 << 22)) {
        ++line;
        chunk += line % 5000 == 0 ? "\tif (needle_found(ctx)) return NEEDLE; /* rare */\n"
                                  : "\tstatic int counter = compute_value(argument, 42);\n";
    }
    for (qint64 written = 0; written < size; written += chunk.size())
        file.write(chunk);
}

void reportMemory(const QString &self, const QString &folder, const char *what, const char *term,
                  bool useRegex)
{
    QProcess child;
    child.start(self,
                {"--memory", folder, QString::fromUtf8(term), useRegex ? "regex" : "literal"});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4) {
        std::printf("memory: the child process failed\n");
        return;
    }
    const double beforeMiB = fields[0].toLongLong() / 1024.0;
    const double afterMiB = fields[1].toLongLong() / 1024.0;
    const double resultsMiB = fields[3].toLongLong() / 1048576.0;
    std::printf("memory, %s \"%s\" through one 1 GiB file: peak RSS %.1f MiB before the "
                "search, %.1f MiB after it, growth %.1f MiB, of which results about %.1f MiB "
                "(%lld records); growth beyond the results %.1f MiB (limit 64 MiB)\n",
                what, term, beforeMiB, afterMiB, afterMiB - beforeMiB, resultsMiB,
                fields[2].toLongLong(), afterMiB - beforeMiB - resultsMiB);
    std::fflush(stdout);
}

void reportFill(const QString &folder)
{
    QByteArray lines;
    for (int i = 0; i < 120000; ++i)
        lines += "\tstatic int hit_counter = compute_value(argument, 42);\n";
    for (int file = 0; file < 40; ++file) {
        QFile out(QStringLiteral("%1/part%2.c").arg(folder).arg(file));
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write the fill fixture");
        out.write(lines.left(lines.size() / 40));
    }
    std::vector<double> fill;
    std::vector<double> total;
    std::vector<double> stretch;
    PanelRun run;
    for (int i = 0; i < repetitions; ++i) {
        run = runPanel(folder, "hit_counter", false, false, QString(), true);
        fill.push_back(run.fillSeconds);
        total.push_back(run.seconds);
        stretch.push_back(run.longestStretchSeconds);
    }
    std::printf("fill of %lld records (\"%s\"): from the task's end to the results shown median "
                "%.3f s (max %.3f s); from Return median %.3f s; longest stretch without event "
                "processing median %.1f ms (max %.1f ms)\n",
                static_cast<long long>(run.lineItems), qPrintable(run.status), median(fill),
                *std::max_element(fill.begin(), fill.end()), median(total), median(stretch) * 1000,
                *std::max_element(stretch.begin(), stretch.end()) * 1000);
    std::fflush(stdout);
}

// Holds the search on every line of a file with a regular expression that keeps the engine busy
// until it gives up, then cancels it, by a new search (Return) and by closing the panel: how
// long the window waits for the canceled task, against the time the same file takes when it
// is searched to its end.
void reportCancel(const QString &folder)
{
    const QString term = QStringLiteral("(a+)+$");
    QByteArray lines;
    for (int i = 0; i < 400; ++i)
        lines += QByteArray(40, 'a') + "!\n";
    for (const auto &[name, content] :
         {std::pair<const char *, QByteArray> {"slow.c", lines}, {"small.c", "beta\n"}}) {
        QFile out(QStringLiteral("%1/%2").arg(folder, QLatin1String(name)));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            qFatal("cannot write the cancel fixture");
    }
    std::vector<double> stalls[2]; // by a new search, by closing
    for (int i = 0; i < repetitions; ++i) {
        for (const bool closing : {false, true}) {
            auto panel = std::make_unique<FileSearchPanel>();
            panel->activate();
            panel->setSearchRoot(folder);
            findWidget<QCheckBox>(panel.get(), [](QCheckBox *c) {
                return c->text() == QStringLiteral("Regex");
            })->setChecked(true);
            auto *searchEdit = findWidget<QLineEdit>(panel.get(), [](QLineEdit *e) {
                return e->placeholderText() == QStringLiteral("Suchbegriff…");
            });
            auto *button = findWidget<QPushButton>(
                panel.get(), [](QPushButton *b) { return b->text() == QStringLiteral("Suchen"); });
            auto *watcher = panel->findChild<QFutureWatcherBase *>();
            const auto pressReturn = [searchEdit] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(searchEdit, &press);
                QCoreApplication::sendEvent(searchEdit, &release);
            };
            searchEdit->setText(term);
            pressReturn();
            while (!watcher->isRunning())
                QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            if (closing) {
                panel.reset();
            } else {
                searchEdit->setText(QStringLiteral("beta"));
                pressReturn();
            }
            stalls[closing].push_back(clock.nsecsElapsed() / 1e6);
            while (panel && !button->isEnabled())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    QElapsedTimer whole;
    whole.start();
    runTask(folder, term, true);
    const double wholeMs = whole.nsecsElapsed() / 1e6;
    const double longest = std::max(*std::max_element(stalls[0].begin(), stalls[0].end()),
                                    *std::max_element(stalls[1].begin(), stalls[1].end()));
    std::printf("cancel of a search held up by \"%s\" on every line: a new search waits median "
                "%.1f ms (max %.1f ms), closing the panel median %.1f ms (max %.1f ms); the same "
                "file searched to its end takes %.0f ms, %.0f times the longest wait\n",
                qPrintable(term), median(stalls[0]),
                *std::max_element(stalls[0].begin(), stalls[0].end()), median(stalls[1]),
                *std::max_element(stalls[1].begin(), stalls[1].end()), wholeMs,
                wholeMs / std::max(longest, 0.001));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == "--memory")
        return measureMemory(arguments.at(2), arguments.at(3), arguments.at(4) == "regex");
    if (arguments.size() == 7 && arguments.at(1) == "--panel") {
        // The first search of a program pays for starting threads and for memory its threads
        // touch for the first time; later ones show what a user searching again waits for.
        if (arguments.at(6) == "second")
            runPanel(arguments.at(2), QStringLiteral("warm_up_the_panel"), false, false, QString(),
                     false);
        const PanelRun run = runPanel(arguments.at(2), arguments.at(3), arguments.at(4) == "word",
                                      arguments.at(5) == "regex", QString(), false);
        std::printf("%.6f %lld\n", run.seconds, static_cast<long long>(run.lineItems));
        return 0;
    }

    if (arguments.size() == 2 && arguments.at(1) == "--cancel") {
        QTemporaryDir folder;
        reportCancel(folder.path());
        return 0;
    }

    if (QStandardPaths::findExecutable("rg").isEmpty())
        qFatal("ripgrep is missing: apt-get install ripgrep");
    QTemporaryDir work;
    QString treeRoot;
    const qsizetype treeArgument = arguments.indexOf("--tree");
    if (treeArgument > 0 && treeArgument + 1 < arguments.size()) {
        treeRoot = arguments.at(treeArgument + 1);
    } else {
        if (!QFileInfo::exists(linuxTarball))
            qFatal("the Linux source is missing: apt-get install linux-source-6.1");
        std::printf("unpacking %s ...\n", linuxTarball);
        std::fflush(stdout);
        QProcess tar;
        tar.start("tar", {"-xJf", linuxTarball, "-C", work.path()});
        tar.waitForFinished(-1);
        if (tar.exitCode() != 0)
            qFatal("tar failed: %s", tar.readAllStandardError().constData());
        const QStringList unpacked = QDir(work.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (unpacked.isEmpty())
            qFatal("the tarball holds no folder");
        treeRoot = work.filePath(unpacked.first());
    }
    const QString rgOutput = work.filePath("rg-output.txt");
    std::printf("tree: %s; %d repetitions per figure, panel and rg interleaved at random; "
                "this machine has %d cores\n",
                qPrintable(treeRoot), repetitions, QThread::idealThreadCount());
    // Warm the page cache.
    timeRipgrep(treeRoot, {"warm-up", "warm_up_the_cache", false, false}, false, rgOutput);

    const QString self = app.applicationFilePath();
    const Case cases[] = {
        {"case-insensitive literal PM_RESUME", "PM_RESUME", false, false},
        {"whole word, case-insensitive resume", "resume", true, false},
        {"regex pm_[a-z]+_resume", "pm_[a-z]+_resume", false, true},
    };
    for (const Case &c : cases) {
        compareWithRipgrep(self, treeRoot, c, false, rgOutput);
        compareWithRipgrep(self, treeRoot, c, true, rgOutput);
    }

    QDir(work.path()).mkdir("fill");
    reportFill(work.filePath("fill"));

    QDir(work.path()).mkdir("cancel");
    reportCancel(work.filePath("cancel"));

    QDir(work.path()).mkdir("huge");
    const QString hugeFolder = work.filePath("huge");
    writeHugeFile(hugeFolder + "/huge.c", qint64(1) << 30);
    reportMemory(self, hugeFolder, "literal", "NEEDLE", false);
    reportMemory(self, hugeFolder, "regex", "needle_\\w+", true);
    return 0;
}
