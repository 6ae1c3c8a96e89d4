#include "core/settings.h"
#include "core/thememanager.h"
#include "editor/codeeditor.h"

#include "testsupport.h"

#include <QVBoxLayout>

// The current line is tinted in the theme the user sees, from the first paint on.
class TestCurrentLineTint : public QObject
{
    Q_OBJECT

private slots:
    void tintFollowsTheThemeOfItsWindow();
    void searchHighlightsSurviveAThemeChange();

private:
    static QString tint(const CodeEditor &editor);
};

QString TestCurrentLineTint::tint(const CodeEditor &editor)
{
    const auto selections = editor.extraSelections();
    if (selections.size() != 1)
        return QStringLiteral("%1 selections").arg(selections.size());
    return selections.first().format.background().color().name();
}

void TestCurrentLineTint::tintFollowsTheThemeOfItsWindow()
{
    // As at start-up: the window exists before the theme is applied and the editor is
    // created before the window is shown.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    ThemeManager theme;
    theme.applyTheme(ThemeManager::Dark);
    Settings settings;
    auto *editor = new CodeEditor(&settings, &window);
    layout->addWidget(editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(tint(*editor), QStringLiteral("#2d2d30"));

    theme.applyTheme(ThemeManager::Light);
    QTRY_COMPARE(tint(*editor), QStringLiteral("#e8e8e8"));
}

void TestCurrentLineTint::searchHighlightsSurviveAThemeChange()
{
    ThemeManager theme;
    theme.applyTheme(ThemeManager::Light);
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("one two one"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QList<QTextEdit::ExtraSelection> matches;
    for (int start : {0, 8}) {
        QTextEdit::ExtraSelection match;
        match.cursor = QTextCursor(editor.document());
        match.cursor.setPosition(start);
        match.cursor.setPosition(start + 3, QTextCursor::KeepAnchor);
        match.format.setBackground(QColor(0x3a, 0x3a, 0x00));
        matches << match;
    }
    editor.setExtraSelections(matches);
    theme.applyTheme(ThemeManager::Dark);
    QCoreApplication::processEvents();
    QCOMPARE(editor.extraSelections().size(), 2);
    editor.setExtraSelections({});
    theme.applyTheme(ThemeManager::Light);
    QCoreApplication::processEvents();
    QVERIFY(editor.extraSelections().isEmpty());
}

QUELLTOR_TEST_MAIN(TestCurrentLineTint)
#include "tst_currentlinetint.moc"
