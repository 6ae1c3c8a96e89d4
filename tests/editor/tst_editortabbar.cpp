#include "editortestsupport.h"

#include "core/settings.h"
#include "core/thememanager.h"
#include "editor/editorpanel.h"
#include "editor/editortabbar.h"

#include <QFileInfo>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

// The editor's tab bar as the user meets it: a restored session must look and answer like
// the same files opened one by one, whatever the user did to the bar since.
class TestEditorTabBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scrollArrowsKeepEveryButton_data();
    void scrollArrowsKeepEveryButton();
    void touchpadScrollKeepsEveryButton();
    void draggedTabsKeepTheirButtons_data();
    void draggedTabsKeepTheirButtons();
    void fontAndThemeChangesKeepEveryButton();
    void longTitleFitsWithItsCloseButton_data();
    void longTitleFitsWithItsCloseButton();
    void longTitleIsElidedInItsMiddle();

private:
    struct Pair
    {
        std::unique_ptr<EditorPanel> restored;
        std::unique_ptr<EditorPanel> reference; // the same files opened one by one
    };

    QStringList writeSession(int count, int longTitle);
    Pair openPair(const QStringList &files, int active, bool shownBeforeRestore);

    QTemporaryDir *dir = nullptr;
    Settings *settings = nullptr;
};

namespace {

// About the editor's side of a 900 pixel wide window with the file tree beside it.
const QSize panelSize(660, 400);

QTabBar *barOf(const EditorPanel &panel)
{
    return panel.findChild<QTabWidget *>()->tabBar();
}

QTabBar::ButtonPosition closeSide(const QTabBar *bar)
{
    return QTabBar::ButtonPosition(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
}

// Empty when every tab that shows in the bar has its close button shown inside its rect,
// else what is wrong with the first that does not.
QString missingCloseButton(const QTabBar *bar)
{
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        if (!tab.intersects(bar->rect()))
            continue;
        const QWidget *button = bar->tabButton(i, closeSide(bar));
        if (!button)
            return QStringLiteral("tab %1 at %2 has no close button").arg(i).arg(tab.x());
        if (!button->isVisible())
            return QStringLiteral("the close button of tab %1 is hidden").arg(i);
        if (!tab.contains(button->geometry()))
            return QStringLiteral("the close button of tab %1 lies outside it").arg(i);
    }
    return QString();
}

// The bar that restored the session shows what the reference shows: the same tabs at the
// same places, scrolled alike, the same current tab, each tab in view with its button.
void compareBars(const QTabBar *bar, const QTabBar *reference)
{
    QCOMPARE(bar->count(), reference->count());
    QCOMPARE(bar->currentIndex(), reference->currentIndex());
    for (int i = 0; i < bar->count(); ++i)
        QCOMPARE(bar->tabRect(i), reference->tabRect(i));
    QCOMPARE(missingCloseButton(reference), QString());
    QCOMPARE(missingCloseButton(bar), QString());
    for (int i = 0; i < bar->count(); ++i) {
        const QWidget *button = bar->tabButton(i, closeSide(bar));
        if (bar->tabRect(i).intersects(bar->rect()))
            QCOMPARE(button->geometry(), reference->tabButton(i, closeSide(reference))->geometry());
    }
}

// Buttons are placed as the bar is painted, so they are waited for.
void compareBarsOnScreen(const QTabBar *bar, const QTabBar *reference)
{
    QTRY_COMPARE(missingCloseButton(bar), QString());
    compareBars(bar, reference);
}

QToolButton *scrollArrow(const QTabBar *bar, Qt::ArrowType direction)
{
    const auto buttons = bar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->arrowType() == direction)
            return button;
    }
    return nullptr;
}

// Clicks the scroll arrow of both bars while it can still scroll; compares after each step.
void scrollToTheEnd(QTabBar *bar, QTabBar *reference, Qt::ArrowType direction)
{
    QToolButton *arrow = scrollArrow(bar, direction);
    QToolButton *referenceArrow = scrollArrow(reference, direction);
    QVERIFY(arrow && referenceArrow);
    QVERIFY(arrow->isVisible());
    for (int step = 0; referenceArrow->isEnabled(); ++step) {
        QVERIFY2(step < 100, "the arrow never stops scrolling");
        QVERIFY(arrow->isEnabled());
        QTest::mouseClick(arrow, Qt::LeftButton);
        QTest::mouseClick(referenceArrow, Qt::LeftButton);
        compareBarsOnScreen(bar, reference);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!arrow->isEnabled());
}

