// Opens files into a CodeEditor and into a bare QPlainTextEdit side by side and
// prints the time to open and paint, the time of a key press at the end and the
// peak memory of each. Every measurement runs in a child process of its own, so
// that the peak resident size belongs to that one variant.

#include "core/settings.h"
#include "editor/codeeditor.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char childFlag[] = "--measure";

struct Measurement
{
    double openMs = 0;
    double keyUs = 0;
    double peakMb = 0;
};

// One variant on one file: open it, paint once, then type at the end.
int measureInThisProcess(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString variant = QString::fromLocal8Bit(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int keyPresses = qMax(1, QByteArray(argv[4]).toInt());

    Settings settings;
    QPlainTextEdit *widget = nullptr;
    CodeEditor *editor = nullptr;
    if (variant == QLatin1String("editor")) {
        editor = new CodeEditor(&settings);
        widget = editor;
    } else {
        widget = new QPlainTextEdit;
        // Same font and no wrapping as in the editor, so that both lay out and
        // scroll the same text alike.
        widget->setFont(settings.editorFont());
        widget->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    widget->resize(1200, 900);
    widget->show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    if (editor) {
        editor->loadFile(path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 2;
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        widget->setPlainText(stream.readAll());
    }
    widget->repaint();
    const double openMs = timer.nsecsElapsed() / 1e6;

    widget->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    // Each measured 'a' is taken back by an unmeasured Backspace, so the line does
    // not grow until the view starts scrolling sideways.
    QList<qint64> presses;
    for (int i = 0; i < keyPresses; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        timer.restart();
        QApplication::sendEvent(widget, &press);
        QApplication::processEvents();
        presses.append(timer.nsecsElapsed());
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(widget, &backspace);
        QApplication::processEvents();
    }
    std::sort(presses.begin(), presses.end());
    const double keyUs = presses.at(presses.size() / 2) / 1e3;

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%f %f %f\n", openMs, keyUs, usage.ru_maxrss / 1024.0);
    delete widget;
    return 0;
}

Measurement runChild(const QString &variant, const QString &path, int keyPresses)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childFlag), variant, path, QString::number(keyPresses)});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    Measurement result;
    if (child.exitCode() != 0 || fields.size() != 3) {
        std::fprintf(stderr, "measuring %s on %s failed\n", qPrintable(variant), qPrintable(path));
        return result;
    }
    result.openMs = fields.at(0).toDouble();
    result.keyUs = fields.at(1).toDouble();
    result.peakMb = fields.at(2).toDouble();
    return result;
}

// The median of `runs` children of each variant, taken by the open time.
void compare(const char *title, const QString &path, int runs, int keyPresses)
{
    const auto median = [&](const QString &variant) {
        QList<Measurement> all;
        for (int i = 0; i < runs; ++i)
            all.append(runChild(variant, path, keyPresses));
        std::sort(all.begin(), all.end(),
                  [](const Measurement &a, const Measurement &b) { return a.openMs < b.openMs; });
        return all.at(all.size() / 2);
    };
    const Measurement editor = median(QStringLiteral("editor"));
    const Measurement bare = median(QStringLiteral("bare"));
    const double size = QFileInfo(path).size() / (1024.0 * 1024.0);
    std::printf("%s (%.1f MB, %d runs, %d key presses)\n", title, size, runs, keyPresses);
    std::printf("  %-16s open+paint %10.1f ms   key press %10.1f us   peak %8.1f MB\n",
                "CodeEditor", editor.openMs, editor.keyUs, editor.peakMb);
    std::printf("  %-16s open+paint %10.1f ms   key press %10.1f us   peak %8.1f MB\n",
                "QPlainTextEdit", bare.openMs, bare.keyUs, bare.peakMb);
    std::printf("  %-16s open+paint %10.2f      key press %10.2f      peak %8.2f\n", "ratio",
                editor.openMs / bare.openMs, editor.keyUs / bare.keyUs,
                editor.peakMb / bare.peakMb);
    std::fflush(stdout);
}

// C++ text of the installed Qt headers, in a fixed order.
QByteArray qtHeaderText(int wantedLines)
{
    QStringList headers;
    QDirIterator it(QStringLiteral("/usr/include/x86_64-linux-gnu/qt6"), {QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        headers.append(it.next());
    headers.sort();
    QByteArray text;
    int lines = 0;
    for (const QString &header : std::as_const(headers)) {
        QFile file(header);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd() && lines < wantedLines) {
            text += file.readLine();
            ++lines;
        }
        if (lines >= wantedLines)
            break;
    }
    if (!text.endsWith('\n'))
        text += '\n';
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes, qint64 repeatToSize = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    do {
        if (file.write(bytes) != bytes.size())
            return false;
    } while (file.size() < repeatToSize);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], childFlag) == 0)
        return measureInThisProcess(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // ".txt" has no highlighter, so both sides do the same text work; the colouring
    // has benchmarks of its own.
    const QString headers = dir.filePath(QStringLiteral("qt-headers.txt"));
    const QString longLine = dir.filePath(QStringLiteral("long-line.txt"));
    const QString shortLines = dir.filePath(QStringLiteral("short-lines.txt"));
    const QString withNul = dir.filePath(QStringLiteral("nul-bytes.txt"));
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));

    const QByteArray headerText = qtHeaderText(200000);
    QByteArray line;
    while (line.size() < 5 * 1024 * 1024)
        line += "int value = compute(value, 42); ";
    QByteArray manyLines;
    for (int i = 0; i < 500000; ++i)
        manyLines += "line " + QByteArray::number(i) + '\n';
    QByteArray nulText;
    for (int i = 0; i < 200000; ++i)
        nulText += QByteArray("key\0value\0\0 = 1;\n", 18);
    if (!writeFile(headers, headerText) || !writeFile(longLine, line)
        || !writeFile(shortLines, manyLines) || !writeFile(withNul, nulText)
        || !writeFile(huge, headerText, 200 * 1024 * 1024)) {
        std::fprintf(stderr, "cannot write the inputs into %s\n", qPrintable(dir.path()));
        return 1;
    }

    std::printf("Median of the runs by open time; key press: median of the presses of 'a' at the "
                "end of the document, each with the repaints it causes.\n\n");
    compare("200,000 lines of Qt headers", headers, 5, 300);
    compare("one line of 5 MB", longLine, 1, 3);
    compare("500,000 short lines", shortLines, 3, 300);
    compare("200,000 lines with NUL bytes", withNul, 3, 300);
    compare("200 MB of Qt headers", huge, 1, 50);
    return 0;
}
