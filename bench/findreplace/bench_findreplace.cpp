// What one keystroke in the search field (highlight and count) and one "Alle ersetzen"
// cost on a large document, each against one plain QTextDocument::find scan over the
// same document for the same text. Every iteration times the scan and the operation
// side by side in the same state of the document, so that the load of the machine
// changes both alike; the figures are medians over the iterations.
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "search/searchpanel.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr int lineCount = 100000;
constexpr int matchEvery = 10; // 10,000 matches in 100,000 lines
const QString needle = QStringLiteral("quelltorsuche");

// Lines of the C and C++ headers on this machine, every tenth one carrying the needle.
QString buildDocument()
{
    QStringList lines;
    lines.reserve(lineCount);
    const QStringList roots
        = {QStringLiteral("/usr/include/x86_64-linux-gnu/qt6"), QStringLiteral("/usr/include")};
    for (const QString &root : roots) {
        QDirIterator files(root, {QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext() && lines.size() < lineCount) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QTextStream in(&file);
            QString line;
            while (in.readLineInto(&line) && lines.size() < lineCount) {
                if (line.contains(needle, Qt::CaseInsensitive))
                    continue;
                if (lines.size() % matchEvery == 0)
                    line += QLatin1Char(' ') + needle;
                lines.append(line);
            }
        }
        if (lines.size() == lineCount)
            break;
    }
    return lines.size() == lineCount ? lines.join(QLatin1Char('\n')) : QString();
}

struct Bench
{
    QString text;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QWidget> window;
    CodeEditor *editor = nullptr;
    SearchPanel *panel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QPushButton *replaceAllButton = nullptr;
};

Bench *bench = nullptr;

int scanCount(const QTextDocument *document)
{
    int count = 0;
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    while (!(cursor = document->find(needle, cursor)).isNull())
        ++count;
    return count;
}

template<typename Function>
double milliseconds(Function function)
{
    QElapsedTimer timer;
    timer.start();
    function();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One figure: the operation, its peer scan and their ratio, iteration by iteration.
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
        state.counters["scan_ms"] = median(scans);
        state.counters["operation_ms"] = median(operations);
        state.counters["ratio"] = median(ratios);
    }

    // Times the scan, then, after the untimed preparation, the operation; the manual
    // time of the iteration is the operation's.
    template<typename Scan, typename Operation, typename Prepare>
    void measure(Scan scan, Operation operation, Prepare prepare)
    {
        int count = 0;
        const double scanTime = milliseconds([&] { count = scan(); });
        if (count != lineCount / matchEvery)
            state.SkipWithError("the document does not hold the expected matches");
        prepare();
        const double operationTime = milliseconds(operation);
        state.SetIterationTime(operationTime / 1000);
        scans.push_back(scanTime);
        operations.push_back(operationTime);
        ratios.push_back(operationTime / scanTime);
    }

private:
    benchmark::State &state;
    std::vector<double> scans;
    std::vector<double> operations;
    std::vector<double> ratios;
};

void loadDocument()
{
    bench->searchEdit->clear();
    bench->editor->setPlainText(bench->text);
    QCoreApplication::processEvents();
}

int scanDocument()
{
    return scanCount(bench->editor->document());
}

void typeNeedle()
{
    bench->searchEdit->setText(needle);
    QCoreApplication::processEvents();
}

// The keystroke that completes the search text in an empty field, the repaint it causes
// included. A found match lays out its line, so after the first scan the peer and the
// keystroke find the 10,000 lines laid out.
void keystroke(benchmark::State &state)
{
    loadDocument();
    scanDocument();
    SideBySide figures(state);
    for (auto _ : state) {
        bench->searchEdit->clear();
        QCoreApplication::processEvents();
        figures.measure(scanDocument, typeNeedle, [] {});
    }
    bench->searchEdit->clear();
}

// The same keystroke while the text typed before it has its 10,000 matches highlighted.
void keystrokeOverHighlights(benchmark::State &state)
{
    loadDocument();
    scanDocument();
    SideBySide figures(state);
    for (auto _ : state) {
        bench->searchEdit->setText(needle.left(needle.size() - 1));
        QCoreApplication::processEvents();
        figures.measure(scanDocument, typeNeedle, [] {});
    }
    bench->searchEdit->clear();
}

