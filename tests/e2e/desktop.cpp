/*
 * Drives an X display by running command-line tools and turns their output into Qt values; the
 * free functions below then measure screenshots pixel by pixel. Input and window queries go
 * through xdotool(), which starts one process per call and waits for it, while screenshot() runs
 * import in the same manner. A Desktop keeps nothing but the display name, so a key or button left
 * pressed is state of the X server. The pixel functions clip the area to the image first and
 * ignore alpha.
 */
#include "desktop.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Long enough for a slow machine, short enough that a stuck tool fails the test
// rather than the whole run.
constexpr int toolTimeoutMs = 20000;

// Keeps the inherited variables and replaces DISPLAY for the child alone; the environment of the
// test process stays as it is.
QProcessEnvironment environmentFor(const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

} // namespace

Desktop::Desktop(const QString &display)
    : displayName(display)
{ }

// True means that the tool ended normally with exit code 0. `output` is filled whenever the tool
// finished in time, even if it reported failure, and is left untouched otherwise.
bool Desktop::xdotool(const QStringList &arguments, QString *output) const
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(displayName));
    process.start(QStringLiteral("xdotool"), arguments);
    // Also false when the tool could not be started. After kill() the second wait lets a running
    // process end before the QProcess is destroyed.
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished(toolTimeoutMs);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList Desktop::findWindows(const QString &titlePattern) const
{
    QString output;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), titlePattern},
                 &output))
        return {};
    // The output has one id per line; skipping empty parts drops the piece after the last line
    // break.
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList Desktop::visibleWindows() const
{
    // An empty pattern matches every name, the empty one included.
    return findWindows(QString());
}

QString Desktop::windowName(const QString &window) const
{
    QString output;
    if (!xdotool({QStringLiteral("getwindowname"), window}, &output))
        return {};
    // Removes just the line break added by the tool and doesn't trim, so blanks at the end of a
    // title survive.
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

QRect Desktop::windowGeometry(const QString &window) const
{
    QString output;
    if (!xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &output))
        return {};
    QHash<QString, int> values;
    // With --shell the values come as lines such as WIDTH=800, which is stored as "WIDTH" and 800.
    // Lines without a name before the equals sign are skipped.
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    // Without a size there is no usable answer, so the caller gets an invalid rectangle. A missing
    // X or Y would read as 0.
    if (!values.contains(QStringLiteral("WIDTH")) || !values.contains(QStringLiteral("HEIGHT")))
        return {};
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

bool Desktop::focus(const QString &window) const
{
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool Desktop::key(const QString &keys) const
{
    // Each blank-separated name becomes an argument of its own: "ctrl+a Delete" sends two key
    // strokes from one process.
    return xdotool(
        QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")}
        + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The key stays down in the X server after the tool has ended, until keyUp() is called with the
// same name.
bool Desktop::keyDown(const QString &keys) const
{
    return xdotool({QStringLiteral("keydown"), keys});
}

bool Desktop::keyUp(const QString &keys) const
{
    return xdotool({QStringLiteral("keyup"), keys});
}

bool Desktop::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

bool Desktop::moveMouse(QPoint screenPos) const
{
    // No --sync: it waits for a motion that never comes when the pointer is
    // already there. The server handles the fake events in order anyway, so a
    // following click lands at the new place.
    return xdotool({QStringLiteral("mousemove"), QString::number(screenPos.x()),
                    QString::number(screenPos.y())});
}

bool Desktop::click(QPoint screenPos, int button, int repeat) const
{
    if (!moveMouse(screenPos))
        return false;
    // With `repeat` at 2 the two clicks come from one process, 80 ms apart, without the cost of a
    // second start between them.
    return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                    QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

bool Desktop::drag(QPoint from, QPoint to) const
{
    if (!moveMouse(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // Intermediate positions, as a hand makes them; a widget may ignore a jump.
    constexpr int steps = 4;
    bool moved = true;
    // Multiplying before dividing makes the last step land exactly on `to`: from x 0 to 100 the
    // stops are 25, 50, 75 and 100. A failed move ends the loop.
    for (int step = 1; step <= steps && moved; ++step)
        moved = moveMouse(from + (to - from) * step / steps);
    // The release stands first so that it is sent even after a failed move; with the operands
    // swapped the button would stay pressed.
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && moved;
}

bool Desktop::placeWindow(const QString &window, const QRect &geometry) const
{
    // Resizes first and moves only if that worked; --sync makes each call wait for its change
    // before the next one starts.
    return xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                    QString::number(geometry.width()), QString::number(geometry.height())})
        && xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                    QString::number(geometry.x()), QString::number(geometry.y())});
}

QImage Desktop::screenshot() const
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(displayName));
    process.start(QStringLiteral("import"),
                  {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished(toolTimeoutMs);
        return {};
    }
    QImage image;
    // "png:-" makes import write the picture to its standard output. If no valid picture arrives,
    // the image stays null and so does the converted one.
    image.loadFromData(process.readAllStandardOutput(), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

QColor dominantColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    // pixel() needs coordinates inside the image. If nothing is left after clipping, the loops
    // don't run and no colour is counted.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // On a tie the colour met first wins, and QHash has no fixed order, so the result is only
        // dependable where one colour clearly leads.
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // The count is still -1 only if no pixel was looked at; the caller then gets an invalid
    // colour.
    return bestCount < 0 ? QColor() : QColor(best);
}

int inkCount(const QImage &image, const QRect &area, const QColor &background)
{
    // The alpha byte is masked off on both sides, so only red, green and blue decide. The match is
    // exact, which makes the smoothed edges of glyphs count as ink.
    const QRgb plain = background.rgb() & RGB_MASK;
    const QRect clipped = area & image.rect();
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if ((image.pixel(x, y) & RGB_MASK) != plain)
                ++count;
        }
    }
    return count;
}

int rightmostInk(const QImage &image, const QRect &area, const QColor &background)
{
    const QRgb plain = background.rgb() & RGB_MASK;
    const QRect clipped = area & image.rect();
    // Goes through the columns from the right, so the first hit is the answer. The result is an x
    // position in the image, not relative to `area`.
    for (int x = clipped.right(); x >= clipped.left(); --x) {
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            if ((image.pixel(x, y) & RGB_MASK) != plain)
                return x;
        }
    }
    return -1;
}

QRect changedArea(const QImage &before, const QImage &after, const QRect &area)
{
    // Clipping to both images limits the comparison to the part they share if their sizes differ.
    const QRect clipped = area & before.rect() & after.rect();
    QRect changed;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if ((before.pixel(x, y) & RGB_MASK) != (after.pixel(x, y) & RGB_MASK))
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

int colourCount(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    const QRect clipped = area & image.rect();
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // All three channels must be close enough: for a value of 200 and a tolerance of 10,
            // that means 190 to 210. A tolerance of 0 asks for the exact colour.
            if (qAbs(qRed(pixel) - colour.red()) <= tolerance
                && qAbs(qGreen(pixel) - colour.green()) <= tolerance
                && qAbs(qBlue(pixel) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}
