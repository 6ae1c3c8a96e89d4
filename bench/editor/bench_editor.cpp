// Opens files into a CodeEditor and into a bare QPlainTextEdit side by side and
// prints, for each, the time from the start of opening until the event loop is idle
// again (the text laid out, coloured and painted), a click into the middle of the
// text, the share of time the window answers while the caret blinks there and
// nothing is typed, a key press there, a page scroll and the peak memory. Every
// measurement runs in a child process of its own, so that the peak resident size
// belongs to that one variant. "--only=WORD,WORD" runs the inputs whose title holds
// one of them; "--idle-seconds=N" sets how long the blinking caret is watched.

#include "core/settings.h"
#include "editor/codeeditor.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char childFlag[] = "--measure";

struct Measurement
{
    double openMs = 0;
    double clickMs = 0;
    double answeringShare = 0;
    double longestStallMs = 0;
    double keyMs = 0;
    double scrollMs = 0;
    double peakMb = 0;
};

double medianOf(QList<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds.at(nanoseconds.size() / 2) / 1e6;
}

void mouseClick(QWidget *widget, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Sees whether an event reached any object of the application but `own`.
class IdleProbe : public QObject
{
public:
    explicit IdleProbe(QObject *own)
        : own(own)
    { }
    bool eventFilter(QObject *watched, QEvent *) override
    {
        if (watched != own)
            busy = true;
        return false;
    }
    QObject *own;
    bool busy = true;
};

// Runs the event loop until one of its turns has nothing to do but the probe: the
// moment the user's wait is over. Returns the milliseconds since `timer` started.
double waitUntilIdle(const QElapsedTimer &timer)
{
    QEventLoop loop;
    QTimer turn;
    turn.setInterval(0);
    IdleProbe probe(&turn);
    qApp->installEventFilter(&probe);
    double idleMs = 0;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (!probe.busy) {
            idleMs = timer.nsecsElapsed() / 1e6;
            loop.quit();
        }
        probe.busy = false;
    });
    turn.start();
    loop.exec();
    qApp->removeEventFilter(&probe);
    return idleMs;
}

struct Answering
{
    double share;
    double longestStallMs;
};

// Watches the event loop for `seconds` while nothing is typed: the window answers
// except while one turn of the loop takes longer than a frame; the share of the time
// it answers, and the longest turn.
Answering watchAnswering(double seconds)
{
    constexpr qint64 frameNs = 16'000'000;
    QElapsedTimer timer;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 previous = 0;
    qint64 stalled = 0;
    qint64 longest = 0;
    const qint64 total = qint64(seconds * 1e9);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = timer.nsecsElapsed();
        const qint64 gap = now - previous;
        previous = now;
        if (gap > frameNs)
            stalled += gap;
        longest = qMax(longest, gap);
        if (now >= total)
            loop.quit();
    });
    timer.start();
    tick.start();
    loop.exec();
    return {1.0 - double(stalled) / double(previous), longest / 1e6};
}

// One variant on one file: open it until the event loop is idle again, scroll to the middle of the
// text and click there, type there, then scroll by pages.
int measureInThisProcess(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString variant = QString::fromLocal8Bit(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int repeats = qMax(1, QByteArray(argv[4]).toInt());
    const double idleSeconds = QByteArray(argv[5]).toDouble();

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
    // A line too wide to edit opens read-only with a warning; it is answered at once.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    answerer.start(1);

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
    const double openMs = waitUntilIdle(timer);
    // Its ticks would keep the loop busy through every figure after the opening.
    answerer.stop();

    // The middle of the text: of its lines, and of a long line's width.
    QScrollBar *vertical = widget->verticalScrollBar();
    QScrollBar *horizontal = widget->horizontalScrollBar();
    vertical->setValue((vertical->minimum() + vertical->maximum()) / 2);
    horizontal->setValue((horizontal->minimum() + horizontal->maximum()) / 2);
    QApplication::processEvents();
    const QRect viewport = widget->viewport()->rect();
    timer.restart();
    mouseClick(widget->viewport(),
               QPoint(viewport.width() / 2, widget->fontMetrics().height() / 2));
    const double clickMs = waitUntilIdle(timer);

    // The caret blinks where the click put it; the window is watched while nothing
    // is typed.
    widget->activateWindow();
    widget->setFocus();
    const Answering answering = watchAnswering(idleSeconds);

    // Each measured 'a' is taken back by an unmeasured Backspace, so the line does
    // not grow until the view starts scrolling sideways.
    QList<qint64> presses;
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        timer.restart();
        QApplication::sendEvent(widget, &press);
        presses.append(qint64(waitUntilIdle(timer) * 1e6));
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(widget, &backspace);
        QApplication::processEvents();
    }

    // A text of one line scrolls sideways by pages, any other downwards.
    QScrollBar *paged = vertical->maximum() > vertical->minimum() ? vertical : horizontal;
    QList<qint64> scrolls;
    for (int i = 0; i < repeats; ++i) {
        if (paged->value() >= paged->maximum())
            paged->setValue(paged->minimum());
        QApplication::processEvents();
        timer.restart();
        paged->triggerAction(QAbstractSlider::SliderPageStepAdd);
        scrolls.append(qint64(waitUntilIdle(timer) * 1e6));
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%f %f %f %f %f %f %f\n", openMs, clickMs, answering.share,
                answering.longestStallMs, medianOf(presses), medianOf(scrolls),
                usage.ru_maxrss / 1024.0);
    delete widget;
    return 0;
}