// The first tab wholly in view other than the current one.
int tabInViewBesidesCurrent(const QTabBar *bar)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (i != bar->currentIndex() && bar->rect().contains(bar->tabRect(i)))
            return i;
    }
    return -1;
}

// A real click on the close button of the tab at `index` of both bars closes that tab.
void closeWithButton(EditorPanel &restored, EditorPanel &reference, int index)
{
    const QString path = restored.openFilePaths().value(index);
    for (EditorPanel *panel : {&restored, &reference}) {
        QTabBar *bar = barOf(*panel);
        QWidget *button = bar->tabButton(index, closeSide(bar));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QVERIFY(!restored.openFilePaths().contains(path));
    QCOMPARE(restored.openFilePaths(), reference.openFilePaths());
    QCOMPARE(restored.activeFilePath(), reference.activeFilePath());
}

} // namespace

void TestEditorTabBar::init()
{
    dir = new QTemporaryDir;
    settings = new Settings;
}

void TestEditorTabBar::cleanup()
{
    delete settings;
    delete dir;
}

// Files whose names are long enough for the bar to need its scroll arrows; the one at
// `longTitle` (when not -1) has a name wider than the whole bar.
QStringList TestEditorTabBar::writeSession(int count, int longTitle)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QString name = QStringLiteral("quelltext_%1.cpp").arg(i, 2, 10, QLatin1Char('0'));
        if (i == longTitle)
            name.prepend(QString(120, QLatin1Char('w')));
        const QString path = dir->filePath(name);
        if (!writeBytes(path, "int main() {}\n"))
            qFatal("cannot write the fixture %s", qPrintable(path));
        files.append(path);
    }
    return files;
}

TestEditorTabBar::Pair TestEditorTabBar::openPair(const QStringList &files, int active,
                                                  bool shownBeforeRestore)
{
    Pair pair {std::make_unique<EditorPanel>(settings), std::make_unique<EditorPanel>(settings)};
    for (EditorPanel *panel : {pair.restored.get(), pair.reference.get()})
        panel->resize(panelSize);
    if (shownBeforeRestore)
        pair.restored->show();
    pair.restored->restoreSession(files, files.at(active));
    for (const QString &path : files)
        pair.reference->openFile(path);
    pair.reference->openFile(files.at(active));
    pair.restored->show();
    pair.reference->show();
    if (!QTest::qWaitForWindowExposed(pair.restored.get())
        || !QTest::qWaitForWindowExposed(pair.reference.get()))
        qFatal("the panels are not shown");
    return pair;
}

void TestEditorTabBar::scrollArrowsKeepEveryButton_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("longTitle"); // the tab whose title is wider than the bar, or -1
    QTest::addColumn<bool>("shownBeforeRestore");
    QTest::newRow("10 files, the fifth current") << 10 << 4 << -1 << false;
    QTest::newRow("10 files into a shown panel") << 10 << 4 << -1 << true;
    QTest::newRow("40 files, one in the middle current") << 40 << 20 << -1 << false;
    QTest::newRow("current tab wider than the bar") << 12 << 5 << 5 << false;
    QTest::newRow("another tab wider than the bar") << 12 << 2 << 8 << false;
}

// The arrows scroll the bar without changing the current tab: every tab they bring into
// view must have its close button at once, as when the files were opened one by one.
void TestEditorTabBar::scrollArrowsKeepEveryButton()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, longTitle);
    QFETCH(bool, shownBeforeRestore);
    Pair pair = openPair(writeSession(count, longTitle), active, shownBeforeRestore);
    QTabBar *bar = barOf(*pair.restored);
    QTabBar *reference = barOf(*pair.reference);
    QVERIFY(dynamic_cast<EditorTabBar *>(bar));
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;

    scrollToTheEnd(bar, reference, Qt::LeftArrow);
    if (QTest::currentTestFailed())
        return;
    closeWithButton(*pair.restored, *pair.reference, tabInViewBesidesCurrent(bar));
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;

    scrollToTheEnd(bar, reference, Qt::RightArrow);
    if (QTest::currentTestFailed())
        return;
    closeWithButton(*pair.restored, *pair.reference, tabInViewBesidesCurrent(bar));
    compareBarsOnScreen(bar, reference);
}

