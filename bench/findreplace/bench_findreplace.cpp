// What the find/replace bar costs on large documents, each figure against a peer timed
// side by side in the same iteration, so that the load of the machine changes both alike;
// the figures are medians over the iterations.
//
// The reference of the scans is one QTextDocument::find over the whole document for a
// text that does not occur in it: the cost of looking at the text once.
// - One keystroke in the search field (scan, count, highlights, one paint) on 10 MB of
//   C and C++ headers, for "e" as a literal, a whole word and an expression; and "b" as an
//   expression in one 400 kB line against the same keystroke as plain text.
// - While those highlights are live, a repaint and a one-page scroll against the same
//   rows, equally highlighted, of a 1,500-line document.
// - A key press in the editor after the search against one in the same text never
//   searched, and the process's memory after the search against before it.
// - "Alle ersetzen" of 10,000 matches in 100,000 lines while they are highlighted.
// - The keystroke on a document with a 5 MB line, against a scan and an unlit paint.
// - The longest time the window does not answer while an expression that makes the engine
//   backtrack to its limit on every line is typed, against the same keys as plain text.
// - "Alle ersetzen" on one 1 MB line against the same text in its lines, in the window with
//   the matches in view highlighted, up to the idle loop; the same read from C++ files, with
//   the highlighter's colours; by a text with a line break, which splits the long line at
//   every match; and in the document alone.
// One figure alone: --benchmark_filter=replaceAllLongLine/ (the 10 MB of headers and the
// windows of the memory figure are still loaded first).
#include "benchsupport.h"
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "search/documentsearch.h"
#include "search/searchpanel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace {

const QString absentText = QStringLiteral("quelltorfehlt");

// Whole C and C++ headers of this machine, joined until the text holds `size` characters
// (about as many bytes of UTF-8); a header that holds the absent text is left out.
QString headerText(qsizetype size)
{
    QString text;
    text.reserve(size + 100000);
    const QStringList roots
        = {QStringLiteral("/usr/include/x86_64-linux-gnu/qt6"), QStringLiteral("/usr/include")};
    for (const QString &root : roots) {
        QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.hpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext() && text.size() < size) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QString content = QString::fromUtf8(file.readAll());
            if (!content.contains(absentText, Qt::CaseInsensitive))
                text += content;
        }
        if (text.size() >= size)
            break;
    }
    return text.size() >= size ? text : QString();
}

// 100,000 header lines, every tenth one carrying the replaced word.
const QString replacedWord = QStringLiteral("quelltorsuche");
QString replaceDocument(const QString &headers)
{
    QStringList lines = headers.split(QLatin1Char('\n'));
    if (lines.size() < 100000)
        return QString();
    lines.resize(100000);
    for (qsizetype i = 0; i < lines.size(); i += 10)
        lines[i] += QLatin1Char(' ') + replacedWord;
    return lines.join(QLatin1Char('\n'));
}

// One editor with its own bar in a window of its own.
struct Window
{
    QWidget widget;
    CodeEditor *editor;
    SearchPanel *panel;
    QLineEdit *searchEdit;

    Window(Settings *settings, const QString &text, bool readOnly = false)
    {
        auto *layout = new QVBoxLayout(&widget);
        editor = new CodeEditor(settings, &widget);
        panel = new SearchPanel(&widget);
        layout->addWidget(editor);
        layout->addWidget(panel);
        panel->setEditor(editor);
        searchEdit = panel->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        widget.resize(900, 700);
        widget.show();
        panel->activate();
        editor->setReadOnly(readOnly);
        editor->setPlainText(text);
        paint();
    }

    void setOptions(bool wholeWord, bool regex)
    {
        panel->findChild<QCheckBox *>(QStringLiteral("wholeWordCheck"))->setChecked(wholeWord);
        panel->findChild<QCheckBox *>(QStringLiteral("regexCheck"))->setChecked(regex);
    }

    void paint()
    {
        editor->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    // The painted view, and then every event that is left, up to the loop with nothing
    // to do: the user's wait ends there, not with the first pass over the events.
    void settle()
    {
        paint();
        while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) { }
    }

    void scrollTo(int value)
    {
        editor->verticalScrollBar()->setValue(value);
        paint();
    }
};

struct Bench
{
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Window> large;
    std::unique_ptr<Window> small;
    std::unique_ptr<Window> untouched;
    QString headers;
    QString replaceText;
    double rssBefore = 0;
    double rssLive = 0;
    double rssAfter = 0;
    double rssTrimmed = 0;
};

Bench *bench = nullptr;

