// What the recovery copies cost, each figure against its peer in the same run:
// - a key press in a modified 200,000-line document that the store watches, against
//   the same key press in the same document unwatched (limit 1.05);
// - writing the copy of a 10 MB document, against saving the document (limit 1.0); the
//   copy is put on the disk by a worker afterwards, which each iteration waits for
//   outside the measured time;
// - closing the main window with 20 modified tabs, against closing it with the same
//   20 tabs unmodified (limit 1.2): with every copy written at the pauses, right
//   after typing into one tab, and, as the worst case, with all 20 copies still due.
// Every iteration times both sides one after the other in the same state, so that
// the load of the machine changes both alike; the figures are medians.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "editor/recoverycopywriter.h"
#include "editor/recoveryfolder.h"
#include "editor/recoverystore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

QTemporaryDir *workDir = nullptr;

// Lines of C++ of a usual length, numbered so that no two are alike.
QString sourceLines(int lines)
{
    QString text;
    text.reserve(lines * 48);
    for (int line = 1; line <= lines; ++line) {
        text += QStringLiteral("    int value%1 = compute(%1, other); // step %1\n").arg(line);
    }
    return text;
}

template<typename Function>
double microseconds(Function function)
{
    QElapsedTimer timer;
    timer.start();
    function();
    return double(timer.nsecsElapsed()) / 1e3;
}

// One figure: the measured side, its peer and their ratio, iteration by iteration.
class SideBySide
{
public:
    explicit SideBySide(benchmark::State &state)
        : state(state)
    { }

    ~SideBySide()
    {
        if (ratios.empty())
            return;
        state.counters["peer_us"] = median(peers);
        state.counters["measured_us"] = median(measured);
        state.counters["ratio"] = median(ratios);
    }

    void add(double measuredUs, double peerUs)
    {
        state.SetIterationTime(measuredUs / 1e6);
        measured.push_back(measuredUs);
        peers.push_back(peerUs);
        ratios.push_back(measuredUs / peerUs);
    }

private:
    benchmark::State &state;
    std::vector<double> peers;
    std::vector<double> measured;
    std::vector<double> ratios;
};

void press(QWidget *widget, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QApplication::sendEvent(widget, &up);
}