// A touchpad scrolls by pixels, to places between tabs the arrows never stop at; the
// buttons go along with their tabs, and the tabs scrolled into view get theirs.
void TestEditorTabBar::touchpadScrollKeepsEveryButton()
{
    Pair pair = openPair(writeSession(30, -1), 20, false);
    QTabBar *bar = barOf(*pair.restored);
    QTabBar *reference = barOf(*pair.reference);
    compareBarsOnScreen(bar, reference);
    for (const int pixels : {-70, -300, -45, -2000, 130, 700, 15}) {
        if (QTest::currentTestFailed())
            return;
        scrollByPixels(bar, pixels);
        scrollByPixels(reference, pixels);
        compareBarsOnScreen(bar, reference);
    }
    closeWithButton(*pair.restored, *pair.reference, tabInViewBesidesCurrent(bar));
}

void TestEditorTabBar::draggedTabsKeepTheirButtons_data()
{
    QTest::addColumn<bool>("withMouse"); // a real drag, or moveTab
    QTest::newRow("mouse drag") << true;
    QTest::newRow("moveTab") << false;
}

// Moving tabs while the current one is out of view: the moved tab and those it passes keep
// their buttons, and a tab never in view before gets its own when it is moved into view.
void TestEditorTabBar::draggedTabsKeepTheirButtons()
{
    QFETCH(bool, withMouse);
    Pair pair = openPair(writeSession(30, -1), 20, false);
    QTabBar *bar = barOf(*pair.restored);
    QTabBar *reference = barOf(*pair.reference);
    scrollToTheEnd(bar, reference, Qt::LeftArrow);
    if (QTest::currentTestFailed())
        return;

    const QString dragged = pair.restored->openFilePaths().at(0);
    for (QTabBar *each : {bar, reference}) {
        if (!withMouse) {
            each->moveTab(0, 2);
            continue;
        }
        QPoint position = each->tabRect(0).center();
        const int target = each->tabRect(2).center().x();
        QTest::mousePress(each, Qt::LeftButton, {}, position);
        while (position.x() < target) {
            position.rx() = qMin(target, position.x() + 8);
            QTest::mouseMove(each, position);
        }
        QTest::mouseRelease(each, Qt::LeftButton, {}, position);
    }
    QTRY_COMPARE(pair.restored->openFilePaths().indexOf(dragged), 2);
    QTRY_COMPARE(pair.reference->openFilePaths().indexOf(dragged), 2);
    QCOMPARE(pair.restored->openFilePaths(), pair.reference->openFilePaths());
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;

    // A tab far out of view, moved to the front, which is in view.
    const QString far = pair.restored->openFilePaths().at(27);
    bar->moveTab(27, 1);
    reference->moveTab(27, 1);
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(pair.restored->openFilePaths().at(1), far);
    closeWithButton(*pair.restored, *pair.reference, 1);
    closeWithButton(*pair.restored, *pair.reference, 2);
    compareBarsOnScreen(bar, reference);
}

// A font or theme change lays the bar out again; the tabs then in view have their buttons.
void TestEditorTabBar::fontAndThemeChangesKeepEveryButton()
{
    Pair pair = openPair(writeSession(30, -1), 20, false);
    QTabBar *bar = barOf(*pair.restored);
    QTabBar *reference = barOf(*pair.reference);
    scrollToTheEnd(bar, reference, Qt::LeftArrow);
    if (QTest::currentTestFailed())
        return;

    QFont font = bar->font();
    font.setPointSize(font.pointSize() * 2);
    bar->setFont(font);
    reference->setFont(font);
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;
    scrollToTheEnd(bar, reference, Qt::RightArrow);
    if (QTest::currentTestFailed())
        return;

    ThemeManager themes;
    themes.applyTheme(ThemeManager::Dark);
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;
    scrollToTheEnd(bar, reference, Qt::LeftArrow);
    if (QTest::currentTestFailed())
        return;
    themes.applyTheme(ThemeManager::Light);
    compareBarsOnScreen(bar, reference);
    if (QTest::currentTestFailed())
        return;
    closeWithButton(*pair.restored, *pair.reference, tabInViewBesidesCurrent(bar));
}

