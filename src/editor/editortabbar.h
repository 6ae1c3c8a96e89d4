#pragma once

#include <QTabBar>

// The tab bar of the editor panel. Qt lays out every tab again, hidden ones included, for
// each tab and each close button it adds; a hidden tab is neither painted nor sized, so its
// style option stays empty, which keeps that layout cheap while many tabs are added hidden.
class EditorTabBar : public QTabBar
{
public:
    explicit EditorTabBar(QWidget *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionTab *option, int tabIndex) const override;
};
