#include "core/settings.h"
#include "core/thememanager.h"
#include "editor/codeeditor.h"

#include "testsupport.h"

#include <QTextBlock>
#include <QVBoxLayout>

// The current line is tinted in the theme the user sees, from the first paint on.
class TestCurrentLineTint : public QObject
{
    Q_OBJECT

private slots:
    void tintFollowsTheThemeOfItsWindow();
    void searchHighlightsSurviveAThemeChange();
    void longLineIsTintedBeneathItsText();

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

// On a line too long for Qt's full-width selection the editor paints the tint
// itself; it looks the same, moves with the cursor and yields to the search bar.
void TestCurrentLineTint::longLineIsTintedBeneathItsText()
{
    ThemeManager theme;
    theme.applyTheme(ThemeManager::Light);
    Settings settings;
    CodeEditor editor(&settings);
    const QString longLine
        = QStringLiteral("x") + QString(CodeEditor::longLineLength + 10, QLatin1Char(' '));
    editor.setPlainText(QStringLiteral("short\n") + longLine + QStringLiteral("\nend"));
    editor.resize(400, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const QColor base = editor.palette().color(QPalette::Base);
    const QColor tinted = editor.palette().color(QPalette::AlternateBase);
    QVERIFY(base != tinted);
    const auto rowColour = [&editor](int line) {
        const QTextBlock block = editor.document()->findBlockByNumber(line);
        const QRect rect = editor.cursorRect(QTextCursor(block));
        const QImage image = editor.viewport()->grab().toImage();
        return image.pixelColor(editor.viewport()->width() / 2, rect.center().y());
    };

    QTextCursor cursor(editor.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right);
    editor.setTextCursor(cursor);
    QTRY_COMPARE(rowColour(1), tinted);
    QCOMPARE(rowColour(0), base);
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections().first().format.boolProperty(QTextFormat::FullWidthSelection));
    QCOMPARE(editor.extraSelections().first().format.background().color(), tinted);

    // Typing along the long line keeps it tinted.
    QTest::keyClick(editor.viewport(), Qt::Key_A);
    QTRY_COMPARE(rowColour(1), tinted);

    editor.setTextCursor(QTextCursor(editor.document()->firstBlock()));
    QTRY_COMPARE(rowColour(0), tinted);
    QTRY_COMPARE(rowColour(1), base);

    editor.setTextCursor(cursor);
    QTRY_COMPARE(rowColour(1), tinted);
    // The search bar writes last: its list, here an empty one, is what shows.
    editor.setExtraSelections({});
    QTRY_COMPARE(rowColour(1), base);
}

QUELLTOR_TEST_MAIN(TestCurrentLineTint)
#include "tst_currentlinetint.moc"
