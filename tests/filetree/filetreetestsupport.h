#pragma once

#include "filetree/filetreepanel.h"
#include "filetree/projecttreemodel.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeView>

// The panel's parts are found as its children, so the tests need no access to its members.
inline QTreeView *treeOf(FileTreePanel &panel)
{
    return panel.findChild<QTreeView *>();
}

inline QString headerText(FileTreePanel &panel)
{
    return panel.findChild<QLabel *>()->text();
}

// The model the tree shows, or null while it shows none.
inline ProjectTreeModel *shownModel(FileTreePanel &panel)
{
    return qobject_cast<ProjectTreeModel *>(treeOf(panel)->model());
}

// Names of the rows the tree shows below `parent`, in the order shown; a view without a
// model shows none.
inline QStringList listedNames(QTreeView *view, const QModelIndex &parent)
{
    QStringList names;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    return names;
}

// Messages of a first line and a path, with the line breaks taken out again that a long path
// gets so that it is shown whole.
inline QStringList unwrapped(QStringList messages)
{
    for (QString &message : messages) {
        const qsizetype firstBreak = message.indexOf(QLatin1Char('\n'));
        if (firstBreak >= 0)
            message = message.left(firstBreak + 1)
                + message.mid(firstBreak + 1).remove(QLatin1Char('\n'));
    }
    return messages;
}

inline QStringList listedAtTop(FileTreePanel &panel)
{
    return listedNames(treeOf(panel), treeOf(panel)->rootIndex());
}

inline bool writeFile(const QString &path, const QByteArray &content = {})
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Answers a name dialog with `name` (a null string cancels it) and a message box with
// `button`; any other dialog, or a box without that button, is closed. Name dialogs are
// recorded in `prompts` as "title|label".
inline ModalAnswerer::Answer answerWith(const QString &name, QStringList *prompts = nullptr,
                                        QMessageBox::StandardButton button = QMessageBox::NoButton)
{
    return [=](QWidget *widget) {
        if (auto *input = qobject_cast<QInputDialog *>(widget)) {
            if (prompts)
                *prompts << input->windowTitle() + QLatin1Char('|') + input->labelText();
            if (name.isNull()) {
                ModalAnswerer::closeDialog(input);
            } else {
                input->setTextValue(name);
                ModalAnswerer::acceptDialog(input);
            }
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->button(button)) {
            ModalAnswerer::press(box, button);
            return;
        }
        ModalAnswerer::closeDialog(widget);
    };
}

// Waits for the next popup menu, records its entries and chooses the entry `choice`, or
// closes the menu when `choice` is empty. Entries are recorded as their text, disabled ones
// with " (aus)" appended, separators as "-".
class MenuAnswerer : public QObject
{
public:
    explicit MenuAnswerer(QString choice = {})
        : choice(std::move(choice))
    {
        connect(&timer, &QTimer::timeout, this, &MenuAnswerer::poll);
        timer.start(5);
    }

    QStringList entries;
    int menus = 0;

private:
    void poll()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || menu == lastMenu)
            return;
        lastMenu = menu;
        ++menus;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
                continue;
            }
            entries << (action->isEnabled() ? action->text()
                                            : action->text() + QStringLiteral(" (aus)"));
            if (action->text() == choice)
                chosen = action;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    QString choice;
    QTimer timer;
    QPointer<QMenu> lastMenu;
};