// The key press itself, where the store notes the change; what the event loop
// does afterwards (painting, and the copy when typing pauses) is not in it. The two
// editors swap roles every 50 iterations, so that whatever sets one editor apart
// from the other (where its memory lies) counts on both sides alike.
void keyPress(benchmark::State &state)
{
    const QString text = sourceLines(200000);
    const QString folder = workDir->filePath(QStringLiteral("keys"));
    Settings settings;
    RecoveryStore store(folder);
    CodeEditor first(&settings);
    CodeEditor second(&settings);
    for (CodeEditor *editor : {&first, &second}) {
        editor->resize(1000, 800);
        editor->show();
        editor->setPlainText(text);
        editor->moveCursor(QTextCursor::End);
        editor->moveCursor(QTextCursor::Up);
        press(editor, Qt::Key_X, QStringLiteral("x"));
    }
    CodeEditor *watched = &second;
    CodeEditor *plain = &first;
    QCoreApplication::processEvents();

    SideBySide figures(state);
    int iteration = 0;
    for (auto _ : state) {
        if (iteration % 50 == 0) {
            state.PauseTiming();
            // The first swap comes before any copy was written.
            const QString copy = store.discard(watched->document());
            if (!copy.isEmpty()) {
                QFile::remove(copy);
                QFile::remove(QFileInfo(copy).dir().filePath(
                    RecoveryFolder::infoName(QFileInfo(copy).fileName())));
            }
            std::swap(watched, plain);
            store.watch(watched->document(), QStringLiteral("/nowhere/big.cpp"),
                        [] { return true; });
            state.ResumeTiming();
        }
        const auto one = [](CodeEditor *editor) {
            return microseconds([editor] { press(editor, Qt::Key_A, QStringLiteral("a")); });
        };
        double withCopies = 0;
        double without = 0;
        if (iteration % 2 == 0) {
            withCopies = one(watched);
            without = one(plain);
        } else {
            without = one(plain);
            withCopies = one(watched);
        }
        ++iteration;
        figures.add(withCopies, without);
        press(watched, Qt::Key_Backspace, QString());
        press(plain, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
    }
    store.discardAll();
}

// The copy as it is written at a pause (discarding writes the pending copy at
// once), against "Speichern" of the same text into the same folder.
void copyOfTenMegabytes(benchmark::State &state)
{
    const QString text = sourceLines(220000);
    if (text.size() < 10 * 1000 * 1000) {
        state.SkipWithError("the document is smaller than 10 MB");
        return;
    }
    Settings settings;
    const QString folder = workDir->filePath(QStringLiteral("large"));
    QDir().mkpath(folder);
    RecoveryCopyWriter copyWriter;
    RecoveryStore::Options options;
    options.copyWriter = &copyWriter;
    RecoveryStore store(folder + QStringLiteral("/recovery"), options);
    CodeEditor editor(&settings);
    editor.setPlainText(text);
    const QString savedPath = folder + QStringLiteral("/big.cpp");

    SideBySide figures(state);
    for (auto _ : state) {
        editor.document()->setModified(true);
        bool saved = false;
        const double save = microseconds([&] { saved = editor.saveFile(savedPath); });
        if (!saved) {
            state.SkipWithError("the save failed");
            return;
        }

        editor.document()->setModified(true);
        store.watch(editor.document(), savedPath, [] { return true; });
        QString copy;
        const double write = microseconds([&] { copy = store.discard(editor.document()); });
        if (copy.isEmpty() || QFileInfo(copy).size() != QFileInfo(savedPath).size()) {
            state.SkipWithError("the copy does not hold the saved text");
            return;
        }
        figures.add(write, save);
        copyWriter.waitForCopies();
        QFile::remove(copy);
        QFile::remove(
            QFileInfo(copy).dir().filePath(RecoveryFolder::infoName(QFileInfo(copy).fileName())));
    }
}

struct Window
{
    std::unique_ptr<MainWindow> window;
    EditorPanel *panel = nullptr;
};

// How many tabs hold changes that typing made after the last pause when the window
// closes, so that the close writes their copies.
enum class Pending { None, CurrentTab, EveryTab };

// A main window with the 20 files open, each changed by one key when `modify` is set.
Window openWindow(const QStringList &files, bool modify, Pending pending,
                  RecoveryCopyWriter &copyWriter)
{
    Window made;
    made.window = std::make_unique<MainWindow>(&copyWriter);
    made.window->show();
    made.panel = made.window->findChild<EditorPanel *>();
    RecoveryStore *store = made.panel->recoveryStore();
    store->setPauseInterval(pending == Pending::EveryTab ? 3600 * 1000 : 0);
    for (const QString &path : files)
        made.panel->openFile(path);
    auto *tabs = made.panel->findChild<QTabWidget *>();
    const auto type = [tabs](int index) {
        tabs->setCurrentIndex(index);
        press(tabs->widget(index)->findChild<QPlainTextEdit *>(), Qt::Key_Z, QStringLiteral("z"));
    };
    for (int i = 0; modify && i < tabs->count(); ++i)
        type(i);
    QCoreApplication::processEvents();
    store->setPauseInterval(3600 * 1000);
    if (modify && pending == Pending::CurrentTab)
        type(tabs->count() - 1);
    return made;
}

// The close is over when the window is gone. The copies it leaves to workers are
// waited for outside the measured time, so that they cannot slow the next close.
double closeWindow(Window &open, RecoveryCopyWriter &copyWriter)
{
    const double closing = microseconds([&] {
        open.window->close();
        open.window.reset();
    });
    copyWriter.waitForCopies();
    return closing;
}

void closeWithModifiedTabs(benchmark::State &state, Pending pending)
{
    const QString folder = workDir->filePath(QStringLiteral("tabs"));
    QDir().mkpath(folder);
    QStringList files;
    const QByteArray content = sourceLines(2000).toUtf8();
    for (int i = 0; i < 20; ++i) {
        const QString path = folder + QStringLiteral("/file%1.cpp").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            state.SkipWithError("cannot write the files");
            return;
        }
        files << path;
    }
    const QString recovery = RecoveryStore::defaultFolder();
    RecoveryCopyWriter copyWriter;

    SideBySide figures(state);
    bool modifiedFirst = true;
    for (auto _ : state) {
        double modified = 0;
        double unmodified = 0;
        if (modifiedFirst) {
            Window changed = openWindow(files, true, pending, copyWriter);
            modified = closeWindow(changed, copyWriter);
            Window clean = openWindow(files, false, pending, copyWriter);
            unmodified = closeWindow(clean, copyWriter);
        } else {
            Window clean = openWindow(files, false, pending, copyWriter);
            unmodified = closeWindow(clean, copyWriter);
            Window changed = openWindow(files, true, pending, copyWriter);
            modified = closeWindow(changed, copyWriter);
        }
        modifiedFirst = !modifiedFirst;
        const int copies
            = int(QDir(recovery).entryList({QStringLiteral("*_file*.cpp")}, QDir::Files).size());
        if (copies != 20) {
            state.SkipWithError("the close did not leave the 20 copies");
            return;
        }
        QDir(recovery).removeRecursively();
        figures.add(modified, unmodified);
    }
}

