#include "editor/editortabbar.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTab>

#include <memory>

namespace {

// A close button kept aside, owned by its tab's data: a tab that is closed before it was ever
// on screen takes its button with it. A bar that goes may delete its children, the buttons
// among them, before its tabs' data, hence the guarded pointer.
struct KeptCloseButton
{
    explicit KeptCloseButton(QWidget *button)
        : button(button)
    { }
    ~KeptCloseButton()
    {
        if (button)
            button->deleteLater();
    }
    KeptCloseButton(const KeptCloseButton &) = delete;
    KeptCloseButton &operator=(const KeptCloseButton &) = delete;

    QPointer<QWidget> button;
};

using KeptCloseButtonHolder = std::shared_ptr<KeptCloseButton>;

} // namespace

EditorTabBar::EditorTabBar(QWidget *parent)
    : QTabBar(parent)
{ }

void EditorTabBar::setAddingTabs(bool adding)
{
    addingTabs = adding;
}

void EditorTabBar::keepCloseButtonAside(int index)
{
    const ButtonPosition side = closeButtonSide();
    QWidget *button = tabButton(index, side);
    if (!button)
        return;
    // Measured once here, and again when the style or the font changes.
    const bool measure = !closeButtonRoom.isValid();
    const QSize withButton = measure ? QTabBar::tabSizeHint(index) : QSize();
    setTabButton(index, side, nullptr);
    if (measure)
        closeButtonRoom = withButton - QTabBar::tabSizeHint(index);
    setTabData(index, QVariant::fromValue(std::make_shared<KeptCloseButton>(button)));
}

bool EditorTabBar::hasCloseButton(int index) const
{
    return tabButton(index, closeButtonSide()) || keptButton(index);
}

// A hidden tab's close button is hidden with it and placed again when the tab is shown.
void EditorTabBar::initStyleOption(QStyleOptionTab *option, int tabIndex) const
{
    if (addingTabs || !isTabVisible(tabIndex))
        return;
    QTabBar::initStyleOption(option, tabIndex);
    const QWidget *button = keptButton(tabIndex);
    if (!button)
        return;
    // The text is drawn beside the room the button will take, and elided for what is left.
    if (closeButtonSide() == LeftSide)
        option->leftButtonSize = button->size();
    else
        option->rightButtonSize = button->size();
    const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
    option->text = fontMetrics().elidedText(tabText(tabIndex), elideMode(), textRect.width(),
                                            Qt::TextShowMnemonic);
}

// Qt sizes a tab from its placed buttons only, so a tab whose button is kept aside gets the
// room the button will take added; it is as wide before the button is placed as after.
QSize EditorTabBar::tabSizeHint(int index) const
{
    const QSize size = QTabBar::tabSizeHint(index);
    return keptButton(index) ? size + closeButtonRoom : size;
}

void EditorTabBar::paintEvent(QPaintEvent *event)
{
    placeKeptButtonsOnScreen();
    QTabBar::paintEvent(event);
}

// The room a button takes depends on the style and the font, so it is measured again when
// they change, on a tab that keeps its button, by placing the button for a moment; the room
// is known before the button is taken off again, which lays out the tabs with it.
void EditorTabBar::changeEvent(QEvent *event)
{
    QTabBar::changeEvent(event);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::FontChange)
        return;
    const ButtonPosition side = closeButtonSide();
    for (int i = 0; i < count(); ++i) {
        if (QWidget *button = keptButton(i)) {
            const QSize withoutButton = QTabBar::tabSizeHint(i);
            setTabButton(i, side, button);
            closeButtonRoom = QTabBar::tabSizeHint(i) - withoutButton;
            setTabButton(i, side, nullptr);
            return;
        }
    }
}

QTabBar::ButtonPosition EditorTabBar::closeButtonSide() const
{
    return ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

QWidget *EditorTabBar::keptButton(int index) const
{
    if (!tabsClosable() || tabButton(index, closeButtonSide()))
        return nullptr;
    const auto kept = tabData(index).value<KeptCloseButtonHolder>();
    return kept ? kept->button.data() : nullptr;
}

// Placing a button lays out the bar and scrolls it back to the current tab. While the user
// has scrolled the current tab out of view, the tabs in view keep only the room for their
// buttons, so that scrolling is not undone; they get the buttons once the current tab is back
// in view. Placing a button does not change any tab's size, so the next paint, which placing
// asks for, finds nothing more to place.
void EditorTabBar::placeKeptButtonsOnScreen()
{
    if (!tabsClosable())
        return;
    const int current = currentIndex();
    if (current != -1 && !rect().contains(tabRect(current)))
        return;
    QList<int> onScreen;
    for (int i = 0; i < count(); ++i) {
        if (keptButton(i) && tabRect(i).intersects(rect()))
            onScreen.append(i);
    }
    const ButtonPosition side = closeButtonSide();
    for (const int index : onScreen) {
        // The button is taken out of its holder first, so that clearing the data leaves it.
        const auto kept = tabData(index).value<KeptCloseButtonHolder>();
        QWidget *button = kept->button.data();
        kept->button = nullptr;
        setTabData(index, QVariant());
        setTabButton(index, side, button);
    }
}
