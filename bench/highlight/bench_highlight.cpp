// Highlighting speed. In-process figures for the planned matching and the slow
// reference pass, then whole processes side by side: our
// quelltor_highlight_file against Debian's kate-syntax-highlighter -f ansi on
// the same file of about 60,000 lines, C++ from the installed Qt headers and PHP
// from files on this machine and from a generated page. Inputs are built at run
// time in a temporary folder. "--process-runs=N" sets the number of runs.

#include "highlight/cpphighlighter.h"
#include "highlight/phphighlighter.h"

#include "referencepasshighlighter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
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

constexpr int targetLines = 60000;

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
    paths.sort();
    QStringList collected;
    for (const QString &path : std::as_const(paths)) {
        collected += readText(path).split(QLatin1Char('\n'));
        if (collected.size() >= lines)
            return collected.mid(0, lines).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return {};
}

// A page template of the common kind: HTML with short PHP regions, loops over
// several lines, block and line comments, strings and built-in calls.
QString generatedPhpPage(int lines)
{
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
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text;
    return true;
}

using Factory = std::function<SyntaxHighlighter *(QTextDocument *)>;

void highlightDocument(benchmark::State &state, const QString &text, const Factory &create)
{
    QTextDocument document;
    document.setPlainText(text);
    std::unique_ptr<SyntaxHighlighter> highlighter(create(&document));
    for (auto _ : state)
        highlighter->rehighlight();
    state.counters["lines/s"]
        = benchmark::Counter(document.blockCount(), benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time of one whole process in seconds, or a negative value when it fails.
double processSeconds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void compareProcesses(const QString &title, const QString &file, int runs)
{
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
        if (run % 2 == 0) {
            ourTime = processSeconds(ours, {file});
            peerTime = processSeconds(peer, peerArguments);
        } else {
            peerTime = processSeconds(peer, peerArguments);
            ourTime = processSeconds(ours, {file});
        }
        const double referenceTime = processSeconds(ours, {QStringLiteral("--reference"), file});
        if (ourTime < 0 || peerTime < 0 || referenceTime < 0) {
            std::printf("  a process failed; no comparison\n");
            return;
        }
        planned.push_back(ourTime);
        reference.push_back(referenceTime);
        peerTimes.push_back(peerTime);
        ratios.push_back(ourTime / peerTime);
        referenceRatios.push_back(referenceTime / peerTime);
    }
    std::printf("  quelltor_highlight_file, planned matching   median %.3f s\n", median(planned));
    std::printf("  quelltor_highlight_file --reference         median %.3f s\n", median(reference));
    std::printf("  kate-syntax-highlighter -f ansi             median %.3f s\n", median(peerTimes));
    std::printf("  ratio planned / peer, median of %d runs:     %.2f  (", runs, median(ratios));
    for (size_t i = 0; i < ratios.size(); ++i)
        std::printf(i ? " %.2f" : "%.2f", ratios[i]);
    std::printf(")\n  ratio reference / peer, median of %d runs:   %.2f\n", runs,
                median(referenceRatios));
}

int lineCount(const QString &text)
{
    return text.count(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 11;
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--process-runs="))
            runs = qMax(1, argument.mid(15).toInt());
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    QGuiApplication app(count, arguments.data());

    QTemporaryDir folder;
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
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    compareProcesses(QStringLiteral("C++, %1 lines of Qt headers").arg(lineCount(cppText)), cppFile,
                     runs);
    if (!machinePhp.isEmpty())
        compareProcesses(
            QStringLiteral("PHP, %1 lines of PHP files on this machine").arg(lineCount(machinePhp)),
            machinePhpFile, runs);
    compareProcesses(
        QStringLiteral("PHP, %1 lines of a generated page").arg(lineCount(generatedPhp)),
        generatedPhpFile, runs);
    return 0;
}
