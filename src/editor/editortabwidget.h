#pragma once

#include <QList>
#include <QStringList>
#include <QTabWidget>

// The tab widget of the editor panel, which can also add many tabs at once.
class EditorTabWidget : public QTabWidget
{
public:
    explicit EditorTabWidget(QWidget *parent = nullptr);

    // Appends the pages with their titles, in order, each with the close button of a
    // closable tab bar (placed when the tab is first on screen), and returns the index of the
    // first. The current tab changes only when there was none.
    int addTabs(const QList<QWidget *> &pages, const QStringList &titles);
};