void referenceScan(const QTextDocument *document)
{
    const QTextCursor found = document->find(absentText, 0);
    benchmark::DoNotOptimize(found.isNull());
}

double megabytesResident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576
                             : 0;
}

double milliseconds(const std::function<void()> &function)
{
    QElapsedTimer timer;
    timer.start();
    function();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One figure: the operation, its peer and their ratio, iteration by iteration.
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
        state.counters["peer_ms"] = median(peers);
        state.counters["operation_ms"] = median(operations);
        state.counters["ratio"] = median(ratios);
    }

    // Times the peer, then, after the untimed preparation, the operation; the manual
    // time of the iteration is the operation's.
    void measure(const std::function<void()> &peer, const std::function<void()> &prepare,
                 const std::function<void()> &operation)
    {
        measure([] {}, peer, prepare, operation);
    }

    // The same, with an untimed preparation of the peer too.
    void measure(const std::function<void()> &preparePeer, const std::function<void()> &peer,
                 const std::function<void()> &prepare, const std::function<void()> &operation)
    {
        preparePeer();
        const double peerTime = milliseconds(peer);
        prepare();
        const double operationTime = milliseconds(operation);
        state.SetIterationTime(operationTime / 1000);
        peers.push_back(peerTime);
        operations.push_back(operationTime);
        ratios.push_back(operationTime / peerTime);
    }

private:
    benchmark::State &state;
    std::vector<double> peers;
    std::vector<double> operations;
    std::vector<double> ratios;
};

// The letter typed into the empty search field, up to the painted view.
void keystroke(benchmark::State &state, bool wholeWord, bool regex)
{
    Window &large = *bench->large;
    large.searchEdit->clear();
    large.setOptions(wholeWord, regex);
    large.paint();
    SideBySide figures(state);
    for (auto _ : state) {
        figures.measure([&] { referenceScan(large.editor->document()); },
                        [&] {
                            large.searchEdit->clear();
                            large.paint();
                        },
                        [&] {
                            large.searchEdit->setText(QStringLiteral("e"));
                            large.paint();
                        });
    }
    large.searchEdit->clear();
    large.setOptions(false, false);
}

void keystrokeLiteral(benchmark::State &state)
{
    keystroke(state, false, false);
}

void keystrokeWholeWord(benchmark::State &state)
{
    keystroke(state, true, false);
}

void keystrokeRegex(benchmark::State &state)
{
    keystroke(state, false, true);
}

// Both documents show "e" highlighted on the same rows: the small one holds the first
// 1,500 lines of the large one, both scrolled to the same place.
void lightBoth()
{
    for (Window *window : {bench->large.get(), bench->small.get()}) {
        window->searchEdit->setText(QStringLiteral("e"));
        window->scrollTo(600);
    }
}

void repaintLit(benchmark::State &state)
{
    lightBoth();
    SideBySide figures(state);
    for (auto _ : state)
        figures.measure([] { bench->small->paint(); }, [] {}, [] { bench->large->paint(); });
}

void scrollLit(benchmark::State &state)
{
    lightBoth();
    SideBySide figures(state);
    for (auto _ : state) {
        figures.measure(
            [] {
                bench->small->editor->verticalScrollBar()->triggerAction(
                    QAbstractSlider::SliderPageStepAdd);
                bench->small->paint();
            },
            [] {},
            [] {
                bench->large->editor->verticalScrollBar()->triggerAction(
                    QAbstractSlider::SliderPageStepAdd);
                bench->large->paint();
            });
        if (bench->small->editor->extraSelections().isEmpty()
            || bench->large->editor->extraSelections().isEmpty())
            state.SkipWithError("the highlights are gone");
        bench->small->scrollTo(600);
        bench->large->scrollTo(600);
    }
}

void typeLetter(Window &window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(window.editor, &press);
    QApplication::sendEvent(window.editor, &release);
    window.paint();
}

// A letter typed in the searched document against one typed in the same text that was
// never searched, both at the same place.
void keyPressAfterSearch(benchmark::State &state)
{
    SideBySide figures(state);
    for (auto _ : state)
        figures.measure([] { typeLetter(*bench->untouched); }, [] {},
                        [] { typeLetter(*bench->large); });
}

