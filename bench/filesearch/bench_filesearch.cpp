// Measures the search in files against GNU grep on a real source tree, and the peak memory of
// a search through one 1 GiB file.
//
// The tree is the Linux source of the Debian package linux-source-6.1, unpacked into a
// temporary folder at run time, or /usr/include when that package is not installed.
// Each repetition of a benchmark is one case-insensitive literal search over all files; the
// repetitions of the task and of "grep -rni" are interleaved at random.

#include "search/searchinfiles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const linuxTarball = "/usr/src/linux-source-6.1.tar.xz";

QString treeRoot;
QString grepOutput;
std::map<std::string, std::vector<double>> secondsByName;
std::map<std::string, qsizetype> hitsByName;

QList<FileSearchPanel::Match> runTask(const QString &root, const QString &term, bool useRegex)
{
    QPromise<QList<FileSearchPanel::Match>> promise;
    QFuture<QList<FileSearchPanel::Match>> future = promise.future();
    promise.start();
    searchInFiles(promise, root, term, false, false, useRegex, {});
    promise.finish();
    return future.result();
}

void searchTask(benchmark::State &state, const char *term)
{
    const std::string name = std::string("task/") + term;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<FileSearchPanel::Match> matches = runTask(treeRoot, term, false);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        secondsByName[name].push_back(seconds);
        hitsByName[name] = matches.size();
    }
}

// In the environment's locale (UTF-8 here, like the task), or in the C locale, where grep
// compares bytes and is faster.
void searchGrep(benchmark::State &state, const char *term, bool cLocale)
{
    const std::string name = std::string(cLocale ? "grep-C/" : "grep/") + term;
    for (auto _ : state) {
        QProcess grep;
        if (cLocale) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LC_ALL", "C");
            grep.setProcessEnvironment(environment);
        }
        // Into a real file: GNU grep notices an output of /dev/null and stops at the first
        // hit of each file.
        grep.setStandardOutputFile(grepOutput);
        QElapsedTimer timer;
        timer.start();
        grep.start("grep", {"-rni", "--", term, treeRoot});
        grep.waitForFinished(-1);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        secondsByName[name].push_back(seconds);
        QFile output(grepOutput);
        qsizetype lines = 0;
        if (output.open(QIODevice::ReadOnly)) {
            while (!output.atEnd())
                lines += output.read(1 << 20).count('\n');
        }
        hitsByName[name] = lines;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == "--memory")
        return measureMemory(arguments.at(2), arguments.at(3), arguments.at(4) == "regex");

    QTemporaryDir work;
    if (QFileInfo::exists(linuxTarball)) {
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
    } else {
        treeRoot = "/usr/include";
    }
    grepOutput = work.filePath("grep-output.txt");
    std::printf("tree: %s (grep runs with LANG=%s LC_ALL=%s, and with LC_ALL=C)\n",
                qPrintable(treeRoot), qgetenv("LANG").constData(), qgetenv("LC_ALL").constData());

    const char *const terms[] = {"spin_lock_irqsave", "xyzzy_nowhere"};
    for (const char *term : terms) {
        benchmark::RegisterBenchmark((std::string("task/") + term).c_str(), searchTask, term)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(7);
        for (const bool cLocale : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string(cLocale ? "grep-C/" : "grep/") + term).c_str(), searchGrep, term,
                cLocale)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(7);
        }
    }
    std::vector<char *> benchmarkArguments {argv[0]};
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    benchmarkArguments.push_back(interleave.data());
    for (int i = 1; i < argc; ++i)
        benchmarkArguments.push_back(argv[i]);
    int benchmarkArgc = int(benchmarkArguments.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const char *term : terms) {
        const std::string task = std::string("task/") + term;
        const std::string grep = std::string("grep/") + term;
        const std::string grepC = std::string("grep-C/") + term;
        if (secondsByName[task].empty() || secondsByName[grep].empty()
            || secondsByName[grepC].empty())
            continue;
        const double taskSeconds = median(secondsByName[task]);
        const double grepSeconds = median(secondsByName[grep]);
        const double grepCSeconds = median(secondsByName[grepC]);
        std::printf("\"%s\", case-insensitive, all files: task median %.3f s (%lld records), "
                    "grep -rni median %.3f s (%lld lines), ratio task/grep %.2f; with LC_ALL=C "
                    "grep median %.3f s, ratio %.2f\n",
                    term, taskSeconds, static_cast<long long>(hitsByName[task]), grepSeconds,
                    static_cast<long long>(hitsByName[grep]), taskSeconds / grepSeconds,
                    grepCSeconds, taskSeconds / grepCSeconds);
    }

    QDir(work.path()).mkdir("huge");
    const QString hugeFolder = work.filePath("huge");
    writeHugeFile(hugeFolder + "/huge.c", qint64(1) << 30);
    reportMemory(app.applicationFilePath(), hugeFolder, "literal", "NEEDLE", false);
    reportMemory(app.applicationFilePath(), hugeFolder, "regex", "needle_\\w+", true);
    return 0;
}