// The first keystroke after loading, against the first scan after loading: both lay out
// the 10,000 lines.
void keystrokeAfterLoading(benchmark::State &state)
{
    SideBySide figures(state);
    for (auto _ : state) {
        loadDocument();
        figures.measure(scanDocument, typeNeedle, loadDocument);
    }
    bench->searchEdit->clear();
}

// "Alle ersetzen" while the 10,000 matches are highlighted, up to the answered report.
void replaceAll(benchmark::State &state)
{
    SideBySide figures(state);
    for (auto _ : state) {
        loadDocument();
        typeNeedle();
        figures.measure(
            scanDocument,
            [] {
                // The report opens as a modal box once the replacements are done.
                QTimer::singleShot(0, [] {
                    if (QWidget *box = QApplication::activeModalWidget())
                        box->close();
                });
                bench->replaceAllButton->click();
            },
            [] {});
        if (scanDocument() != 0)
            state.SkipWithError("matches are left after replacing all");
    }
    bench->searchEdit->clear();
}

// The same on a document that has never shown the highlights. A document keeps the
// room it once made for 10,000 live cursors and walks all of it at every insertion,
// even after the cursors are gone; this figure shows the replace loop without that.
void replaceAllNeverHighlighted(benchmark::State &state)
{
    SideBySide figures(state);
    for (auto _ : state) {
        bench->panel->setEditor(nullptr);
        bench->searchEdit->setText(needle);
        auto *editor = new CodeEditor(bench->settings.get(), bench->window.get());
        editor->setPlainText(bench->text);
        bench->panel->setEditor(editor);
        scanCount(editor->document());
        figures.measure([editor] { return scanCount(editor->document()); },
                        [] {
                            QTimer::singleShot(0, [] {
                                if (QWidget *box = QApplication::activeModalWidget())
                                    box->close();
                            });
                            bench->replaceAllButton->click();
                        },
                        [] {});
        if (scanCount(editor->document()) != 0)
            state.SkipWithError("matches are left after replacing all");
        bench->panel->setEditor(bench->editor);
        delete editor;
    }
    bench->searchEdit->clear();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Bench state;
    state.text = buildDocument();
    if (state.text.isEmpty()) {
        std::fprintf(stderr, "Not enough header lines on this machine for %d lines.\n", lineCount);
        return 1;
    }
    state.settings = std::make_unique<Settings>();
    state.window = std::make_unique<QWidget>();
    state.editor = new CodeEditor(state.settings.get(), state.window.get());
    state.panel = new SearchPanel(state.window.get());
    state.panel->setEditor(state.editor);
    state.searchEdit = state.panel->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    state.replaceAllButton
        = state.panel->findChild<QPushButton *>(QStringLiteral("replaceAllButton"));
    state.window->resize(900, 700);
    state.window->show();
    state.panel->activate();
    bench = &state;

    const std::pair<const char *, void (*)(benchmark::State &)> figures[] = {
        {"keystroke", keystroke},
        {"keystrokeOverHighlights", keystrokeOverHighlights},
        {"keystrokeAfterLoading", keystrokeAfterLoading},
        {"replaceAll", replaceAll},
        {"replaceAllNeverHighlighted", replaceAllNeverHighlighted},
    };
    for (const auto &[name, function] : figures) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(7);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%d lines, %d matches of \"%s\"; medians of the iterations\n", lineCount,
                lineCount / matchEvery, qPrintable(needle));
    std::printf("%-36s %12s %14s %7s %6s\n", "operation", "scan ms", "operation ms", "ratio",
                "limit");
    const std::tuple<const char *, const char *, int> rows[] = {
        {"keystroke (highlight + count)", "keystroke", 2},
        {"keystroke over 10,000 highlights", "keystrokeOverHighlights", 2},
        {"first keystroke after loading", "keystrokeAfterLoading", 2},
        {"Alle ersetzen, matches highlighted", "replaceAll", 4},
        {"Alle ersetzen, never highlighted", "replaceAllNeverHighlighted", 4},
    };
    for (const auto &[label, name, limit] : rows) {
        const auto found = reporter.counters.find(name);
        if (found == reporter.counters.end() || !found->second.count("ratio"))
            continue;
        benchmark::UserCounters &counters = found->second;
        std::printf("%-36s %12.2f %14.2f %7.2f %6d\n", label, double(counters["scan_ms"]),
                    double(counters["operation_ms"]), double(counters["ratio"]), limit);
    }
    return 0;
}