// "Alle ersetzen" with the 10,000 matches highlighted, up to the answered report, against
// one reference scan of the same document.
void replaceAllHighlighted(benchmark::State &state)
{
    Window &large = *bench->large;
    auto *button = large.panel->findChild<QPushButton *>(QStringLiteral("replaceAllButton"));
    large.panel->findChild<QLineEdit *>(QStringLiteral("replaceEdit"))
        ->setText(QStringLiteral("quelltorfund"));
    SideBySide figures(state);
    for (auto _ : state) {
        large.searchEdit->clear();
        large.editor->setPlainText(bench->replaceText);
        large.paint();
        figures.measure([&] { referenceScan(large.editor->document()); },
                        [&] {
                            large.searchEdit->setText(replacedWord);
                            large.scrollTo(50000);
                        },
                        [&] {
                            QTimer::singleShot(0, [] {
                                if (QWidget *box = QApplication::activeModalWidget())
                                    box->close();
                            });
                            button->click();
                            large.paint();
                        });
        if (!large.editor->document()->find(replacedWord).isNull())
            state.SkipWithError("matches are left after replacing all");
    }
    large.searchEdit->clear();
}

// The letter typed into the empty search field of a document whose second line is 5 MB
// of code, against one reference scan and one paint of the same view unlit: Qt's own
// cost of such a line, which the bar must not multiply.
void keystrokeLongLine(benchmark::State &state)
{
    QString line;
    while (line.size() < 5000000)
        line += QStringLiteral("int value = some_function(alpha, beta); ");
    // Read-only, as the editor opens a line too wide for the layout to address.
    Window window(bench->settings.get(),
                  QStringLiteral("first\n") + line + QStringLiteral("\nlast"), true);
    SideBySide figures(state);
    for (auto _ : state) {
        figures.measure(
            [&] {
                referenceScan(window.editor->document());
                window.paint();
            },
            [&] {
                window.searchEdit->clear();
                window.paint();
            },
            [&] {
                window.searchEdit->setText(QStringLiteral("e"));
                window.paint();
            });
    }
}

// "b" typed into the empty search field of a document that is one 400 kB line of code, as an
// expression against the same keystroke as plain text: the expression must not cost the
// line's length once per match.
void keystrokeRegexLongLine(benchmark::State &state)
{
    QString line;
    while (line.size() < 400000)
        line += QStringLiteral("int value = some_function(alpha, beta); ");
    Window window(bench->settings.get(), line);
    const auto typeB = [&window](bool regex) {
        return [&window, regex] {
            window.searchEdit->clear();
            window.setOptions(false, regex);
            window.settle();
        };
    };
    const auto keystroke = [&window] {
        window.searchEdit->setText(QStringLiteral("b"));
        window.settle();
    };
    SideBySide figures(state);
    for (auto _ : state)
        figures.measure(typeB(false), keystroke, typeB(true), keystroke);
}

// Each key of `typed` pressed in the search field with the expression option as given, up
// to the loop with nothing left to do: the longest time the window did not answer.
double longestStall(Window &window, const QString &typed, bool regex)
{
    window.searchEdit->clear();
    window.setOptions(false, regex);
    window.settle();
    window.searchEdit->setFocus();
    double longest = 0;
    for (QChar c : typed) {
        longest = std::max(longest, milliseconds([&] {
                               QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                               QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                               QApplication::sendEvent(window.searchEdit, &press);
                               QApplication::sendEvent(window.searchEdit, &release);
                               window.settle();
                           }));
    }
    return longest;
}

// "(a+)+" and then "$" typed as an expression over 1,000 lines of 28 "a" and a "b", where
// the engine backtracks until its limit on every line, against the same keys as plain text.
void catastrophicExpressionStall(benchmark::State &state)
{
    const QString text
        = (QString(28, QLatin1Char('a')) + QLatin1Char('b') + QLatin1Char('\n')).repeated(1000);
    Window window(bench->settings.get(), text);
    const QString typed = QStringLiteral("(a+)+$");
    std::vector<double> peers;
    std::vector<double> operations;
    for (auto _ : state) {
        peers.push_back(longestStall(window, typed, false));
        operations.push_back(longestStall(window, typed, true));
        state.SetIterationTime(operations.back() / 1000);
    }
    state.counters["peer_ms"] = median(peers);
    state.counters["operation_ms"] = median(operations);
    state.counters["ratio"] = median(operations) / median(peers);
    const QString label
        = window.panel->findChild<QLabel *>(QStringLiteral("matchCountLabel"))->text();
    std::printf("count label after \"(a+)+$\": %s\n", qPrintable(label));
}

