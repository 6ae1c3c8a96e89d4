#include "editor/editortabbar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTab>
#include <QWheelEvent>

#include <memory>
#include <utility>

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
    , pixelScroller(QStringLiteral("EditorTabBar pixel scroller"), 0,
                    QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                    QInputDevice::Capability::Position | QInputDevice::Capability::Scroll
                        | QInputDevice::Capability::PixelScroll,
                    1, 0)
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
    // Only a tab as wide as a tab may be can have been narrowed, and the text matters only
    // to a bar that is painted; a hidden bar is not yet as wide as it will be, and asking for
    // each tab's full size whenever Qt lays out its buttons would cost as much as sizing it.
    const bool narrowed = isVisible() && !verticalTabs() && option->rect.width() >= widestTab()
        && option->rect.width() < fullTabSize(tabIndex).width();
    if (!button && !narrowed)
        return;
    // The text is drawn beside the room the button will take, and elided for what is left.
    if (button && closeButtonSide() == LeftSide)
        option->leftButtonSize = button->size();
    else if (button)
        option->rightButtonSize = button->size();
    // A title too wide for the bar keeps its start and its end, where the suffix is.
    const Qt::TextElideMode mode
        = narrowed && elideMode() == Qt::ElideNone ? Qt::ElideMiddle : elideMode();
    const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
    option->text
        = fontMetrics().elidedText(tabText(tabIndex), mode, textRect.width(), Qt::TextShowMnemonic);
}

// No tab is wider than the bar can show whole, so that its close button can always be
// scrolled into view; its title is elided instead.
QSize EditorTabBar::tabSizeHint(int index) const
{
    const QSize size = fullTabSize(index);
    if (verticalTabs())
        return size;
    return QSize(qMin(size.width(), widestTab()), size.height());
}

// Qt sizes a tab from its placed buttons only, so a tab whose button is kept aside gets the
// room the button will take added; it is as wide before the button is placed as after.
QSize EditorTabBar::fullTabSize(int index) const
{
    const QSize size = QTabBar::tabSizeHint(index);
    return keptButton(index) ? size + closeButtonRoom : size;
}

bool EditorTabBar::verticalTabs() const
{
    switch (shape()) {
    case RoundedWest:
    case RoundedEast:
    case TriangularWest:
    case TriangularEast:
        return true;
    default:
        return false;
    }
}

// What is left of the bar's width beside its scroll arrows and both of the marks that show
// tabs cut off at its ends, which is where Qt scrolls a tab into view.
int EditorTabBar::widestTab() const
{
    if (widestTabForWidth == width())
        return widestTabWidth;
    widestTabForWidth = width();
    widestTabWidth = width();
    if (!usesScrollButtons())
        return widestTabWidth;
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = shape();
    const auto edge = [this, &option](QStyle::SubElement element) {
        return style()->subElementRect(element, &option, this);
    };
    QRect first = edge(QStyle::SE_TabBarScrollLeftButton);
    QRect second = edge(QStyle::SE_TabBarScrollRightButton);
    if (second.left() < first.left())
        std::swap(first, second);
    const int room = qMax(qMax(first.left() - rect().left(), second.left() - first.right() - 1),
                          rect().right() - second.right());
    const int marks = edge(QStyle::SE_TabBarTearIndicatorLeft).width()
        + edge(QStyle::SE_TabBarTearIndicatorRight).width();
    widestTabWidth = qMax(1, room - marks);
    return widestTabWidth;
}

// Qt scrolls the bar for a device that scrolls by pixels without moving the tabs' buttons
// along, which would leave them where the tabs were.
void EditorTabBar::wheelEvent(QWheelEvent *event)
{
    QTabBar::wheelEvent(event);
    if (!event->pixelDelta().isNull())
        moveButtonsToTheirTabs();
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
    const bool measure
        = event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange;
    if (measure)
        widestTabForWidth = -1;
    QTabBar::changeEvent(event);
    if (!measure)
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

void EditorTabBar::moveButtonsToTheirTabs()
{
    const ButtonPosition side = closeButtonSide();
    const QStyle::SubElement element
        = side == LeftSide ? QStyle::SE_TabBarTabLeftButton : QStyle::SE_TabBarTabRightButton;
    for (int i = 0; i < count(); ++i) {
        QWidget *button = tabButton(i, side);
        if (!button)
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        button->move(style()->subElementRect(element, &option, this).topLeft());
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

// Placing a button lays out the bar, which scrolls it back to the current tab; the bar is
// then scrolled back to where it was, so that the user's scrolling is not undone. Placing a
// button does not change any tab's size, so the tabs in view are the same again, and the
// next paint, which placing asks for, finds nothing more to place.
void EditorTabBar::placeKeptButtonsOnScreen()
{
    if (!tabsClosable())
        return;
    QList<int> onScreen;
    for (int i = 0; i < count(); ++i) {
        if (keptButton(i) && tabRect(i).intersects(rect()))
            onScreen.append(i);
    }
    if (onScreen.isEmpty())
        return;
    const int anchor = onScreen.first();
    const int anchorBefore = tabRect(anchor).x();
    const ButtonPosition side = closeButtonSide();
    for (const int index : onScreen) {
        // The button is taken out of its holder first, so that clearing the data leaves it.
        const auto kept = tabData(index).value<KeptCloseButtonHolder>();
        QWidget *button = kept->button.data();
        kept->button = nullptr;
        setTabData(index, QVariant());
        setTabButton(index, side, button);
    }
    scrollTabsBy(anchorBefore - tabRect(anchor).x());
}

// Qt scrolls a tab bar by pixels only for a device that scrolls by pixels, such as a
// touchpad; the bar has no other way to be scrolled to a given place.
void EditorTabBar::scrollTabsBy(int pixels)
{
    if (pixels == 0)
        return;
    const QPointF position = rect().center();
    const QPoint delta(pixels, 0);
    QWheelEvent event(position, mapToGlobal(position), delta, delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedByApplication,
                      &pixelScroller);
    QCoreApplication::sendEvent(this, &event);
}
