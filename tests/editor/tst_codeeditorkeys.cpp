/*
 * Sends simulated key presses to a CodeEditor and compares the text and cursor that result with
 * expected values. Test data describes an editor state as a marked string: setMarkedText turns it
 * into text plus cursor or selection, a key is clicked, and markedText turns the outcome back into
 * a string for comparison. Tab size and indentation mode reach the editor through stored settings
 * read by a Settings object, which has to outlive the editor using it. That store is shared by all
 * tests, so it is cleared after each one, and tests that store nothing rely on the defaults, four
 * columns and spaces.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"

#include <QTextBlock>

// The indentation keys of the code editor: Tab, Shift+Tab, Backspace and Return
// under every tab size and indentation mode, including stored values that make
// no sense.
class TestCodeEditorKeys : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this after every test function and after every data row, so a size of 1000000000
    // stored by one row cannot reach the next.
    void cleanup();
    // QTest pairs slots by name: a slot ending in _data fills the table, and the slot without the
    // suffix runs once per row.
    void keys_data();
    void keys();
    void multiLineEditIsOneUndoStep_data();
    void multiLineEditIsOneUndoStep();
    void returnWithAnyModifierBreaksTheLine_data();
    void returnWithAnyModifierBreaksTheLine();
    void otherModifiersGoToTheBaseHandling_data();
    void otherModifiersGoToTheBaseHandling();
    void extremeStoredSettings_data();
    void extremeStoredSettings();
    void returnCopiesABoundedIndentation();
    void readOnlyEditorIgnoresIndentationKeys();
    void tabSizeIsReadAtEveryKeyPress();
};

namespace {

// "|" marks the cursor and "[" the anchor of a selection.
void setMarkedText(CodeEditor &editor, QString marked)
{
    // The text must hold a "|", and a "[" must stand before it. The anchor is taken first and its
    // mark removed, so that the cursor index is already counted in the final text. For "  a[bc|d"
    // the anchor is 3, the cursor 5 and the text "  abcd".
    int anchor = marked.indexOf(QLatin1Char('['));
    if (anchor >= 0)
        marked.remove(anchor, 1);
    int position = marked.indexOf(QLatin1Char('|'));
    marked.remove(position, 1);
    // Setting the plain text also empties the undo history, so a later undo can only take back
    // what the test itself did.
    editor.setPlainText(marked);
    QTextCursor cursor(editor.document());
    // The first call moves anchor and position together; the second moves only the position.
    // Without a "[" both land on the same place and nothing is selected.
    cursor.setPosition(anchor >= 0 ? anchor : position);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// Gives the text with "|" at the cursor, or the bare text while something is selected. A row whose
// selection survives the key therefore has an expected text without a mark.
QString markedText(const CodeEditor &editor)
{
    QString text = editor.toPlainText();
    const QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection())
        text.insert(cursor.position(), QLatin1Char('|'));
    return text;
}

QString spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

} // namespace

void TestCodeEditorKeys::cleanup()
{
    clearStoredSettings();
}

// Each row is one key press under one pair of settings. Expected texts spell out the rules: sizes
// beyond 64 act as 64, and sizes of zero or less never produce or remove a level of spaces.
void TestCodeEditorKeys::keys_data()
{
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<QString>("before"); // "|" cursor, "[" selection anchor
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after"); // "|" cursor when nothing is selected

    // The key and modifier columns are declared int, and QTest insists that streamed values have
    // exactly the column's type, so the enum values are converted here.
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    const int backspace = Qt::Key_Backspace;
    const int ret = Qt::Key_Return;

    // Without a selection, Tab fills up to the next multiple of the tab size: from column 2 that
    // takes two spaces to reach 4. In the next row the cursor is already on column 4, so a full
    // four are added to reach 8.
    QTest::newRow("tab, column 2, size 4") << 4 << true << "ab|" << tab << none << "ab  |";
    QTest::newRow("tab, column 4, size 4") << 4 << true << "abcd|" << tab << none << "abcd    |";
    QTest::newRow("tab, column 0, size 3") << 3 << true << "|x" << tab << none << "   |x";
    QTest::newRow("tab, tabs mode") << 4 << false << "ab|" << tab << none << "ab\t|";
    QTest::newRow("tab, spaces, size 0 inserts nothing")
        << 0 << true << "ab|" << tab << none << "ab|";
    QTest::newRow("tab, spaces, size -5 inserts nothing")
        << -5 << true << "ab|" << tab << none << "ab|";
    // The size is limited to 64, so from column 2 the next stop is 64 and 62 spaces are inserted.
    QTest::newRow("tab, spaces, size 1e9 stops at 64 columns")
        << 1000000000 << true << "ab|" << tab << none << "ab" + spaces(62) + "|";
    // In tabs mode a Tab is one character whatever the size, so size 0 still inserts it.
    QTest::newRow("tab, tabs mode, size 0") << 0 << false << "ab|" << tab << none << "ab\t|";
    QTest::newRow("tab, selection of three lines")
        << 4 << true << "[a\nb\nc|" << tab << none << "    a\n    b\n    c";
    QTest::newRow("tab, selection ending at a line start includes that line")
        << 2 << true << "[a\nb\n|c" << tab << none << "  a\n  b\n  c";
    // A selection is shifted, not aligned: one space becomes five and two become six, where
    // filling to a stop would have given four for both.
    QTest::newRow("tab, selection indents a whole level whatever the indentation")
        << 4 << true << "[ a\n  b|" << tab << none << "     a\n      b";
    QTest::newRow("tab, selection, tabs mode")
        << 4 << false << "[a\n b|" << tab << none << "\ta\n\t b";
    QTest::newRow("tab, selection, spaces, size 0")
        << 0 << true << "[a\nb|" << tab << none << "a\nb";

    // Shift+Tab takes away up to one level from the line start, so six spaces become two.
    // Backspace on six spaces goes back to a stop instead and leaves four.
    QTest::newRow("shift+tab, 6 spaces")
        << 4 << true << spaces(6) + "x|" << tab << shift << spaces(2) + "x|";
    QTest::newRow("shift+tab, 2 spaces") << 4 << true << "  x|" << tab << shift << "x|";
    // Only the indentation character of the current mode is removed: a leading tab stays in spaces
    // mode, and leading spaces stay in tabs mode.
    QTest::newRow("shift+tab, leading tab in spaces mode")
        << 4 << true << "\tx|" << tab << shift << "\tx|";
    QTest::newRow("shift+tab, leading tab in tabs mode")
        << 4 << false << "\t\tx|" << tab << shift << "\tx|";
    QTest::newRow("shift+tab, leading spaces in tabs mode")
        << 4 << false << "    x|" << tab << shift << "    x|";
    QTest::newRow("shift+tab, spaces, size 0 removes nothing")
        << 0 << true << "    x|" << tab << shift << "    x|";
    QTest::newRow("shift+tab, empty line") << 4 << true << "|" << tab << shift << "|";
    // Each line loses at most what it has: three spaces become one, one becomes none, and the
    // unindented line stays as it is.
    QTest::newRow("backtab, selection")
        << 2 << true << "[   a\n b\nc|" << backtab << none << " a\nb\nc";

    // In spaces mode, with only whitespace before the cursor, Backspace returns to the previous
    // multiple of the size: 8 goes to 4, and so does 6.
    QTest::newRow("backspace, 8 spaces")
        << 4 << true << spaces(8) + "|" << backspace << none << spaces(4) + "|";
    QTest::newRow("backspace, 6 spaces")
        << 4 << true << spaces(6) + "|" << backspace << none << spaces(4) + "|";
    // Text before the spaces switches the level logic off, so a single character goes.
    QTest::newRow("backspace, text then spaces")
        << 4 << true << "ab  |" << backspace << none << "ab |";
    // Positions are counted in characters here, a tab being one. The cursor is at 4, the stop
    // before it is 0, and all four characters go. Counting the tab as four columns would give 7
    // and leave the tab standing.
    QTest::newRow("backspace, tab and 3 spaces")
        << 4 << true << "\t   |x" << backspace << none << "|x";
    QTest::newRow("backspace, tabs mode")
        << 4 << false << spaces(8) + "|" << backspace << none << spaces(7) + "|";
    QTest::newRow("backspace, column 0") << 4 << true << "a\n|b" << backspace << none << "a|b";
    QTest::newRow("backspace, selection")
        << 4 << true << "    [ab|" << backspace << none << "    |";
    QTest::newRow("backspace, size 0 deletes one character")
        << 0 << true << spaces(8) + "|" << backspace << none << spaces(7) + "|";
    QTest::newRow("backspace, size -5 deletes one character")
        << -5 << true << spaces(8) + "|" << backspace << none << spaces(7) + "|";
    // With the size limited to 64, the stop before column 8 is 0.
    QTest::newRow("backspace, size 1e9 goes back to column 0")
        << 1000000000 << true << spaces(8) + "|" << backspace << none << "|";

    QTest::newRow("return, 8 spaces")
        << 4 << true << spaces(8) + "x|" << ret << none << spaces(8) + "x\n" + spaces(8) + "|";
    // The indentation is measured in columns and rebuilt in the current mode: 8 / 4 gives two
    // tabs. Six columns give one tab, and the remaining two are dropped.
    QTest::newRow("return, 8 spaces in tabs mode")
        << 4 << false << spaces(8) + "x|" << ret << none << spaces(8) + "x\n\t\t|";
    QTest::newRow("return, 6 spaces in tabs mode drops the remainder")
        << 4 << false << spaces(6) + "x|" << ret << none << spaces(6) + "x\n\t|";
    // A tab adds the whole size wherever it stands, so a space and a tab measure 1 + 4 = 5.
    // Advancing to the next stop would have given 4.
    QTest::newRow("return, tab counts a full level")
        << 4 << true << " \tx|" << ret << none << " \tx\n" + spaces(5) + "|";
    QTest::newRow("return, empty line") << 4 << true << "|" << ret << none << "\n|";
    QTest::newRow("return, only spaces") << 4 << true << "    |" << ret << none << "    \n    |";
    // The whole indentation of four is copied even though the cursor stands after two. The two
    // spaces behind the cursor move down as well, so the new line starts with six.
    QTest::newRow("return, inside the indentation copies all of it")
        << 4 << true << "  |  x" << ret << none << "  \n    |  x";
    QTest::newRow("return, replaces a selection")
        << 4 << true << "  a[bc|d" << ret << none << "  a\n  |d";
    QTest::newRow("enter, like return")
        << 4 << true << "  x|" << int(Qt::Key_Enter) << none << "  x\n  |";
    // At size 0 a tab measures nothing and there is no width to divide by, so tabs mode adds no
    // indentation. Spaces mode still counts real spaces, two in the next row.
    QTest::newRow("return, tabs mode, size 0 inserts only the break")
        << 0 << false << "\tx|" << ret << none << "\tx\n|";
    QTest::newRow("return, spaces mode, size 0 still copies spaces")
        << 0 << true << "  \tx|" << ret << none << "  \tx\n  |";
    // The tab measures 64 columns and is divided by the same 64, which gives one tab back.
    QTest::newRow("return, tabs mode, size 1e9 counts a tab as 64 columns")
        << 1000000000 << false << "\tx|" << ret << none << "\tx\n\t|";

    QTest::newRow("other keys are typed") << 4 << true << "  |" << int(Qt::Key_A) << none << "  a|";
}

void TestCodeEditorKeys::keys()
{
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, after);

    store(QStringLiteral("editor/tabSize"), tabSize);
    store(QStringLiteral("editor/useSpacesForTabs"), useSpaces);
    Settings settings;
    // Settings hands out the stored number unchanged, so values such as -5 or 1000000000 really do
    // reach the editor, and the limits seen in the rows are applied on the editor's side.
    QCOMPARE(settings.tabSize(), tabSize);
    CodeEditor editor(&settings);
    setMarkedText(editor, before);

    QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // A "|" in the expected text asks for the cursor to be checked too; without one only the text
    // is compared.
    if (after.contains(QLatin1Char('|')))
        QCOMPARE(markedText(editor), after);
    else
        QCOMPARE(editor.toPlainText(), after);
}

void TestCodeEditorKeys::multiLineEditIsOneUndoStep_data()
{
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("edited");

    QTest::newRow("indent with spaces")
        << true << int(Qt::Key_Tab) << int(Qt::NoModifier) << "      a\n    b\n     c";
    QTest::newRow("indent with tabs")
        << false << int(Qt::Key_Tab) << int(Qt::NoModifier) << "\t  a\n\tb\n\t c";
    QTest::newRow("unindent spaces")
        << true << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << "a\nb\nc";
    QTest::newRow("unindent with backtab")
        << true << int(Qt::Key_Backtab) << int(Qt::NoModifier) << "a\nb\nc";
    // Everything is selected with the cursor at the end, so the one copied space comes from the
    // last line, " c", and not from "  a". It has to be measured before the selection is deleted,
    // since nothing would be left to measure afterwards.
    QTest::newRow("return with its copied indentation")
        << true << int(Qt::Key_Return) << int(Qt::NoModifier) << "\n ";
}

void TestCodeEditorKeys::multiLineEditIsOneUndoStep()
{
    QFETCH(bool, useSpaces);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, edited);

    store(QStringLiteral("editor/useSpacesForTabs"), useSpaces);
    Settings settings;
    CodeEditor editor(&settings);
    const QString original = QStringLiteral("  a\nb\n c");
    editor.setPlainText(original);
    QTextCursor cursor(editor.document());
    // Moving to the end while keeping the anchor at 0 selects all three lines, so one key press
    // has to edit several blocks.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);

    QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor.toPlainText(), edited);

    editor.undo();
    QCOMPARE(editor.toPlainText(), original);
    // Loading the text left no undo history, so if anything is still undoable after one undo, the
    // key press was recorded as more than one step.
    QVERIFY(!editor.document()->isUndoAvailable());
    editor.redo();
    QCOMPARE(editor.toPlainText(), edited);
}

void TestCodeEditorKeys::returnWithAnyModifierBreaksTheLine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ret = Qt::Key_Return;
    const int enter = Qt::Key_Enter;
    QTest::newRow("shift+return") << ret << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+return") << ret << int(Qt::ControlModifier);
    QTest::newRow("alt+return") << ret << int(Qt::AltModifier);
    QTest::newRow("meta+return") << ret << int(Qt::MetaModifier);
    QTest::newRow("ctrl+shift+return") << ret << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("keypad enter") << enter << int(Qt::KeypadModifier);
    QTest::newRow("shift+keypad enter") << enter << int(Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::newRow("ctrl+enter") << enter << int(Qt::ControlModifier);
    QTest::newRow("alt+shift+enter") << enter << int(Qt::AltModifier | Qt::ShiftModifier);
}

// Whatever modifier is held, Return is the specified one: a real line break (never
// U+2028) with the line's indentation, taken back by one undo.
void TestCodeEditorKeys::returnWithAnyModifierBreaksTheLine()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Settings settings;
    CodeEditor editor(&settings);
    // The second text covers an empty document, where there is no indentation to copy. Reusing the
    // editor is fine because setMarkedText resets text, cursor and undo history.
    for (const QString &before : {QStringLiteral("  ab|cd"), QStringLiteral("|")}) {
        setMarkedText(editor, before);
        QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QString expected
            = before == QLatin1String("|") ? QStringLiteral("\n|") : QStringLiteral("  ab\n  |cd");
        QCOMPARE(markedText(editor), expected);
        // toPlainText turns U+2028 into a newline, so the comparison above cannot tell a soft
        // break from a real one. The raw text can, and so can the block count, because a soft
        // break stays within one block.
        QVERIFY(!editor.document()->toRawText().contains(QChar::LineSeparator));
        QCOMPARE(editor.blockCount(), 2);
        editor.undo();
        QCOMPARE(markedText(editor), before);
    }
}

void TestCodeEditorKeys::otherModifiersGoToTheBaseHandling_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    const int backspace = Qt::Key_Backspace;
    // With eight leading spaces any level logic would show: a Tab would add spaces, Shift+Tab
    // would take four away, and Backspace in the line of spaces would jump from 8 to 4.
    const QString indented = QStringLiteral("        ab|");
    const QString spacesOnly = QStringLiteral("        |");
    QTest::newRow("ctrl+tab") << indented << tab << int(Qt::ControlModifier);
    QTest::newRow("alt+tab") << indented << tab << int(Qt::AltModifier);
    QTest::newRow("meta+tab") << indented << tab << int(Qt::MetaModifier);
    QTest::newRow("ctrl+shift+tab")
        << indented << tab << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("ctrl+backtab") << indented << backtab << int(Qt::ControlModifier);
    QTest::newRow("alt+backtab") << indented << backtab << int(Qt::AltModifier | Qt::ShiftModifier);
    QTest::newRow("ctrl+backspace") << spacesOnly << backspace << int(Qt::ControlModifier);
    QTest::newRow("shift+backspace") << spacesOnly << backspace << int(Qt::ShiftModifier);
    QTest::newRow("alt+backspace") << spacesOnly << backspace << int(Qt::AltModifier);
}

// Combinations that are not the indentation keys do what a plain text edit does with
// them; none of them indents, unindents or removes a level.
void TestCodeEditorKeys::otherModifiersGoToTheBaseHandling()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Settings settings;
    CodeEditor editor(&settings);
    setMarkedText(editor, before);
    // The expected result comes from a real QPlainTextEdit given the same text and key, since what
    // such combinations do can differ between platforms. Its cursor goes to the end because all
    // the rows have theirs there.
    QPlainTextEdit plain;
    plain.setPlainText(editor.toPlainText());
    plain.setTextCursor(QTextCursor(plain.document()));
    plain.moveCursor(QTextCursor::End);

    QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(&plain, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor.toPlainText(), plain.toPlainText());
    QCOMPARE(editor.textCursor().position(), plain.textCursor().position());
}

// An invalid QVariant means that this setting is not stored, so the row runs with its default.
void TestCodeEditorKeys::extremeStoredSettings_data()
{
    QTest::addColumn<QVariant>("tabSize");
    QTest::addColumn<QVariant>("font");

    QFont huge(QStringLiteral("Monospace"));
    huge.setPointSize(5000);
    QFont hugePixels(QStringLiteral("Monospace"));
    hugePixels.setPixelSize(5000);

    QTest::newRow("tab size 1,000,000,000") << QVariant(1000000000) << QVariant();
    QTest::newRow("tab size -5") << QVariant(-5) << QVariant();
    QTest::newRow("tab size 0") << QVariant(0) << QVariant();
    QTest::newRow("tab size not a number") << QVariant(QStringLiteral("many")) << QVariant();
    QTest::newRow("font of 5000 points") << QVariant() << QVariant::fromValue(huge);
    QTest::newRow("font of 5000 pixels") << QVariant() << QVariant::fromValue(hugePixels);
    QTest::newRow("font garbage") << QVariant() << QVariant(QStringLiteral("\x01garbage,,,x"));
    QTest::newRow("font and tab size extreme together")
        << QVariant(1000000000) << QVariant::fromValue(huge);
}

void TestCodeEditorKeys::extremeStoredSettings()
{
    QFETCH(QVariant, tabSize);
    QFETCH(QVariant, font);
    if (tabSize.isValid())
        store(QStringLiteral("editor/tabSize"), tabSize);
    if (font.isValid())
        store(QStringLiteral("editor/font"), font);

    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const QFont used = editor.font();
    // A QFont is sized either in points or in pixels, and the point size is -1 when pixels were
    // set. Each unit has its own limits, so the check follows whichever is in use.
    if (used.pointSizeF() > 0) {
        QVERIFY(used.pointSizeF() >= CodeEditor::minFontPointSize);
        QVERIFY(used.pointSizeF() <= CodeEditor::maxFontPointSize);
    } else {
        QVERIFY(used.pixelSize() >= CodeEditor::minFontPixelSize);
        QVERIFY(used.pixelSize() <= CodeEditor::maxFontPixelSize);
    }
    const qreal spaceWidth = QFontMetrics(used).horizontalAdvance(QLatin1Char(' '));
    // The tab stop distance is in pixels, so the limit in columns is converted with the width of a
    // space in the font actually used.
    QVERIFY(editor.tabStopDistance() <= spaceWidth * CodeEditor::maxTabSize);

    editor.setPlainText(QStringLiteral("\t\t    x\n        y"));
    editor.moveCursor(QTextCursor::End);
    const int maxGrowth = CodeEditor::maxTabSize;
    int length = editor.document()->characterCount();
    // Each key is measured against the length left by the previous one. A key may add at most one
    // full tab width, plus one character for the line break of Return.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Return}) {
        QTest::keyClick(&editor, key);
        const int grown = editor.document()->characterCount() - length;
        QVERIFY2(grown <= maxGrowth + 1, qPrintable(QString::number(grown)));
        length = editor.document()->characterCount();
    }
    // Return copied at most the bounded measure of "        y" plus the Tab.
    QVERIFY(editor.document()->characterCount() < 200);

    // Renders the widget into an image, so painting also has to cope with the extreme font and tab
    // size.
    const QImage image = editor.grab().toImage();
    QVERIFY(!image.isNull());
}

void TestCodeEditorKeys::returnCopiesABoundedIndentation()
{
    store(QStringLiteral("editor/tabSize"), 1000000000);
    Settings settings;
    CodeEditor editor(&settings);
    // Each tab measures maxTabSize columns, so this many exceed maxCopiedIndent by nearly a
    // thousand tab widths and the limit has to take effect.
    const int tabs = CodeEditor::maxCopiedIndent / CodeEditor::maxTabSize + 1000;
    editor.setPlainText(QString(tabs, QLatin1Char('\t')) + QLatin1Char('x'));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);

    const QString copied = editor.document()->lastBlock().text();
    // Measuring goes tab by tab and ends once the limit is reached, so the last tab may overshoot
    // it by less than one tab width. That is why a range is checked and not an exact length.
    QVERIFY(copied.size() >= CodeEditor::maxCopiedIndent);
    QVERIFY(copied.size() < CodeEditor::maxCopiedIndent + CodeEditor::maxTabSize);
    QCOMPARE(copied, QString(copied.size(), QLatin1Char(' ')));
    // characterCount includes the final block separator, so the last cursor position is one less:
    // the cursor must stand behind the copied spaces.
    QCOMPARE(editor.textCursor().position(), editor.document()->characterCount() - 1);
}

void TestCodeEditorKeys::readOnlyEditorIgnoresIndentationKeys()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("    x\n"));
    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::Start);
    // Selecting the first space gives each key something to change: Tab would indent the line, and
    // Backspace would delete the selection.
    editor.moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Return})
        QTest::keyClick(&editor, key);
    QTest::keyClick(&editor, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(editor.toPlainText(), QStringLiteral("    x\n"));
    // The text alone could match if an indent and a later unindent cancelled out; the modified
    // flag shows that no edit happened at all.
    QVERIFY(!editor.document()->isModified());
}

// The Settings object and the editor are created once and kept, so the values stored between key
// presses must take effect without rebuilding either.
void TestCodeEditorKeys::tabSizeIsReadAtEveryKeyPress()
{
    Settings settings;
    CodeEditor editor(&settings);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(editor.toPlainText(), spaces(4));
    store(QStringLiteral("editor/tabSize"), 2);
    store(QStringLiteral("editor/useSpacesForTabs"), false);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(editor.toPlainText(), spaces(4) + QLatin1Char('\t'));
    store(QStringLiteral("editor/useSpacesForTabs"), true);
    // Back in spaces mode with size 2, there are five characters before the cursor. The first
    // Backspace goes from 5 to 4 and removes the tab; the second goes from 4 to 2.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.toPlainText(), spaces(2));
}

// The test class is declared in a source file, so the moc output has to be included after it for
// its Q_OBJECT code to be compiled.
QUELLTOR_TEST_MAIN(TestCodeEditorKeys)
#include "tst_codeeditorkeys.moc"
