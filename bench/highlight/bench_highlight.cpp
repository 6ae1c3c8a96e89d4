// Highlighting speed. In-process figures for the planned matching and the slow
// reference pass, then whole processes side by side: our
// quelltor_highlight_file against Debian's kate-syntax-highlighter -f ansi on
// the same file of about 60,000 lines, C++ from the installed Qt headers and PHP
// from files on this machine and from a generated page. Inputs are built at run
// time in a temporary folder. "--process-runs=N" sets the number of runs.

#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"

#include "benchsupport.h"
#include "referencepasshighlighter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Length of every whole-file input. joinFiles gives back nothing when it finds fewer lines, so
// raising this too far leaves the C++ input empty and makes main stop with 1.
constexpr int targetLines = 60000;

// A file that cannot be opened reads as an empty string, which joinFiles splits into one empty
// line, so an unreadable file adds a blank line and does not end the search.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

// Joins the files found below `folders`, in name order, and keeps the first
// `lines` lines; empty when there are not that many.
QString joinFiles(const QStringList &folders, const QString &filter, int lines)
{
    QStringList paths;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {filter}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    // QDirIterator promises no order, so sorting the full paths keeps the chosen lines the same
    // from run to run while the files stay the same.
    paths.sort();
    QStringList collected;
    for (const QString &path : std::as_const(paths)) {
        // Text ending in a newline splits into one extra empty element: "a\nb\n" gives "a", "b"
        // and "". A blank line therefore separates such a file from the next one.
        collected += readText(path).split(QLatin1Char('\n'));
        if (collected.size() >= lines)
            return collected.mid(0, lines).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // Too few lines were found. main treats this as fatal for the C++ headers and as a reason to
    // leave out the PHP files of the machine.
    return {};
}

// A page template of the common kind: HTML with short PHP regions, loops over
// several lines, block and line comments, strings and built-in calls.
QString generatedPhpPage(int lines)
{
    // Fifteen lines make one row of the page, and %1 stands for the row number. The 60,000 target
    // lines hold exactly 4,000 rows, so the last row is complete; another length could end inside
    // an open tag or comment.
    const QStringList block = {
        QStringLiteral("<div class=\"row\" id=\"item-%1\">"),
        QStringLiteral("  <?php if (isset($items[%1]) && count($items) > %1): ?>"),
        QStringLiteral(
            "    <span title=\"<?= htmlspecialchars($items[%1]['title']) ?>\">&nbsp;</span>"),
        QStringLiteral("  <?php endif; ?>"),
        QStringLiteral("  <?php"),
        QStringLiteral("  /* Totals of row %1,"),
        QStringLiteral("     kept for the summary below */"),
        QStringLiteral("  $total = array_sum(array_map(fn($x) => $x * 1.5, $values)); // %1"),
        QStringLiteral("  foreach ($rows as $key => $row) {"),
        QStringLiteral("      echo sprintf('<td>%s</td>', trim($row->name)); # cell"),
        QStringLiteral("  }"),
        QStringLiteral("  ?>"),
        QStringLiteral("  <p>Summe: <?php echo number_format($total, 2); ?> &euro;</p>"),
        QStringLiteral("  <!-- row %1 ends here -->"),
        QStringLiteral("</div>"),
    };
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QString(block.at(i % block.size()))
                    .replace(QLatin1String("%1"), QString::number(i / block.size()))
            + QLatin1Char('\n');
    return text;
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The stream is declared after the file, so it is destroyed first and flushes its buffer while
    // the file is still open. The text has thus been handed over before a child process is told to
    // read it.
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text;
    return true;
}

using Factory = std::function<SyntaxHighlighter *(QTextDocument *)>;

// Filling the document and building the highlighter happen before the loop over the state, so they
// are not timed. The highlighter is declared after the document and is therefore deleted first,
// while the document still exists.
void highlightDocument(benchmark::State &state, const QString &text, const Factory &create)
{
    QTextDocument document;
    document.setPlainText(text);
    std::unique_ptr<SyntaxHighlighter> highlighter(create(&document));
    for (auto _ : state)
        highlighter->rehighlight();
    // This kind of counter is multiplied by the iterations and divided by the measured time. A
    // text of 60,000 lines ending in a newline has 60,001 blocks, so 10 iterations in 2 s show as
    // about 300,000 lines/s.
    state.counters["lines/s"]
        = benchmark::Counter(document.blockCount(), benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time of one whole process in seconds, or a negative value when it fails.
double processSeconds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Both output channels go to the null device, so passing the coloured text through a pipe to
    // this program does not count towards the time.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // Started before the process, so launching and loading the program are part of the figure.
    timer.start();
    process.start(program, arguments);
    // -1 means no time limit, so a child that hangs holds up the whole benchmark. A program that
    // cannot be started also ends up here, as waitForFinished then returns false. The exit status
    // is tested before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void compareProcesses(const QString &title, const QString &file, int runs)
{
    // Our program is expected in the same folder as this benchmark. If it is missing,
    // processSeconds returns a negative value and the comparison ends after the first round.
    const QString ours
        = QCoreApplication::applicationDirPath() + QStringLiteral("/quelltor_highlight_file");
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter"));
    std::printf("\n%s\n", qPrintable(title));
    if (peer.isEmpty()) {
        std::printf("  kate-syntax-highlighter not found; no comparison\n");
        return;
    }
    const QStringList peerArguments = {QStringLiteral("-f"), QStringLiteral("ansi"), file};
    std::vector<double> planned, reference, peerTimes, ratios, referenceRatios;
    for (int run = 0; run < runs; ++run) {
        // Alternating who goes first spreads any warm-up effect over both.
        double ourTime = 0;
        double peerTime = 0;
        // Even runs start with our program and odd runs with the peer; with the default of 11
        // runs, ours goes first six times and the peer five.
        if (run % 2 == 0) {
            ourTime = processSeconds(ours, {file});
            peerTime = processSeconds(peer, peerArguments);
        } else {
            peerTime = processSeconds(peer, peerArguments);
            ourTime = processSeconds(ours, {file});
        }
        // The reference pass takes no part in the alternation and comes last in each round.
        const double referenceTime = processSeconds(ours, {QStringLiteral("--reference"), file});
        // One failure drops the whole comparison, including the rounds already measured, so no
        // median rests on fewer runs than the output states.
        if (ourTime < 0 || peerTime < 0 || referenceTime < 0) {
            std::printf("  a process failed; no comparison\n");
            return;
        }
        planned.push_back(ourTime);
        reference.push_back(referenceTime);
        peerTimes.push_back(peerTime);
        // The ratio is taken within each round, so a slow spell that hits both programs largely
        // cancels out: 0.4 s against 0.8 s and 0.6 s against 1.2 s both give 0.5. Below 1 means
        // our program was faster.
        ratios.push_back(ourTime / peerTime);
        referenceRatios.push_back(referenceTime / peerTime);
    }
    std::printf("  quelltor_highlight_file, planned matching   median %.3f s\n", median(planned));
    std::printf("  quelltor_highlight_file --reference         median %.3f s\n", median(reference));
    std::printf("  kate-syntax-highlighter -f ansi             median %.3f s\n", median(peerTimes));
    std::printf("  ratio planned / peer, median of %d runs:     %.2f  (", runs, median(ratios));
    // Prints the single ratios too, so their spread can be seen; the index selects a format with a
    // leading space for all but the first.
    for (size_t i = 0; i < ratios.size(); ++i)
        std::printf(i ? " %.2f" : "%.2f", ratios[i]);
    std::printf(")\n  ratio reference / peer, median of %d runs:   %.2f\n", runs,
                median(referenceRatios));
}

// The median time in milliseconds of colouring `text` afresh with a new highlighter.
double medianRehighlightMs(const QString &text, const Factory &create, int runs)
{
    // The editor's layout: one line per block, never wrapped.
    QTextDocument document;
    // The document takes ownership of the layout, so nothing here deletes it. highlightDocument
    // keeps the default layout, so its times are not directly comparable with these.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    std::unique_ptr<SyntaxHighlighter> highlighter(create(&document));
    std::vector<double> times;
    QElapsedTimer timer;
    // One highlighter serves all runs, and the first run counts like the others; the median keeps
    // a single slow run from deciding the result.
    for (int run = 0; run < runs; ++run) {
        timer.start();
        highlighter->rehighlight();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// Appends whole pieces and does not cut the last one, so the result can be longer than asked by up
// to one piece less a character: a piece of 2 and a length of 5 give 6. `piece` must not be empty,
// or the loop would not end.
QString repeatedTo(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text;
}

// Lines of minified files and lines of escaped quotes, each beside a line of the
// same length that costs the rules nothing special: the ratio says how much more
// the colouring of the first costs.
void compareLongLines()
{
    const Factory css = [](QTextDocument *d) {
        return new CssHighlighter(d);
    };
    const Factory html = [](QTextDocument *d) {
        return new HtmlHighlighter(d);
    };
    const Factory cpp = [](QTextDocument *d) {
        return new CppHighlighter(d);
    };
    const Factory php = [](QTextDocument *d) {
        return new PhpHighlighter(d);
    };
    const Factory cppReference = [](QTextDocument *d) {
        return new ReferencePassHighlighter<CppHighlighter>(d);
    };
    const Factory phpReference = [](QTextDocument *d) {
        return new ReferencePassHighlighter<PhpHighlighter>(d);
    };
    // The piece holds no newline, so the text forms a single block however long it gets. The same
    // is true of the HTML below.
    const QString minifiedCss = repeatedTo(
        QStringLiteral(".nav>li.item-1:hover a,#main{color:#fff;margin:0 4px;background:url("
                       "\"img/x.png\") no-repeat!important}@media (max-width:600px){.col-6{width:"
                       "50%;font:1.5em 'Sans'}}"),
        2 * 1024 * 1024);
    const QString minifiedHtml
        = repeatedTo(QStringLiteral("<div class=\"card\" id=\"c1\"><a href=\"/p?id=1&amp;x=2\" "
                                    "title='T'>Text &copy; here</a><!-- note --><br/></div>"),
                     5 * 1024 * 1024);
    // The 5 taken off is the length of the opening `x = "`. Each repeated piece is a backslash and
    // a quote, so the string is opened but not closed on this line. The odd remainder of 32,763
    // rounds up to 32,764, one character over 32 KB in total.
    const QString quotesC
        = QStringLiteral("x = \"") + repeatedTo(QStringLiteral("\\\""), 32 * 1024 - 5);
    // Here the opening part has 12 characters, and the remaining 40,948 are even, so the line is
    // exactly 40 KB.
    const QString quotesPhp
        = QStringLiteral("<?php $x = \"") + repeatedTo(QStringLiteral("\\\""), 40 * 1024 - 12);
    // Swapping each quote for a letter keeps the length and the backslashes but leaves no string
    // to open, so the pair differs just in what the quotes cost.
    QString plainC = quotesC;
    plainC.replace(QLatin1Char('"'), QLatin1Char('q'));
    QString plainPhp = quotesPhp;
    plainPhp.replace(QLatin1Char('"'), QLatin1Char('q'));
    const QString sameLengthText = QString(2 * 1024 * 1024, QLatin1Char(' '));

    // One row of the table. `peer` is the printed label of the comparison line, while `peerText`
    // is its content. The rows below are filled by position, so the order of the fields matters.
    struct Pair
    {
        const char *title;
        QString text;
        QString peerText;
        Factory create;
        Factory peerCreate;
        const char *peer;
    };
    // Both sides of each row use the same highlighter, so the ratio reflects the text alone. The
    // last two rows repeat the escaped quotes with the reference pass, to set beside the planned
    // matching.
    const std::vector<Pair> pairs = {
        {"minified CSS line of 2 MB", minifiedCss, sameLengthText, css, css, "blank line of 2 MB"},
        {"minified HTML line of 5 MB", minifiedHtml, QString(5 * 1024 * 1024, QLatin1Char(' ')),
         html, html, "blank line of 5 MB"},
        {"escaped quotes, C line of 32 KB", quotesC, plainC, cpp, cpp, "same without quotes"},
        {"escaped quotes, PHP line of 40 KB", quotesPhp, plainPhp, php, php, "same without quotes"},
        {"escaped quotes, C, reference pass", quotesC, plainC, cppReference, cppReference,
         "same without quotes"},
        {"escaped quotes, PHP, reference pass", quotesPhp, plainPhp, phpReference, phpReference,
         "same without quotes"},
    };
    std::printf("\nOne long line coloured afresh, median of 5 runs\n");
    for (const Pair &pair : pairs) {
        const double ours = medianRehighlightMs(pair.text, pair.create, 5);
        const double peer = medianRehighlightMs(pair.peerText, pair.peerCreate, 5);
        std::printf("  %-38s %9.2f ms   %-20s %9.2f ms   ratio %6.2f\n", pair.title, ours,
                    pair.peer, peer, ours / peer);
    }
}

// Counts newlines, which equals the number of lines here because joinFiles and generatedPhpPage
// end every line with one.
int lineCount(const QString &text)
{
    return text.count(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication is built, which reads the variable to choose its platform.
    // Offscreen lets the benchmark run without a display; a value already set in the environment
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 11;
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // "--process-runs=" is 15 characters long, so mid(15) is the number. Text that is not a
        // number converts to 0 and is raised to 1 run. The option is kept out of the list handed
        // to Qt and the benchmark library.
        if (argument.startsWith("--process-runs="))
            runs = qMax(1, argument.mid(15).toInt());
        else
            arguments.push_back(argv[i]);
    }
    // QGuiApplication keeps a reference to `count` and uses the array, so both must outlive `app`,
    // and `arguments` must not grow from here on. Qt removes the options it knows, and
    // benchmark::Initialize later gets what remains.
    int count = int(arguments.size());
    QGuiApplication app(count, arguments.data());

    // The folder and the inputs in it are deleted when this object is destroyed, so it has to live
    // until the last process comparison is done.
    QTemporaryDir folder;
    // The Debian location of the Qt headers on x86-64. Where it does not exist, the C++ text stays
    // empty and the program ends with an error.
    const QString qt = QStringLiteral("/usr/include/x86_64-linux-gnu/qt6/");
    const QString cppText = joinFiles({qt + QStringLiteral("QtCore"), qt + QStringLiteral("QtGui"),
                                       qt + QStringLiteral("QtWidgets")},
                                      QStringLiteral("*.h"), targetLines);
    const QString machinePhp
        = joinFiles({QStringLiteral("/usr")}, QStringLiteral("*.php"), targetLines);
    const QString generatedPhp = generatedPhpPage(targetLines);
    const QString cppFile = folder.filePath(QStringLiteral("qt-headers.cpp"));
    const QString machinePhpFile = folder.filePath(QStringLiteral("machine.php"));
    const QString generatedPhpFile = folder.filePath(QStringLiteral("generated.php"));
    // The tests run from left to right, so nothing is written unless the folder exists and the
    // headers were found. The PHP files of the machine are optional: an empty text is skipped, and
    // just a failed write counts as an error.
    if (!folder.isValid() || cppText.isEmpty() || !writeText(cppFile, cppText)
        || !writeText(generatedPhpFile, generatedPhp)
        || (!machinePhp.isEmpty() && !writeText(machinePhpFile, machinePhp))) {
        std::fprintf(stderr, "cannot build the inputs\n");
        return 1;
    }

    const Factory cpp = [](QTextDocument *d) {
        return new CppHighlighter(d);
    };
    const Factory cppReference = [](QTextDocument *d) {
        return new ReferencePassHighlighter<CppHighlighter>(d);
    };
    const Factory php = [](QTextDocument *d) {
        return new PhpHighlighter(d);
    };
    const Factory phpReference = [](QTextDocument *d) {
        return new ReferencePassHighlighter<PhpHighlighter>(d);
    };
    // Registration stores the text and the factory; nothing is measured until
    // RunSpecifiedBenchmarks. The part of the name after the last slash tells the planned matching
    // from the reference pass on the same text.
    benchmark::RegisterBenchmark("rehighlight/C++/planned", highlightDocument, cppText, cpp)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rehighlight/C++/reference", highlightDocument, cppText,
                                 cppReference)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rehighlight/PHP generated/planned", highlightDocument,
                                 generatedPhp, php)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rehighlight/PHP generated/reference", highlightDocument,
                                 generatedPhp, phpReference)
        ->Unit(benchmark::kMillisecond);
    if (!machinePhp.isEmpty()) {
        benchmark::RegisterBenchmark("rehighlight/PHP machine/planned", highlightDocument,
                                     machinePhp, php)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("rehighlight/PHP machine/reference", highlightDocument,
                                     machinePhp, phpReference)
            ->Unit(benchmark::kMillisecond);
    }
    // Reads the benchmark options, such as a name filter, and so has to come before the run.
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // These comparisons are plain calls outside the benchmark registry, so a name filter does not
    // leave them out.
    compareLongLines();
    compareProcesses(QStringLiteral("C++, %1 lines of Qt headers").arg(lineCount(cppText)), cppFile,
                     runs);
    // The file exists just when the text is not empty, so the same condition guards its use.
    if (!machinePhp.isEmpty())
        compareProcesses(
            QStringLiteral("PHP, %1 lines of PHP files on this machine").arg(lineCount(machinePhp)),
            machinePhpFile, runs);
    compareProcesses(
        QStringLiteral("PHP, %1 lines of a generated page").arg(lineCount(generatedPhp)),
        generatedPhpFile, runs);
    return 0;
}