void TestEditorTabBar::longTitleFitsWithItsCloseButton_data()
{
    QTest::addColumn<bool>("restored"); // or opened one by one
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::newRow("restored, current") << true << 12 << 5;
    QTest::newRow("restored, not current") << true << 12 << 9;
    QTest::newRow("opened one by one, current") << false << 12 << 5;
    QTest::newRow("opened one by one, not current") << false << 12 << 0;
    QTest::newRow("restored, the only tab") << true << 1 << 0;
    QTest::newRow("opened one by one, the only tab") << false << 1 << 0;
}

// A title wider than the bar is shortened until the tab and its close button fit where the
// bar shows tabs whole, so the tab can be closed; its tool tip still names the whole path.
void TestEditorTabBar::longTitleFitsWithItsCloseButton()
{
    QFETCH(bool, restored);
    QFETCH(int, count);
    QFETCH(int, active);
    const int longTitle = count == 1 ? 0 : 5;
    const QStringList files = writeSession(count, longTitle);
    Pair pair = openPair(files, active, false);
    EditorPanel &panel = restored ? *pair.restored : *pair.reference;
    QTabBar *bar = barOf(panel);
    auto *tabs = panel.findChild<QTabWidget *>();
    QCOMPARE(tabs->tabText(longTitle), QFileInfo(files.at(longTitle)).fileName());
    QCOMPARE(tabs->tabToolTip(longTitle), files.at(longTitle));

    bar->setCurrentIndex(longTitle);
    QTRY_COMPARE(missingCloseButton(bar), QString());
    const QRect tab = bar->tabRect(longTitle);
    QVERIFY2(bar->rect().contains(tab),
             qPrintable(QStringLiteral("tab at %1, %2 wide").arg(tab.x()).arg(tab.width())));
    QWidget *button = bar->tabButton(longTitle, closeSide(bar));
    QVERIFY(tab.contains(button->geometry()));
    for (const Qt::ArrowType direction : {Qt::LeftArrow, Qt::RightArrow}) {
        const QToolButton *arrow = scrollArrow(bar, direction);
        QCOMPARE(arrow && arrow->isVisible(), count > 1);
        if (arrow && arrow->isVisible())
            QVERIFY(!arrow->geometry().intersects(tab));
    }

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QVERIFY(!panel.openFilePaths().contains(files.at(longTitle)));
    QCOMPARE(panel.openFilePaths().size(), count - 1);
}

namespace {

// Opens the bar's style options to the test.
class InspectedTabBar : public EditorTabBar
{
public:
    QStyleOptionTab styleOption(int index) const
    {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

void TestEditorTabBar::longTitleIsElidedInItsMiddle()
{
    const QString longName = QString(200, QLatin1Char('w')) + QStringLiteral("_ende.cpp");
    InspectedTabBar bar;
    bar.setTabsClosable(true);
    bar.addTab(QStringLiteral("kurz.cpp"));
    bar.addTab(longName);
    bar.resize(500, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    QCOMPARE(bar.styleOption(0).text, QStringLiteral("kurz.cpp"));
    const QStyleOptionTab option = bar.styleOption(1);
    QVERIFY(option.rect.width() < 500);
    QVERIFY2(option.text.startsWith(QStringLiteral("www"))
                 && option.text.endsWith(QStringLiteral("w_ende.cpp"))
                 && option.text.contains(QChar(0x2026)),
             qPrintable(option.text));
    const QRect textRect = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
    QVERIFY(bar.fontMetrics().horizontalAdvance(option.text) <= textRect.width());
    QCOMPARE(bar.tabText(1), longName);
}

QUELLTOR_TEST_MAIN(TestEditorTabBar)
#include "tst_editortabbar.moc"
