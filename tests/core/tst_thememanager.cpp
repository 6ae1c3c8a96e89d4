/*
 * Applies themes through ThemeManager and reads the result back from the palette and style of
 * QApplication. Both belong to the whole process and outlive a test, so each test applies the
 * theme it needs before it looks at them. The data tables carry themes and palette roles as int,
 * and the tests cast them back.
 */
#include "core/thememanager.h"

#include "testsupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>

class TestThemeManager : public QObject
{
    Q_OBJECT

private slots:
    void palettesSetEveryListedRole_data();
    void palettesSetEveryListedRole();
    void disabledTextUsesTheThemeColour_data();
    void disabledTextUsesTheThemeColour();
    void applyInstallsFusionAndEmitsEveryTime();
    void lightThemeLeavesToolTipsToTheToolkit();
};

// The 15 roles in the table give one dark and one light row each; with the three dark rows at the
// end that makes 33.
void TestThemeManager::palettesSetEveryListedRole_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("colour");
    struct Row
    {
        const char *name;
        QPalette::ColorRole role;
        const char *dark;
        const char *light;
    };
    // Colours are written in lower case because QColor::name() returns them that way and the
    // comparison is by text.
    const Row rows[] = {
        {"Window", QPalette::Window, "#1e1e1e", "#f3f3f3"},
        {"WindowText", QPalette::WindowText, "#d4d4d4", "#1e1e1e"},
        {"Base", QPalette::Base, "#252526", "#ffffff"},
        {"AlternateBase", QPalette::AlternateBase, "#2d2d30", "#e8e8e8"},
        {"Text", QPalette::Text, "#d4d4d4", "#1e1e1e"},
        {"Button", QPalette::Button, "#3c3c3c", "#e1e1e1"},
        {"ButtonText", QPalette::ButtonText, "#d4d4d4", "#1e1e1e"},
        {"Highlight", QPalette::Highlight, "#264f78", "#0078d4"},
        {"HighlightedText", QPalette::HighlightedText, "#ffffff", "#ffffff"},
        {"Link", QPalette::Link, "#569cd6", "#0078d4"},
        {"LinkVisited", QPalette::LinkVisited, "#4882b2", "#005ca3"},
        {"Mid", QPalette::Mid, "#333333", "#c8c8c8"},
        {"Dark", QPalette::Dark, "#1a1a1a", "#a0a0a0"},
        {"Light", QPalette::Light, "#454545", "#ffffff"},
        {"PlaceholderText", QPalette::PlaceholderText, "#6d6d6d", "#a0a0a0"},
    };
    for (const Row &row : rows) {
        QTest::addRow("dark %s", row.name)
            << int(ThemeManager::Dark) << int(row.role) << QString::fromLatin1(row.dark);
        QTest::addRow("light %s", row.name)
            << int(ThemeManager::Light) << int(row.role) << QString::fromLatin1(row.light);
    }
    // Shadow and the two tooltip roles are checked for the dark theme alone.
    // lightThemeLeavesToolTipsToTheToolkit() covers the tooltip background in the light one.
    QTest::newRow("dark Shadow") << int(ThemeManager::Dark) << int(QPalette::Shadow)
                                 << QStringLiteral("#000000");
    QTest::newRow("dark ToolTipBase")
        << int(ThemeManager::Dark) << int(QPalette::ToolTipBase) << QStringLiteral("#252526");
    QTest::newRow("dark ToolTipText")
        << int(ThemeManager::Dark) << int(QPalette::ToolTipText) << QStringLiteral("#d4d4d4");
}

void TestThemeManager::palettesSetEveryListedRole()
{
    QFETCH(int, theme);
    QFETCH(int, role);
    QFETCH(QString, colour);
    ThemeManager manager;
    manager.applyTheme(ThemeManager::Theme(theme));
    const QPalette palette = QApplication::palette();
    // The Disabled group is left out because the text roles have another colour there, which
    // disabledTextUsesTheThemeColour() checks.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        QCOMPARE(palette.color(group, QPalette::ColorRole(role)).name(), colour);
}

void TestThemeManager::disabledTextUsesTheThemeColour_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("disabled");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("dark") << int(ThemeManager::Dark) << QStringLiteral("#6d6d6d")
                          << QStringLiteral("#6d6d6d");
    QTest::newRow("light") << int(ThemeManager::Light) << QStringLiteral("#a0a0a0")
                           << QStringLiteral("#a0a0a0");
}

void TestThemeManager::disabledTextUsesTheThemeColour()
{
    QFETCH(int, theme);
    QFETCH(QString, disabled);
    QFETCH(QString, placeholder);
    ThemeManager manager;
    manager.applyTheme(ThemeManager::Theme(theme));
    const QPalette palette = QApplication::palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        QCOMPARE(palette.color(QPalette::Disabled, role).name(), disabled);
    // Guards against a palette that gives every group the same text colour, which the loop above
    // would accept.
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text).name() == disabled, false);
    // Placeholder text keeps one colour in all three groups, the disabled one included.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(palette.color(group, QPalette::PlaceholderText).name(), placeholder);
}

void TestThemeManager::applyInstallsFusionAndEmitsEveryTime()
{
    ThemeManager manager;
    // Light is reported before any theme was applied, so currentTheme() alone doesn't tell whether
    // applyTheme() has run.
    QCOMPARE(manager.currentTheme(), ThemeManager::Light);
    QSignalSpy changed(&manager, &ThemeManager::themeChanged);
    manager.applyTheme(ThemeManager::Dark);
    QStyle *firstStyle = QApplication::style();
    QCOMPARE(firstStyle->name().toLower(), QStringLiteral("fusion"));
    // Applying the current theme again is not skipped: it installs a new style object and emits
    // once more.
    manager.applyTheme(ThemeManager::Dark);
    // Only the addresses are compared. QApplication deletes a style when another replaces it, so
    // firstStyle must not be dereferenced from here on.
    QVERIFY(QApplication::style() != firstStyle);
    manager.applyTheme(ThemeManager::Light);
    // One signal for each applyTheme() call: Dark, Dark again, then Light at index 2.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(0).at(0).value<ThemeManager::Theme>(), ThemeManager::Dark);
    QCOMPARE(changed.at(2).at(0).value<ThemeManager::Theme>(), ThemeManager::Light);
    QCOMPARE(manager.currentTheme(), ThemeManager::Light);
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

void TestThemeManager::lightThemeLeavesToolTipsToTheToolkit()
{
    ThemeManager manager;
    manager.applyTheme(ThemeManager::Light);
    // Taken after applying Light, as the reference for what the light theme shows before this test
    // turns to the dark one.
    const QColor toolkitToolTip = QApplication::palette().color(QPalette::ToolTipBase);
    manager.applyTheme(ThemeManager::Dark);
    manager.applyTheme(ThemeManager::Light);
    // The dark theme sets its own tooltip background, and going back to Light must not leave that
    // colour behind.
    QCOMPARE(QApplication::palette().color(QPalette::ToolTipBase), toolkitToolTip);
    // The palette may still carry the work of an earlier test. If the reference were already the
    // dark colour, the comparison above would hold without proving anything.
    QVERIFY(toolkitToolTip.name() != QStringLiteral("#252526"));
}

QUELLTOR_TEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
