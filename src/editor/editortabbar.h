#pragma once

#include <QPointingDevice>
#include <QSize>
#include <QTabBar>

// The tab bar of the editor panel. Qt lays out every tab again, hidden ones included, for
// each tab and each close button it adds; a hidden tab is neither painted nor sized, so its
// style option stays empty, which keeps that layout cheap while many tabs are added hidden.
//
// Each close button Qt places costs a layout of every button already placed, so a bar of
// thousands of tabs cannot get all its buttons at once. A tab can keep its button aside
// instead: it is sized and drawn as with the button, and gets it when it is first painted on
// screen. The tab's data holds the kept button, so the button moves and goes with its tab.
//
// No tab is wider than the part of the bar that shows tabs whole: a longer title is elided in
// its middle, so that every tab can be scrolled into view with its close button.
class EditorTabBar : public QTabBar
{
public:
    explicit EditorTabBar(QWidget *parent = nullptr);

    // While tabs are added in bulk, nothing is painted or sized, so no tab needs its style
    // option; Qt asks for the new tab's on each insertion, which would lay out all tabs.
    void setAddingTabs(bool adding);

    // Takes the close button Qt gave a tab, added hidden, off it again, to be placed when the
    // tab is first on screen.
    void keepCloseButtonAside(int index);

    // Whether the tab has its close button placed or kept for it.
    bool hasCloseButton(int index) const;

protected:
    void initStyleOption(QStyleOptionTab *option, int tabIndex) const override;
    QSize tabSizeHint(int index) const override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QSize fullTabSize(int index) const;
    bool verticalTabs() const;
    int widestTab() const;
    ButtonPosition closeButtonSide() const;
    QWidget *keptButton(int index) const;
    void placeKeptButtonsOnScreen();
    void scrollTabsBy(int pixels);
    void moveButtonsToTheirTabs();

    bool addingTabs = false;
    // What a close button adds to a tab's size hint, as measured on a tab that had one.
    QSize closeButtonRoom;
    // The widest a tab may be, for the bar's width it was worked out for.
    mutable int widestTabForWidth = -1;
    mutable int widestTabWidth = 0;
    // The device of the wheel events that scroll the bar back after a button is placed.
    QPointingDevice pixelScroller;
};
