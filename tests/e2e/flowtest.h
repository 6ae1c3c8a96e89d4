#pragma once

#include "flowsession.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

// Runs a helper of the flows, which checks with QVERIFY itself, and ends the
// flow at once when one of its checks failed.
#define FLOW_STEP(call)                                                                            \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The base of the end-to-end test classes: every test function gets a fresh
// session (display, settings and project folder), and the steps and screen
// positions that several flows share live here. Positions assume the window's
// default layout: the file tree 240 pixels wide and no search panel open.
class FlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    static const QColor lightWindow;
    static const QColor darkWindow;
    static const QColor darkBase;
    static const QColor darkCurrentLine;
    static const QColor cppKeyword;
    static const QColor lightAlternateRow;

    // The status bar is the bottom strip of the window, about 20 pixels high;
    // this is a band inside it that stays clear of its top edge and the size grip.
    static QRect statusBarBand(const QRect &window);
    // A point well inside the editor's text area.
    static QPoint insideEditor(const QRect &window);
    // Most of the editor's text area below its first lines.
    static QRect editorBody(const QRect &window);
    // The editor side from the tab bar down, where the text of a short file is.
    static QRect editorSide(const QRect &window);
    // The strip of the editor side that holds the tab bar, below the menu bar.
    static QRect tabBarStrip(const QRect &window);
    // Empty space in the file tree, below the few entries of a test project.
    static QPoint emptyTreeSpace(const QRect &window);
    // The band of the file tree's selected row, or a null rectangle.
    static QRect selectedTreeRow(const QImage &shot, const QRect &window);
    // Where the file tree ends, measured from the window's left edge.
    static int fileTreeWidthOnScreen(const QImage &shot, const QRect &window,
                                     const QColor &background);
    // The middle of the first band of rows in `area` that hold a run of at
    // least `minRun` pixels of `colour`, or a null point. Wide runs of one flat
    // colour are row backgrounds; buttons and frames are narrower or shaded.
    static QPoint firstBandOf(const QImage &shot, const QRect &area, const QColor &colour,
                              int minRun);

    static bool writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    // A C++ file of `lines` lines, each a declaration with a comment.
    static QByteArray largeCppSource(int lines);

    bool windowPainted() const;
    // Waits until the window's status bar shows `background`, the palette's
    // window colour.
    bool waitForWindowColour(const QColor &background) const;
    // Presses `keys` in the main window until a window titled `titlePattern` opens.
    QString openWindowWithKey(const QString &keys, const QString &titlePattern) const;
    // Opens `folder` through the project command and its real folder dialog.
    void openProjectThroughDialog(const QString &folder);
    // Opens `path` through "Datei öffnen" and its real file dialog.
    void openFileThroughDialog(const QString &path);
    // Clicks into the editor, so that keys go to the text.
    void focusEditor();
    // Focuses the file tree, selects its `row`-th visible entry (from 0) and
    // gives the middle of that row on the screen.
    void selectTreeRow(int row, QPoint *centre);
    // Opens the file tree's context menu at `where` and runs its `entry`-th
    // enabled item (from 0).
    void chooseFromTreeMenu(QPoint where, int entry);
    // Types `name` into the name dialog titled `title` and confirms it.
    void answerNameDialog(const QString &title, const QString &name);

    std::unique_ptr<FlowSession> session;
};