// "Alle ersetzen" of "a" by `replacement` in 1 MB of headers joined into one line, against
// the same text in its lines, from the click with the matches highlighted up to the answered
// report and the loop with nothing left to do. As plain text, or read from C++ files, which
// the highlighter colours.
void replaceAllLongLine(benchmark::State &state, bool asCode, const QString &replacement)
{
    const QString lines = bench->headers.left(1024 * 1024);
    QString line = lines;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Window shortLines(bench->settings.get(), QString());
    Window longLine(bench->settings.get(), QString());
    QTemporaryDir files;
    const auto fileOf = [&files](const QString &name, const QString &text) {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return QString();
        return path;
    };
    const QString linesFile = asCode ? fileOf(QStringLiteral("lines.cpp"), lines) : QString();
    const QString lineFile = asCode ? fileOf(QStringLiteral("line.cpp"), line) : QString();
    if (asCode && (linesFile.isEmpty() || lineFile.isEmpty())) {
        state.SkipWithError("the C++ files could not be written");
        return;
    }
    for (Window *window : {&shortLines, &longLine}) {
        window->searchEdit->setText(QStringLiteral("a"));
        window->setOptions(false, false);
        window->panel->findChild<QCheckBox *>(QStringLiteral("caseSensitiveCheck"))
            ->setChecked(true);
        window->panel->findChild<QLineEdit *>(QStringLiteral("replaceEdit"))->setText(replacement);
    }
    // The search text typed anew after loading, so that the matches in view are
    // highlighted when the button is clicked, as for the user who searched first.
    const auto load = [&state, asCode](Window &window, const QString &text, const QString &file) {
        return [&state, &window, text, file, asCode] {
            if (asCode)
                window.editor->loadFile(file);
            else
                window.editor->setPlainText(text);
            window.searchEdit->clear();
            window.searchEdit->setText(QStringLiteral("a"));
            window.settle();
            if (window.editor->extraSelections().isEmpty())
                state.SkipWithError("no match is highlighted before replacing all");
        };
    };
    const auto replaceAll = [](Window &window) {
        return [&window] {
            QTimer::singleShot(0, [] {
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
            });
            window.panel->findChild<QPushButton *>(QStringLiteral("replaceAllButton"))->click();
            window.settle();
        };
    };
    SideBySide figures(state);
    for (auto _ : state) {
        figures.measure(load(shortLines, lines, linesFile), replaceAll(shortLines),
                        load(longLine, line, lineFile), replaceAll(longLine));
        if (longLine.editor->document()->toPlainText().count(replacement)
            < line.count(QLatin1Char('a')))
            state.SkipWithError("not every match was replaced");
        if (!shortLines.editor->extraSelections().isEmpty()
            || !longLine.editor->extraSelections().isEmpty())
            state.SkipWithError("highlights are left after replacing all");
    }
}

void replaceAllLongLinePlain(benchmark::State &state)
{
    replaceAllLongLine(state, false, QStringLiteral("xyz"));
}

void replaceAllLongLineCode(benchmark::State &state)
{
    replaceAllLongLine(state, true, QStringLiteral("xyz"));
}

void replaceAllLongLineBreaking(benchmark::State &state)
{
    replaceAllLongLine(state, false, QStringLiteral("xyz\n"));
}