void closeWithCopiesWritten(benchmark::State &state)
{
    closeWithModifiedTabs(state, Pending::None);
}

void closeRightAfterTyping(benchmark::State &state)
{
    closeWithModifiedTabs(state, Pending::CurrentTab);
}

void closeWithEveryCopyPending(benchmark::State &state)
{
    closeWithModifiedTabs(state, Pending::EveryTab);
}

// Prints the runs as usual and keeps each benchmark's counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, benchmark::UserCounters> counters;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (!run.error_occurred)
                counters[run.run_name.function_name] = run.counters;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quelltor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quelltor"));
    benchmark::Initialize(&argc, argv);
    QTemporaryDir work;
    workDir = &work;

    const std::tuple<const char *, void (*)(benchmark::State &), int> figures[] = {
        {"keyPress", keyPress, 1500},
        {"copyOfTenMegabytes", copyOfTenMegabytes, 7},
        {"closeWithCopiesWritten", closeWithCopiesWritten, 21},
        {"closeRightAfterTyping", closeRightAfterTyping, 21},
        {"closeWithEveryCopyPending", closeWithEveryCopyPending, 21},
    };
    for (const auto &[name, function, iterations] : figures) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(iterations);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nmedians of the iterations\n");
    std::printf("%-48s %12s %12s %7s %6s\n", "operation", "peer us", "measured us", "ratio",
                "limit");
    const std::tuple<const char *, const char *, double> rows[] = {
        {"key press, 200,000 lines, copies on vs off", "keyPress", 1.05},
        {"copy of 10 MB vs save of it", "copyOfTenMegabytes", 1.0},
        {"close, 20 modified tabs, copies written", "closeWithCopiesWritten", 1.2},
        {"close, 20 modified tabs, just typed in one", "closeRightAfterTyping", 1.2},
        {"close, 20 modified tabs, all 20 copies due", "closeWithEveryCopyPending", 1.2},
    };
    for (const auto &[label, name, limit] : rows) {
        const auto found = reporter.counters.find(name);
        if (found == reporter.counters.end())
            continue;
        const benchmark::UserCounters &counters = found->second;
        std::printf("%-48s %12.1f %12.1f %7.3f %6.2f\n", label, counters.at("peer_us").value,
                    counters.at("measured_us").value, counters.at("ratio").value, limit);
    }
    return 0;
}
