#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What a user has of an X display: windows to look at, a keyboard and a mouse.
// Input goes through xdotool (XTEST, so the program sees real key and button
// events), pictures of the screen through ImageMagick's import.
class Desktop
{
public:
    explicit Desktop(const QString &display);

    // Ids of the mapped windows whose title matches the regular expression.
    QStringList findWindows(const QString &titlePattern) const;
    // Ids of all mapped windows, menus and other untitled ones included.
    QStringList visibleWindows() const;
    QString windowName(const QString &window) const;
    // Position and size of a window on the screen; invalid if it is gone.
    QRect windowGeometry(const QString &window) const;

    // Gives a window the keyboard focus. There is no window manager, so this
    // sets the X input focus directly.
    bool focus(const QString &window) const;

    // Key names as xdotool knows them, e.g. "ctrl+q", "Return", "shift+Tab";
    // several, separated by blanks, are pressed one after the other.
    bool key(const QString &keys) const;
    bool keyDown(const QString &keys) const;
    bool keyUp(const QString &keys) const;
    bool type(const QString &text) const;
    bool click(QPoint screenPos, int button = 1, int repeat = 1) const;
    bool moveMouse(QPoint screenPos) const;
    // Presses the left button at `from`, moves in steps to `to` and releases.
    bool drag(QPoint from, QPoint to) const;
    // Moves and resizes a window the way a window manager would.
    bool placeWindow(const QString &window, const QRect &geometry) const;

    QImage screenshot() const;

private:
    bool xdotool(const QStringList &arguments, QString *output = nullptr) const;
    QString displayName;
};

// The colour that covers most of `area` in `image`; what the eye reads as the
// background there, whatever text is drawn on it.
QColor dominantColour(const QImage &image, const QRect &area);

// The number of pixels in `area` whose colour differs from `background`.
int inkCount(const QImage &image, const QRect &area, const QColor &background);

// The bounding box of the pixels inside `area` that differ between `before`
// and `after`; null if nothing changed there.
QRect changedArea(const QImage &before, const QImage &after, const QRect &area);

// The number of pixels in `area` within `tolerance` (per channel) of `colour`:
// glyphs are smoothed at their edges, but their strokes carry the colour.
int colourCount(const QImage &image, const QRect &area, const QColor &colour, int tolerance);

// The rightmost column of `area` that holds a pixel differing from
// `background`, or -1 if there is none.
int rightmostInk(const QImage &image, const QRect &area, const QColor &background);
