// How long the editor panel takes to bring back a stored session of 200 and of 2,000
// existing files, as at start-up (the window not yet shown), and how the two compare:
// restoring has to grow linearly with the number of files. Each run also checks that
// it restored every tab, in order, with its close button (placed, or kept for when the tab
// is first on screen) and the stored current tab.
#include "benchsupport.h"
#include "core/settings.h"
#include "editor/editorpanel.h"
#include "editor/editortab.h"
#include "editor/editortabbar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const int sessionSizes[] = {200, 2000};
std::map<int, QStringList> sessions;
std::map<int, std::vector<double>> secondsBySize;
std::vector<double> oneByOneSeconds;

// A small C++ source of about 2 KB, different for every file.
QByteArray sourceText(int number)
{
    QByteArray text = "#include <vector>\n\nnamespace session {\n\n";
    for (int function = 0; function < 12; ++function) {
        text += "int function" + QByteArray::number(number) + "_" + QByteArray::number(function)
            + "(const std::vector<int> &values)\n{\n    int sum = 0;\n"
              "    for (int value : values)\n        sum += value * "
            + QByteArray::number(function + 1) + ";\n    return sum;\n}\n\n";
    }
    return text + "} // namespace session\n";
}

QStringList writeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path
            = QDir(folder).filePath(QStringLiteral("file%1.cpp").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sourceText(i)) < 0)
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

void checkRestored(EditorPanel &panel, const QStringList &files, const QString &active)
{
    auto *tabs = panel.findChild<QTabWidget *>();
    if (panel.openFilePaths() != files || panel.activeFilePath() != active)
        qFatal("the restored tabs or the current tab differ from the session");
    auto *bar = static_cast<EditorTabBar *>(tabs->tabBar());
    for (int i = 0; i < tabs->count(); ++i) {
        if (!bar->hasCloseButton(i) || !tabs->isTabVisible(i))
            qFatal("tab %d has no close button or is hidden", i);
    }
}

// Times `open` bringing back the session of `size` files into a fresh panel, once per
// iteration, and keeps each figure in `seconds`.
template<typename Open>
void timeSession(benchmark::State &state, int size, std::vector<double> &seconds, Open open)
{
    const QStringList &files = sessions.at(size);
    const QString active = files.at(files.size() / 3);
    for (auto _ : state) {
        Settings settings;
        auto *panel = new EditorPanel(&settings);
        QElapsedTimer timer;
        timer.start();
        open(*panel, files, active);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
        checkRestored(*panel, files, active);
        delete panel;
        QApplication::processEvents();
    }
}

void restoreSession(benchmark::State &state, int size)
{
    timeSession(state, size, secondsBySize[size],
                [](EditorPanel &panel, const QStringList &files, const QString &active) {
                    panel.restoreSession(files, active);
                });
}

// The road a session took before it was restored in one go, as the peer of the 200-file
// figure: one openFile per path, then the current tab.
void openOneByOne(benchmark::State &state, int size)
{
    timeSession(state, size, oneByOneSeconds,
                [](EditorPanel &panel, const QStringList &files, const QString &active) {
                    for (const QString &path : files)
                        panel.openFile(path);
                    panel.openFile(active);
                });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);

    QTemporaryDir work;
    for (const int size : sessionSizes) {
        sessions[size] = writeFiles(work.filePath(QString::number(size)), size);
        benchmark::RegisterBenchmark(("restoreSession/" + std::to_string(size)).c_str(),
                                     restoreSession, size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5);
    }

    benchmark::RegisterBenchmark("openOneByOne/200", openOneByOne, 200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5);

    std::vector<char *> benchmarkArguments {argv[0]};
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    benchmarkArguments.push_back(interleave.data());
    for (int i = 1; i < argc; ++i)
        benchmarkArguments.push_back(argv[i]);
    int benchmarkArgc = int(benchmarkArguments.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (secondsBySize[200].empty() || secondsBySize[2000].empty())
        return 0;
    const double small = median(secondsBySize[200]);
    const double large = median(secondsBySize[2000]);
    std::printf("restoring a session, median of %zu runs each: 200 files %.3f s, 2,000 files "
                "%.3f s (target 3 s), ratio %.1f (target 15)\n",
                secondsBySize[2000].size(), small, large, large / small);
    if (!oneByOneSeconds.empty())
        std::printf("opening the 200 files one by one instead: %.3f s, %.1f times the restore\n",
                    median(oneByOneSeconds), median(oneByOneSeconds) / small);
    return 0;
}
