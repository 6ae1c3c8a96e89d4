// How the file tree answers while it shows big folders: for a project folder holding a folder
// of 50, of 50,000 and of 1,000,000 empty files, the longest time the event loop is kept from
// its events while that folder is expanded and listed, the time that listing takes, then the
// End key in the expanded tree and the tree's context menu, each until the event loop is idle
// again. It prints each figure and the End key and menu times of the big folders as a multiple
// of their time with 50 files. Then the longest time quitting would wait for the workers when
// the project is closed while the big folder is being read, at ten moments of the reading;
// last, the longest stall while the tree follows every second file of it removed on disk.
// The folders are made in a temporary folder ("--dir FOLDER", the system's by default);
// 1,000,000 files take a while to make. "--sizes 50,50000" runs only the sizes named;
// "--runs N" repeats the key and the menu N times (median).

#include "benchsupport.h"
#include "filetree/fileiconprovider.h"
#include "filetree/filetreepanel.h"
#include "filetree/projecttreemodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The event loop counts as idle once it has answered every few milliseconds for this long.
constexpr qint64 quietMilliseconds = 300;
constexpr qint64 answeringMilliseconds = 20;

// Ticks a precise timer every millisecond and keeps the longest gap between two ticks: the
// longest time in which the event loop could not answer.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            if (now - last > answeringMilliseconds * 1000000)
                quietSince = now;
            last = now;
        });
    }

    void start()
    {
        clock.start();
        last = quietSince = clock.nsecsElapsed();
        longest = 0;
        timer.start();
    }

    // Runs the event loop until `done` holds and the loop has been answering for a while.
    // Returns the seconds until then, the quiet time at the end not counted.
    template<typename Done>
    double runUntilIdle(Done done)
    {
        qint64 doneAt = -1;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.nsecsElapsed();
            if (doneAt < 0 && done())
                doneAt = now;
            if (doneAt >= 0 && now - std::max(doneAt, quietSince) > quietMilliseconds * 1000000)
                return double(std::max(doneAt, quietSince)) / 1e9;
        }
    }

    double longestSeconds() const { return double(longest) / 1e9; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 quietSince = 0;
    qint64 longest = 0;
};

void makeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const QByteArray base = QFile::encodeName(folder) + "/datei";
    for (int i = 0; i < count; ++i) {
        const QByteArray path = base + QByteArray::number(i);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            qFatal("cannot make %s", path.constData());
        ::close(fd);
    }
}

struct Figures
{
    double longestStall = 0;
    double listing = 0;
    double endKey = 0;
    double menu = 0;
    double quitWait = 0;
    double removalStall = 0;
};

QTreeView *treeOf(FileTreePanel &panel)
{
    return panel.findChild<QTreeView *>();
}

// Runs the context menu at the first row and closes it once the menu's loop is idle after its
// first paint; returns the seconds from the request until then.
double timeMenu(FileTreePanel &panel, StallMeter &meter)
{
    QTreeView *view = treeOf(panel);
    QElapsedTimer clock;
    qint64 painted = -1;
    qint64 idle = -1;
    QPointer<QMenu> shown;
    class PaintWatch : public QObject
    {
    public:
        std::function<void(QObject *)> onPaint;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<QMenu *>(watched))
                onPaint(watched);
            return false;
        }
    } watch;
    watch.onPaint = [&](QObject *menu) {
        if (painted < 0) {
            painted = clock.nsecsElapsed();
            shown = static_cast<QMenu *>(menu);
            // A zero timer fires once the events queued before it are handled.
            QTimer::singleShot(0, shown, [&] {
                idle = clock.nsecsElapsed();
                shown->close();
            });
        }
    };
    qApp->installEventFilter(&watch);
    const QPoint at = view->visualRect(view->model()->index(0, 0, view->rootIndex())).center();
    clock.start();
    emit view->customContextMenuRequested(at);
    qApp->removeEventFilter(&watch);
    if (idle < 0)
        qFatal("the menu was never painted");
    // Settles what closing the menu queued, so that it does not fall into the next figure.
    meter.start();
    meter.runUntilIdle([] { return true; });
    return double(idle) / 1e9;
}

double timeEndKey(FileTreePanel &panel, StallMeter &meter)
{
    QTreeView *view = treeOf(panel);
    view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
    view->scrollToTop();
    meter.runUntilIdle([] { return true; });
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    // The key is handled at once; the scrolled view is laid out and painted from the loop.
    view->viewport()->repaint();
    const double handled = double(clock.nsecsElapsed()) / 1e9;
    meter.start();
    return handled + meter.runUntilIdle([] { return true; });
}