Measurement runChild(const QString &variant, const QString &path, int repeats, double idleSeconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childFlag), variant, path, QString::number(repeats),
                 QString::number(idleSeconds)});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    Measurement result;
    if (child.exitCode() != 0 || fields.size() != 7) {
        std::fprintf(stderr, "measuring %s on %s failed\n", qPrintable(variant), qPrintable(path));
        return result;
    }
    result.openMs = fields.at(0).toDouble();
    result.clickMs = fields.at(1).toDouble();
    result.answeringShare = fields.at(2).toDouble();
    result.longestStallMs = fields.at(3).toDouble();
    result.keyMs = fields.at(4).toDouble();
    result.scrollMs = fields.at(5).toDouble();
    result.peakMb = fields.at(6).toDouble();
    return result;
}

void printRow(const char *name, const Measurement &m, const char *format)
{
    std::printf(format, name, m.openMs, m.clickMs, 100 * m.answeringShare, m.longestStallMs,
                m.keyMs, m.scrollMs, m.peakMb);
}

// The median of `runs` children of each variant, taken by the open time; the two
// variants take turns, so that a slower spell of the machine meets both.
Measurement compare(const QString &title, const QString &path, int runs, int repeats,
                    double idleSeconds)
{
    QList<Measurement> editors;
    QList<Measurement> bares;
    for (int i = 0; i < runs; ++i) {
        editors.append(runChild(QStringLiteral("editor"), path, repeats, idleSeconds));
        bares.append(runChild(QStringLiteral("bare"), path, repeats, idleSeconds));
    }
    const auto median = [](QList<Measurement> all) {
        std::sort(all.begin(), all.end(),
                  [](const Measurement &a, const Measurement &b) { return a.openMs < b.openMs; });
        return all.at(all.size() / 2);
    };
    const Measurement editor = median(editors);
    const Measurement bare = median(bares);
    const double size = QFileInfo(path).size() / 1024.0;
    std::printf("%s (%.0f KB, %d runs, %d key presses and page scrolls)\n", qPrintable(title), size,
                runs, repeats);
    std::printf("  %-16s %12s %12s %10s %12s %12s %12s %10s\n", "", "open", "click", "answering",
                "longest stall", "key press", "page scroll", "peak");
    const char *times = "  %-16s %9.1f ms %9.1f ms %9.1f %% %9.1f ms %9.2f ms %9.2f ms %7.1f MB\n";
    printRow("CodeEditor", editor, times);
    printRow("QPlainTextEdit", bare, times);
    const Measurement ratio {editor.openMs / bare.openMs,
                             editor.clickMs / bare.clickMs,
                             editor.answeringShare / bare.answeringShare / 100,
                             editor.longestStallMs / bare.longestStallMs,
                             editor.keyMs / bare.keyMs,
                             editor.scrollMs / bare.scrollMs,
                             editor.peakMb / bare.peakMb};
    printRow("ratio", ratio, "  %-16s %12.2f %12.2f %10.2f %12.2f %12.2f %12.2f %10.2f\n");
    std::fflush(stdout);
    return editor;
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

// `piece` repeated into one line of at least `bytes` bytes.
QByteArray oneLine(const QByteArray &piece, qint64 bytes)
{
    QByteArray line;
    line.reserve(bytes + piece.size());
    while (line.size() < bytes)
        line += piece;
    return line;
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

struct Input
{
    QString title;
    QString name;
    QByteArray bytes;
    qint64 repeatToSize = 0;
    int runs = 1;
    int repeats = 3;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && qstrcmp(argv[1], childFlag) == 0)
        return measureInThisProcess(argc, argv);

    QCoreApplication app(argc, argv);
    QStringList only;
    double idleSeconds = 3;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--only=")))
            only = argument.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (argument.startsWith(QLatin1String("--idle-seconds=")))
            idleSeconds = qMax(0.5, argument.mid(15).toDouble());
    }
    QTemporaryDir dir;

    const QByteArray headerText = qtHeaderText(200000);
    QByteArray manyLines;
    for (int i = 0; i < 500000; ++i)
        manyLines += "line " + QByteArray::number(i) + '\n';
    QByteArray nulText;
    for (int i = 0; i < 200000; ++i)
        nulText += QByteArray("key\0value\0\0 = 1;\n", 18);
    // Minified style sheets and pages: every few characters another colour.
    const QByteArray minifiedCss = oneLine(
        ".nav>li.item-1:hover a,#main{color:#fff;margin:0 4px;background:url(\"img/x.png\") "
        "no-repeat!important}@media (max-width:600px){.col-6{width:50%;font:1.5em 'Sans'}}",
        2 * 1024 * 1024);
    const QByteArray minifiedHtml
        = oneLine("<div class=\"card\" id=\"c1\"><a href=\"/p?id=1&amp;x=2\" title='T'>Text &copy; "
                  "here</a><!-- note --><br/></div>",
                  5 * 1024 * 1024);
    // An unclosed string followed by escaped quotes, which a backtracking string
    // rule tries again from every quote; beside it the same line without quotes.
    const QByteArray escapedQuotes = "x = \"" + oneLine("\\\"", 32 * 1024 - 5);
    const QByteArray phpQuotes = "<?php $x = \"" + oneLine("\\\"", 40 * 1024 - 12);
    QByteArray noQuotes = escapedQuotes;
    noQuotes.replace('"', 'q');
    QByteArray phpNoQuotes = phpQuotes;
    phpNoQuotes.replace('"', 'q');

    // ".txt" has no highlighter, so both sides do the same text work there; the
    // colouring has benchmarks of its own.
    const QList<Input> inputs = {
        {QStringLiteral("200,000 lines of Qt headers (C++)"), QStringLiteral("qt-headers.cpp"),
         headerText, 0, 5, 300},
        {QStringLiteral("200,000 lines of Qt headers (plain text)"),
         QStringLiteral("qt-headers.txt"), headerText, 0, 3, 300},
        {QStringLiteral("one minified CSS line of 2 MB"), QStringLiteral("minified.css"),
         minifiedCss, 0, 3, 5},
        {QStringLiteral("one minified HTML line of 5 MB"), QStringLiteral("minified.html"),
         minifiedHtml, 0, 1, 3},
        {QStringLiteral("one line of 5 MB (plain text)"), QStringLiteral("long-line.txt"),
         oneLine("int value = compute(value, 42); ", 5 * 1024 * 1024), 0, 1, 3},
        {QStringLiteral("escaped quotes, a C line of 32 KB"), QStringLiteral("quotes.c"),
         escapedQuotes, 0, 3, 20},
        {QStringLiteral("the same C line without quotes"), QStringLiteral("no-quotes.c"), noQuotes,
         0, 3, 20},
        {QStringLiteral("escaped quotes, a PHP line of 40 KB"), QStringLiteral("quotes.php"),
         phpQuotes, 0, 3, 20},
        {QStringLiteral("the same PHP line without quotes"), QStringLiteral("no-quotes.php"),
         phpNoQuotes, 0, 3, 20},
        {QStringLiteral("500,000 short lines"), QStringLiteral("short-lines.txt"), manyLines, 0, 3,
         300},
        {QStringLiteral("200,000 lines with NUL bytes"), QStringLiteral("nul-bytes.txt"), nulText,
         0, 3, 300},
        {QStringLiteral("200 MB of Qt headers"), QStringLiteral("huge.txt"), headerText,
         200 * 1024 * 1024, 1, 50},
    };

    std::printf("Median of the runs by open time. open and click: until the event loop is "
                "idle again; click: in the middle of the text after scrolling there; answering: "
                "the share of %.1f s with the caret blinking there in which no turn of the "
                "event loop took longer than 16 ms; key press and page scroll: medians, each "
                "with the repaints it causes.\n\n",
                idleSeconds);
    QHash<QString, Measurement> editors;
    for (const Input &input : inputs) {
        const auto named = [&input](const QString &word) {
            return input.title.contains(word, Qt::CaseInsensitive);
        };
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), named))
            continue;
        const QString path = dir.filePath(input.name);
        if (!writeFile(path, input.bytes, input.repeatToSize)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        editors.insert(input.name,
                       compare(input.title, path, input.runs, input.repeats, idleSeconds));
        QFile::remove(path);
    }
    // A string rule must cost no more on escaped quotes than on any other text.
    const QList<std::pair<QString, QString>> pairs
        = {{QStringLiteral("quotes.c"), QStringLiteral("no-quotes.c")},
           {QStringLiteral("quotes.php"), QStringLiteral("no-quotes.php")}};
    for (const auto &[quotes, plain] : pairs) {
        if (editors.contains(quotes) && editors.contains(plain))
            std::printf("CodeEditor key press, %s / %s: %.2f\n", qPrintable(quotes),
                        qPrintable(plain), editors[quotes].keyMs / editors[plain].keyMs);
    }
    return 0;
}