// The same replacements in the documents alone, without an editor: the replace loop
// itself, apart from Qt's laying out of the edited line for the view.
void replaceAllLongLineDocument(benchmark::State &state)
{
    const QString lines = bench->headers.left(1024 * 1024);
    QString line = lines;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextDocument shortLines;
    QTextDocument longLine;
    const auto load = [](QTextDocument &document, const QString &text) {
        return [&document, text] {
            document.setPlainText(text);
        };
    };
    const auto replaceAll = [](QTextDocument &document) {
        return [&document] {
            DocumentSearch(QStringLiteral("a"), true, false, false)
                .replace(&document, QStringLiteral("xyz"));
        };
    };
    SideBySide figures(state);
    for (auto _ : state)
        figures.measure(load(shortLines, lines), replaceAll(shortLines), load(longLine, line),
                        replaceAll(longLine));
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

    const QString headers = headerText(10 * 1024 * 1024);
    if (headers.isEmpty()) {
        std::fprintf(stderr, "Not 10 MB of headers under /usr/include on this machine.\n");
        return 1;
    }
    Bench state;
    bench = &state;
    state.headers = headers;
    state.replaceText = replaceDocument(headers);
    state.settings = std::make_unique<Settings>();

    // The memory figure first, with only the searched document loaded: before the search,
    // with its highlights live, and after a key press in the editor.
    state.large = std::make_unique<Window>(state.settings.get(), headers);
    state.large->editor->setFocus();
    state.rssBefore = megabytesResident();
    state.large->searchEdit->setText(QStringLiteral("e"));
    state.large->paint();
    state.rssLive = megabytesResident();
    const QString count
        = state.large->panel->findChild<QWidget *>(QStringLiteral("matchCountLabel"))
              ->property("text")
              .toString();
    typeLetter(*state.large);
    state.rssAfter = megabytesResident();
    // glibc keeps freed heap for later use; what the search still holds shows once the
    // freed pages are handed back.
    malloc_trim(0);
    state.rssTrimmed = megabytesResident();

    state.untouched = std::make_unique<Window>(state.settings.get(), headers);
    typeLetter(*state.untouched);
    state.small = std::make_unique<Window>(state.settings.get(),
                                           headers.section(QLatin1Char('\n'), 0, 1499));

    const std::pair<const char *, void (*)(benchmark::State &)> figures[] = {
        {"keystrokeLiteral", keystrokeLiteral},
        {"keystrokeWholeWord", keystrokeWholeWord},
        {"keystrokeRegex", keystrokeRegex},
        {"repaintLit", repaintLit},
        {"scrollLit", scrollLit},
        {"keyPressAfterSearch", keyPressAfterSearch},
        {"replaceAllHighlighted", replaceAllHighlighted},
        {"keystrokeLongLine", keystrokeLongLine},
        {"keystrokeRegexLongLine", keystrokeRegexLongLine},
        {"catastrophicExpressionStall", catastrophicExpressionStall},
        {"replaceAllLongLine", replaceAllLongLinePlain},
        {"replaceAllLongLineCode", replaceAllLongLineCode},
        {"replaceAllLongLineBreaking", replaceAllLongLineBreaking},
        {"replaceAllLongLineDocument", replaceAllLongLineDocument},
    };
    for (const auto &[name, function] : figures) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(name == std::string("keyPressAfterSearch") ? 41
                             : name == std::string("keystrokeLongLine")
                                 || name == std::string("catastrophicExpressionStall")
                             ? 3
                             : 9);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%.1f MB of headers as UTF-8 in %lld lines, \"e\": %s; medians of the "
                "iterations\n",
                double(headers.toUtf8().size()) / 1048576,
                qlonglong(headers.count(QLatin1Char('\n'))), qPrintable(count));
    std::printf("%-44s %10s %14s %7s %6s\n", "operation", "peer ms", "operation ms", "ratio",
                "limit");
    const std::tuple<const char *, const char *, double> rows[] = {
        {"keystroke \"e\" vs reference scan", "keystrokeLiteral", 1.5},
        {"keystroke \"e\" whole word vs reference", "keystrokeWholeWord", 2},
        {"keystroke regex \"e\" vs reference", "keystrokeRegex", 4},
        {"repaint, lit, vs 1,500 lines", "repaintLit", 1.3},
        {"one-page scroll, lit, vs 1,500 lines", "scrollLit", 1.3},
        {"key press after search vs never searched", "keyPressAfterSearch", 1.2},
        {"Alle ersetzen 10,000 of 100,000 lines", "replaceAllHighlighted", 2},
        {"keystroke \"e\", 5 MB line, vs scan + paint", "keystrokeLongLine", 0},
        {"keystroke regex \"b\", 400 kB line, vs plain", "keystrokeRegexLongLine", 2},
        {"longest stall typing \"(a+)+$\", vs plain", "catastrophicExpressionStall", 0},
        {"Alle ersetzen, 1 MB line, vs short lines", "replaceAllLongLine", 2},
        {"the same read from C++ files, highlighted", "replaceAllLongLineCode", 2},
        {"the same by \"xyz\" and a line break", "replaceAllLongLineBreaking", 2},
        {"the same in the document alone", "replaceAllLongLineDocument", 2},
    };
    for (const auto &[label, name, limit] : rows) {
        const auto found = reporter.counters.find(name);
        if (found == reporter.counters.end() || !found->second.count("ratio"))
            continue;
        benchmark::UserCounters &counters = found->second;
        std::printf("%-44s %10.2f %14.2f %7.2f %6s\n", label, double(counters["peer_ms"]),
                    double(counters["operation_ms"]), double(counters["ratio"]),
                    limit > 0 ? qPrintable(QString::number(limit, 'f', 1)) : "-");
    }
    std::printf("%-44s %10.1f %14.1f %7.3f %6.2f\n", "resident MB after search vs before",
                state.rssBefore, state.rssAfter, state.rssAfter / state.rssBefore, 1.05);
    std::printf("%-44s %10.1f %14.1f %7.3f %6.2f\n", "the same, freed heap handed back",
                state.rssBefore, state.rssTrimmed, state.rssTrimmed / state.rssBefore, 1.05);
    std::printf("%-44s %10.1f %14.1f %7.3f\n", "resident MB, highlights live, vs before",
                state.rssBefore, state.rssLive, state.rssLive / state.rssBefore);
    return 0;
}