// A model of its own workers reads the big folder; after `delay` seconds the model goes, and
// the workers are waited for as quitting waits for them. Returns the seconds of that wait.
double quitWaitDuringReading(const QString &project, double delay)
{
    QThreadPool workers;
    FileIconProvider icons;
    auto *model = new ProjectTreeModel(&icons, nullptr, &workers);
    model->setRootPath(project);
    const QModelIndex big = model->index(QDir(project).filePath(QStringLiteral("gross")));
    model->fetchMore(big);
    QThread::usleep(static_cast<unsigned long>(delay * 1e6));
    delete model;
    QElapsedTimer clock;
    clock.start();
    workers.waitForDone();
    return double(clock.nsecsElapsed()) / 1e9;
}

Figures measure(const QString &project, int count, int runs)
{
    QWidget window;
    window.resize(400, 800);
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new FileTreePanel(&window);
    layout->addWidget(panel);
    window.show();
    StallMeter meter;
    meter.start();
    panel->setRootPath(project);
    QTreeView *view = treeOf(*panel);
    auto *model = qobject_cast<ProjectTreeModel *>(view->model());
    const QString bigPath = QDir(project).filePath(QStringLiteral("gross"));
    meter.runUntilIdle([&] { return model->rowCount(view->rootIndex()) == 1; });
    view->setFocus();

    Figures figures;
    meter.start();
    const QModelIndex big = model->index(bigPath);
    view->expand(big);
    figures.listing = meter.runUntilIdle([&] { return model->rowCount(big) == count; });
    figures.longestStall = meter.longestSeconds();

    std::vector<double> endKeys;
    std::vector<double> menus;
    for (int run = 0; run < runs; ++run) {
        endKeys.push_back(timeEndKey(*panel, meter));
        menus.push_back(timeMenu(*panel, meter));
    }
    figures.endKey = median(endKeys);
    figures.menu = median(menus);
    if (view->currentIndex().parent() != big || view->currentIndex().row() != count - 1)
        qFatal("the End key did not reach the last entry of the big folder");
    for (int moment = 0; moment < 10; ++moment)
        figures.quitWait = std::max(figures.quitWait,
                                    quitWaitDuringReading(project, figures.listing * moment / 10));
    // The files go before the clock starts, and the tree hears of it when the loop runs.
    const QByteArray base = QFile::encodeName(bigPath) + "/datei";
    for (int i = 0; i < count; i += 2)
        ::unlink((base + QByteArray::number(i)).constData());
    meter.start();
    meter.runUntilIdle([&] { return model->rowCount(big) == count / 2; });
    figures.removalStall = meter.longestSeconds();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString base = QDir::tempPath();
    std::vector<int> sizes {50, 50000, 1000000};
    int runs = 3;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--dir")) {
            base = arguments.at(i + 1);
        } else if (arguments.at(i) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &size : arguments.at(i + 1).split(QLatin1Char(',')))
                sizes.push_back(size.toInt());
        } else if (arguments.at(i) == QLatin1String("--runs")) {
            runs = std::max(1, arguments.at(i + 1).toInt());
        }
    }

    QTemporaryDir temp(QDir(base).filePath(QStringLiteral("bench_filetree-XXXXXX")));
    if (!temp.isValid())
        qFatal("cannot make a folder in %s", qPrintable(base));
    // A menu and a key once before anything is timed, so that no size pays for the first use
    // of the style, the fonts and the menu.
    makeFiles(temp.filePath(QStringLiteral("warm/gross")), 5);
    measure(temp.filePath(QStringLiteral("warm")), 5, 1);

    std::map<int, Figures> figures;
    for (const int size : sizes) {
        const QString project = temp.filePath(QStringLiteral("p%1").arg(size));
        std::printf("making %d files...\n", size);
        std::fflush(stdout);
        makeFiles(project + QStringLiteral("/gross"), size);
        figures[size] = measure(project, size, runs);
        const Figures &f = figures[size];
        std::printf("%8d entries: longest stall %8.1f ms, listed in %8.1f ms, End key %8.1f ms, "
                    "menu %8.1f ms\n",
                    size, f.longestStall * 1e3, f.listing * 1e3, f.endKey * 1e3, f.menu * 1e3);
        std::printf("%8d entries: longest stall while every second one is removed %8.1f ms, "
                    "quitting waits up to %8.1f ms\n",
                    size, f.removalStall * 1e3, f.quitWait * 1e3);
        std::fflush(stdout);
        QDir(project).removeRecursively();
    }
    if (figures.count(50)) {
        const Figures &small = figures.at(50);
        for (const auto &[size, f] : figures) {
            if (size != 50)
                std::printf("%8d entries: End key %.2fx, menu %.2fx the time with 50 files\n", size,
                            f.endKey / small.endKey, f.menu / small.menu);
        }
    }
    return 0;
}
