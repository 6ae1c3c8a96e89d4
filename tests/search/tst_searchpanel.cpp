/*
 * Drives a search and replace bar the way a user would, through its fields, check boxes, buttons
 * and keys, and also through its public slots. It then compares the editor's text, its selection,
 * its list of extra selections, the count label and any message boxes with expected values.
 * Selections and highlights are written as short strings such as "0-3 4-7", so that data tables
 * can hold them. The order of steps matters: typing a search text fills the highlight list with
 * matches, and a later caret move replaces that list with the editor's current line. Tests that
 * need focus, real geometry or scrolling show the window first and wait for it to become active.
 */
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/linewidthlimit.h"
#include "search/searchpanel.h"

#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The bar with one editor inside a widget that stands for the editor panel, the bar's
// parent, as in the program.
struct Bar
{
    // Declared before the area because the editor keeps the address it is given here. Members are
    // destroyed in reverse order, so the area deletes its child editor while the settings still
    // exist.
    Settings settings;
    QWidget area;
    // The area owns the editor and the panel as their parent, so nothing here deletes them. A test
    // may delete the editor itself, and Qt then takes it out of the parent's list of children, but
    // this pointer is not reset.
    CodeEditor *editor;
    SearchPanel *panel;

    // The window is built but not shown, which is enough for tests that look at texts, selections
    // and highlight lists. Those that depend on focus or on the rows in view call showActive()
    // afterwards.
    Bar()
    {
        auto *layout = new QVBoxLayout(&area);
        editor = new CodeEditor(&settings, &area);
        panel = new SearchPanel(&area);
        layout->addWidget(editor);
        layout->addWidget(panel);
        panel->setEditor(editor);
    }

    // Looks a widget up by type and object name among the panel's descendants. A missing widget
    // ends the run through qFatal, so callers use the result without a null check. Renaming an
    // object in the panel therefore breaks the tests here and not silently.
    template<typename T>
    T *child(const char *name) const
    {
        T *widget = panel->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("the bar has no widget named %s", name);
        return widget;
    }

    QLineEdit *searchEdit() const { return child<QLineEdit>("searchEdit"); }
    QLineEdit *replaceEdit() const { return child<QLineEdit>("replaceEdit"); }
    QLabel *countLabel() const { return child<QLabel>("matchCountLabel"); }
    QCheckBox *caseCheck() const { return child<QCheckBox>("caseSensitiveCheck"); }
    QCheckBox *wordCheck() const { return child<QCheckBox>("wholeWordCheck"); }
    QCheckBox *regexCheck() const { return child<QCheckBox>("regexCheck"); }

    // Each box that really changes state makes the bar refresh by itself. The tests call this
    // before they enter the search text, so no intermediate combination of options is searched
    // with that text.
    void setOptions(bool caseSensitive, bool wholeWord, bool regex) const
    {
        caseCheck()->setChecked(caseSensitive);
        wordCheck()->setChecked(wholeWord);
        regexCheck()->setChecked(regex);
    }

    // The first setPosition drops any old selection and sets the anchor, the second drags the
    // caret from there. A position below the anchor gives a backward selection. textCursor()
    // returns a copy, so nothing changes in the editor until setTextCursor(), and that caret move
    // replaces match highlights with the current line.
    void select(int anchor, int position) const
    {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    void placeCaret(int position) const { select(position, position); }

    // "start-end" of the editor's selection, or "|position" for a bare caret.
    QString selection() const
    {
        // The smaller end comes first whatever the direction, so anchor 11 with position 0 reads
        // "0-11" just as the reverse does. Tests that care about the direction have to set it up
        // and look at the effect.
        const QTextCursor cursor = editor->textCursor();
        if (!cursor.hasSelection())
            return QStringLiteral("|%1").arg(cursor.position());
        return QStringLiteral("%1-%2").arg(cursor.selectionStart()).arg(cursor.selectionEnd());
    }

    // The extra selections in list order: "start-end" for a match, "line" for the
    // editor's own current-line highlight.
    QString highlights() const { return describeHighlights(editor); }

    // Static so that a test can describe an editor other than the bar's own. An empty list gives
    // an empty string, and a zero-length match at 3 gives "3-3", which keeps it apart from no
    // match at all.
    static QString describeHighlights(const CodeEditor *editor)
    {
        QStringList entries;
        for (const QTextEdit::ExtraSelection &selection : editor->extraSelections()) {
            // The full-width property is what tells the current line from a match, as a format
            // without it answers false. matchesUseTheFixedFormat() checks that the match format
            // leaves the property unset, which this distinction relies on.
            if (selection.format.boolProperty(QTextFormat::FullWidthSelection))
                entries << QStringLiteral("line");
            else
                entries << QStringLiteral("%1-%2")
                               .arg(selection.cursor.selectionStart())
                               .arg(selection.cursor.selectionEnd());
        }
        return entries.join(QLatin1Char(' '));
    }

    // Activation is left to the window system and arrives later, so a caller has to wait with
    // qWaitForWindowActive() before it relies on focus. The size is set before showing, so the
    // first layout already has the final viewport.
    void showActive()
    {
        area.resize(800, 400);
        area.show();
        area.activateWindow();
    }
};

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

// Every match of "foo" on a row in view is highlighted, and no match far from the view:
// an empty text, or what is wrong.
QString unlitMatchesInView(CodeEditor *editor)
{
    // The visible rows are found by hit testing the top and bottom pixel of the viewport, so the
    // result follows scrolling, resizing and font changes without any reckoning with line heights.
    const int first = editor->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last
        = editor->cursorForPosition(QPoint(0, editor->viewport()->height() - 1)).blockNumber();
    QSet<int> highlighted;
    for (const QTextEdit::ExtraSelection &selection : editor->extraSelections()) {
        if (selection.format.boolProperty(QTextFormat::FullWidthSelection))
            return QStringLiteral("the current line is shown");
        const int row = selection.cursor.blockNumber();
        // The bar may light some rows beyond the view, but a highlight more than 40 rows away
        // counts as an error. With rows 2500-2520 in view, rows 2460 to 2560 are accepted. This
        // catches both stale highlights left behind by a jump and a list that covers the whole
        // document.
        if (row < first - 40 || row > last + 40)
            return QStringLiteral("row %1 is highlighted, rows %2-%3 are in view")
                .arg(row)
                .arg(first)
                .arg(last);
        if (selection.cursor.selectedText() != QLatin1String("foo"))
            return QStringLiteral("a highlight on \"%1\"").arg(selection.cursor.selectedText());
        highlighted.insert(selection.cursor.selectionStart());
    }
    for (int row = first; row <= last; ++row) {
        const QTextBlock block = editor->document()->findBlockByNumber(row);
        // Walks the row independently of the bar. In "int foo7 = 1; // foo" it finds columns 4 and
        // 17, adding 3 after each hit to continue behind it. The block's position turns a column
        // into a document position, the unit in which the highlight starts were collected.
        for (int at = 0; (at = block.text().indexOf(QLatin1String("foo"), at)) >= 0; at += 3) {
            if (!highlighted.contains(block.position() + at))
                return QStringLiteral("a match on row %1 is not highlighted").arg(row);
        }
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once per row of the
// matching slot with the suffix _data. There are no members, and each test builds its own Bar, so
// a test can be run alone or moved without affecting the others.
class TestSearchPanel : public QObject
{
    Q_OBJECT

private slots:
    void startsHiddenWithItsTexts();
    void rowsHoldTheirWidgetsInOrder();

    void matchesFollowOptions_data();
    void matchesFollowOptions();
    void matchesUseTheFixedFormat();
    void togglingAnOptionRefreshesAtOnce_data();
    void togglingAnOptionRefreshesAtOnce();
    void emptySearchTextClearsEverything();

    void findWrapsAround_data();
    void findWrapsAround();
    void findNextKeepsFindingTheOnlyOccurrence();
    void zeroLengthMatchesAreSteppedThrough_data();
    void zeroLengthMatchesAreSteppedThrough();
    void keysAndButtonsFind_data();
    void keysAndButtonsFind();
    void bothDirectionsVisitEveryCountedMatch_data();
    void bothDirectionsVisitEveryCountedMatch();
    void aBacktrackingExpressionStopsAndSaysSo();
    void aStoppedScanFindsOnlyKnownMatches();
    void highlightsFollowTheRowsInView();
    void highlightsFollowPageStepsOfTheScrollBar();
    void aLongRowIsHighlightedWhereItIsInView();
    void longRowsOfWideCharactersAreHighlightedWhereInView();
    void highlightsLeaveWithTheClearingRules_data();
    void highlightsLeaveWithTheClearingRules();

    void findingHandsTheListToTheCurrentLine();
    void clearingAlsoRemovesTheCurrentLine_data();
    void clearingAlsoRemovesTheCurrentLine();

    void activateTakesTheSelection_data();
    void activateTakesTheSelection();
    void activateCountsButHighlightsOnlyANewText();
    void setEditorClearsTheEditorItLeaves();
    void closingClearsHighlightsAndHides_data();
    void closingClearsHighlightsAndHides();
    void hidingKeepsTextsAndOptions();
    void withoutEditorNothingHappens();
    void aDeletedEditorIsForgotten();

    void replacementsStayWithinTheLimit_data();
    void replacementsStayWithinTheLimit();
    void replaceAll_data();
    void replaceAll();
    void replaceInSelection_data();
    void replaceInSelection();
    void replaceInSelectionWithoutSelection();
    void bulkReplaceOnlyShiftsTheEditorSelection_data();
    void bulkReplaceOnlyShiftsTheEditorSelection();
    void bulkReplaceNeedsASearchText_data();
    void bulkReplaceNeedsASearchText();
    void replaceCurrent_data();
    void replaceCurrent();
    void replacingLeavesAReadOnlyDocumentAlone_data();
    void replacingLeavesAReadOnlyDocumentAlone();
};

void TestSearchPanel::startsHiddenWithItsTexts()
{
    Bar bar;
    // isHidden() asks for an explicit hide, not for visibility. The window was never shown here,
    // so a bar that was merely waiting for its parent would be invisible too but would fail this
    // check.
    QVERIFY(bar.panel->isHidden());
    QCOMPARE(bar.searchEdit()->placeholderText(), QStringLiteral("Suchen…"));
    QVERIFY(bar.searchEdit()->isClearButtonEnabled());
    QCOMPARE(bar.replaceEdit()->placeholderText(), QStringLiteral("Ersetzen durch…"));
    QVERIFY(bar.replaceEdit()->isClearButtonEnabled());
    QVERIFY(bar.searchEdit()->text().isEmpty());
    QVERIFY(bar.countLabel()->text().isEmpty());
    QCOMPARE(bar.countLabel()->minimumWidth(), 80);

    struct Button
    {
        const char *name;
        QString text;
        QString toolTip;
        int width;
    };
    // A width of -1 marks a button whose width is left to the layout; the loop below skips the
    // size check for it. For the others, minimum and maximum must both equal the number, which is
    // how a fixed width shows.
    const QList<Button> buttons = {
        {"prevButton", QStringLiteral("▲"), QStringLiteral("Vorheriger Treffer  (Shift+F3)"), 28},
        {"nextButton", QStringLiteral("▼"), QStringLiteral("Nächster Treffer  (F3)"), 28},
        {"closeButton", QStringLiteral("✕"), QStringLiteral("Schließen  (Esc)"), 24},
        {"replaceButton", QStringLiteral("Ersetzen"), QString(), -1},
        {"replaceAllButton", QStringLiteral("Alle ersetzen"), QString(), -1},
        {"replaceInSelectionButton", QStringLiteral("In Auswahl ersetzen"), QString(), -1},
    };
    for (const Button &expected : buttons) {
        const auto *button = bar.child<QPushButton>(expected.name);
        QCOMPARE(button->text(), expected.text);
        QCOMPARE(button->toolTip(), expected.toolTip);
        if (expected.width > 0) {
            QCOMPARE(button->minimumWidth(), expected.width);
            QCOMPARE(button->maximumWidth(), expected.width);
        }
    }
    QVERIFY(bar.child<QPushButton>("closeButton")->isFlat());

    QCOMPARE(bar.caseCheck()->text(), QStringLiteral("Groß-/Kleinschreibung"));
    QCOMPARE(bar.wordCheck()->text(), QStringLiteral("Ganzes Wort"));
    QCOMPARE(bar.regexCheck()->text(), QStringLiteral("Regulärer Ausdruck"));
    for (const QCheckBox *check : {bar.caseCheck(), bar.wordCheck(), bar.regexCheck()})
        QVERIFY(!check->isChecked());
}

void TestSearchPanel::rowsHoldTheirWidgetsInOrder()
{
    Bar bar;
    auto *grid = qobject_cast<QGridLayout *>(bar.panel->layout());
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(6, 4, 6, 4));
    QCOMPARE(grid->spacing(), 4);
    QCOMPARE(grid->count(), 3);

    // Turns a row into a string of its items in layout order. An item without a widget reads
    // "stretch", a label without an object name gives its text, and anything else gives its object
    // name. So the count label, which is named, appears as matchCountLabel whatever it displays.
    auto describe = [](QLayout *row) {
        QStringList items;
        for (int i = 0; i < row->count(); ++i) {
            QWidget *widget = row->itemAt(i)->widget();
            if (!widget)
                items << QStringLiteral("stretch");
            else if (auto *label = qobject_cast<QLabel *>(widget);
                     label && label->objectName().isEmpty())
                items << label->text();
            else
                items << widget->objectName();
        }
        return items.join(QLatin1Char(' '));
    };
    QCOMPARE(
        describe(grid->itemAtPosition(0, 0)->layout()),
        QStringLiteral("Suchen: searchEdit prevButton nextButton matchCountLabel closeButton"));
    QCOMPARE(describe(grid->itemAtPosition(1, 0)->layout()),
             QStringLiteral("Ersetzen: replaceEdit replaceButton replaceAllButton "
                            "replaceInSelectionButton"));
    QCOMPARE(describe(grid->itemAtPosition(2, 0)->layout()),
             QStringLiteral("caseSensitiveCheck wholeWordCheck regexCheck stretch"));

    auto *searchRow = qobject_cast<QBoxLayout *>(grid->itemAtPosition(0, 0)->layout());
    auto *replaceRow = qobject_cast<QBoxLayout *>(grid->itemAtPosition(1, 0)->layout());
    // Index 1 is the text field, behind the caption at index 0. Its stretch of 1 lets the field
    // take up the width that is left over when the window grows.
    QCOMPARE(searchRow->stretch(1), 1);
    QCOMPARE(replaceRow->stretch(1), 1);
}

void TestSearchPanel::matchesFollowOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("matches");

    // clang-format off
    QTest::newRow("plain ignores case")        << "Abc abc ABC" << "abc" << false << false << false << "0-3 4-7 8-11";
    QTest::newRow("plain with case")           << "Abc abc ABC" << "abc" << true  << false << false << "4-7";
    // The search goes on behind each match, so "aaaa" gives 0-2 and 2-4. Searching on from the
    // next character would also report 1-3 and raise the count to three.
    QTest::newRow("aa in aaaa does not overlap") << "aaaa"      << "aa"  << false << false << false << "0-2 2-4";
    QTest::newRow("plain takes dots literally") << "a.c abc"    << "a.c" << false << false << false << "0-3";
    QTest::newRow("matches on several lines")  << "foo\nbar foo\nfoo" << "foo" << false << false << false << "0-3 8-11 12-15";
    // The text has cat at 0-3, concat at 4-10, cats at 11-15 and Cat at 16-19. The cat in concat
    // begins inside a word and the one in cats ends inside one, so two matches remain with case
    // ignored.
    QTest::newRow("whole word skips concat and cats") << "cat concat cats Cat" << "cat" << false << true << false << "0-3 16-19";
    QTest::newRow("whole word with case")      << "cat concat cats Cat" << "cat" << true << true << false << "0-3";
    QTest::newRow("regex ignores case")        << "xx ABC"      << "abc" << false << false << true  << "3-6";
    QTest::newRow("regex with case")           << "abc ABC"     << "[A-Z]+" << true << false << true << "4-7";
    QTest::newRow("regex dot matches any")     << "a.c abc"     << "a.c" << false << false << true  << "0-3 4-7";
    QTest::newRow("regex keeps whole word")    << "cat concat cats cut" << "c.t" << false << true << true << "0-3 16-19";
    QTest::newRow("regex whole word with case") << "cat concat Cut cut" << "c.t" << true << true << true << "0-3 15-18";
    QTest::newRow("no match")                  << "abc"         << "xyz" << false << false << false << "";
    // An expression that does not compile looks to the user like a search without a match: no
    // highlight and the red label. The next row shows that the same characters are found as soon
    // as they are taken literally.
    QTest::newRow("invalid regex finds nothing") << "a(b"       << "(b"  << false << false << true  << "";
    QTest::newRow("same text is a valid plain search") << "a(b" << "(b"  << false << false << false << "1-3";
    // The lines of this text start at 0, 3, 6 and 7 and end at 2, 5, 6 and 8. The empty third line
    // has its start and end both at 6, and it counts once in either search.
    QTest::newRow("zero-length line starts")   << "ab\ncd\n\nx" << "^"   << false << false << true  << "0-0 3-3 6-6 7-7";
    QTest::newRow("zero-length line ends")     << "ab\ncd\n\nx" << "$"   << false << false << true  << "2-2 5-5 6-6 8-8";
    // The empty match at 3 directly behind the run 1-3 is a match of its own, as is the one at the
    // end of the text. The replacing and stepping tests for the same pattern build on these four
    // matches.
    QTest::newRow("star matches empty and runs") << "axxb"      << "x*"  << false << false << true  << "0-0 1-3 3-3 4-4";
    QTest::newRow("empty match in empty document") << ""        << "x*"  << false << false << true  << "0-0";
    // The character in the middle takes two UTF-16 units, at 1 and 2, and b stands at 3. Position
    // 2 would split the pair, so an empty match is not reported there: the list goes from 1-1
    // straight to 3-3.
    QTest::newRow("empty match beside a surrogate pair") << QString::fromUtf8("a\xF0\x9F\x98\x80" "b") << "(?:)" << false << false << true << "0-0 1-1 3-3 4-4";
    // clang-format on
}

void TestSearchPanel::matchesFollowOptions()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, matches);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.setOptions(caseSensitive, wholeWord, regex);
    bar.searchEdit()->setText(search);

    QCOMPARE(bar.highlights(), matches);
    // Splitting an empty string still yields one empty entry, so the case without matches has to
    // be handled apart or the expected count would be 1 instead of 0.
    const qsizetype count = matches.isEmpty() ? 0 : matches.split(QLatin1Char(' ')).size();
    if (count > 0) {
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("%1 Treffer").arg(count));
        // No style sheet at all is expected when something was found, so a red label from an
        // earlier failed search has to be reset and not just given a new text.
        QVERIFY(bar.countLabel()->styleSheet().isEmpty());
    } else {
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("Kein Treffer"));
        QCOMPARE(bar.countLabel()->styleSheet(), QStringLiteral("color: #cc4444;"));
    }
}

void TestSearchPanel::matchesUseTheFixedFormat()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("one two one"));
    bar.searchEdit()->setText(QStringLiteral("one"));
    const QList<QTextEdit::ExtraSelection> selections = bar.editor->extraSelections();
    QCOMPARE(selections.size(), 2);
    for (const QTextEdit::ExtraSelection &selection : selections) {
        QCOMPARE(selection.format.background().color(), QColor(QStringLiteral("#3a3a00")));
        QCOMPARE(selection.format.background().style(), Qt::SolidPattern);
        QCOMPARE(selection.format.foreground().color(), QColor(QStringLiteral("#ffff80")));
        QCOMPARE(selection.format.foreground().style(), Qt::SolidPattern);
        // Match formats must not carry the full-width property. With it the editor would paint
        // whole lines, and the helpers above would take each match for the current line.
        QVERIFY(!selection.format.boolProperty(QTextFormat::FullWidthSelection));
    }
}

void TestSearchPanel::togglingAnOptionRefreshesAtOnce_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("afterCount");

    QTest::newRow("case") << "caseSensitiveCheck"
                          << "Cat cat"
                          << "cat"
                          << "0-3 4-7"
                          << "4-7"
                          << "1 Treffer";
    QTest::newRow("whole word") << "wholeWordCheck"
                                << "cat concat"
                                << "cat"
                                << "0-3 7-10"
                                << "0-3"
                                << "1 Treffer";
    QTest::newRow("regex") << "regexCheck"
                           << "a.c abc"
                           << "a.c"
                           << "0-3"
                           << "0-3 4-7"
                           << "2 Treffer";
    // Taken literally, "f(" is found at 0-2. Switching to expressions leaves an unclosed group, so
    // the highlights have to go and the label has to change although neither the text nor the
    // search field was touched.
    QTest::newRow("regex turns invalid") << "regexCheck"
                                         << "f(x)"
                                         << "f("
                                         << "0-2"
                                         << ""
                                         << "Kein Treffer";
}

void TestSearchPanel::togglingAnOptionRefreshesAtOnce()
{
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, afterCount);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.searchEdit()->setText(search);
    QCOMPARE(bar.highlights(), before);

    // The box is toggled while the search text stays the same, so the new highlights can come from
    // the toggle alone. Switching it back must restore the first result, which shows that no state
    // of the other mode remains.
    auto *check = bar.child<QCheckBox>(option.toLatin1().constData());
    check->setChecked(true);
    QCOMPARE(bar.highlights(), after);
    QCOMPARE(bar.countLabel()->text(), afterCount);

    check->setChecked(false);
    QCOMPARE(bar.highlights(), before);
}

void TestSearchPanel::emptySearchTextClearsEverything()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("foo foo"));
    // A search without a match comes first to turn the label red; the later checks then start from
    // a bar that has been through both outcomes.
    bar.searchEdit()->setText(QStringLiteral("zzz"));
    QCOMPARE(bar.countLabel()->styleSheet(), QStringLiteral("color: #cc4444;"));
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 4-7"));
    // This caret move swaps the highlighted matches for the current line. Clearing the search text
    // therefore has to empty a list that the editor itself filled, as checked below.
    bar.placeCaret(5);

    bar.searchEdit()->clear();
    QVERIFY(bar.editor->extraSelections().isEmpty());
    QVERIFY(bar.countLabel()->text().isEmpty());

    // With an empty search text both directions leave the caret at 5. That differs from a
    // non-empty text without a match, where the caret goes to the start or the end of the
    // document.
    bar.panel->findNext();
    bar.panel->findPrevious();
    QCOMPARE(bar.selection(), QStringLiteral("|5"));
}

void TestSearchPanel::findWrapsAround_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("selected");

    // clang-format off
    QTest::newRow("next from the start")        << "foo bar foo" << "foo" << false << 0  << false << "0-3";
    // The caret at 1 is inside the match 0-3. Forward search takes the first match that starts at
    // or behind the caret, so it goes on to 8-11 and does not return to the one it stands in.
    QTest::newRow("next from inside a match")   << "foo bar foo" << "foo" << false << 1  << false << "8-11";
    QTest::newRow("next after the last wraps")  << "foo bar foo" << "foo" << false << 11 << false << "0-3";
    QTest::newRow("previous from the end")      << "foo bar foo" << "foo" << false << 11 << true  << "8-11";
    QTest::newRow("previous before the first wraps") << "foo bar foo" << "foo" << false << 0 << true << "8-11";
    QTest::newRow("next across lines")          << "x\ny foo\nfoo" << "foo" << false << 7 << false << "8-11";
    // Without a match the caret still moves: forward to 0, backward to the end, which is 7 for
    // "abc def". The old caret at 4 is not kept. An expression that does not compile behaves the
    // same way.
    QTest::newRow("next, no match: caret to start")     << "abc def" << "xyz" << false << 4 << false << "|0";
    QTest::newRow("previous, no match: caret to end")   << "abc def" << "xyz" << false << 4 << true  << "|7";
    QTest::newRow("next, invalid regex: caret to start") << "abc def" << "(" << true  << 4 << false << "|0";
    QTest::newRow("previous, invalid regex: caret to end") << "abc def" << "(" << true << 4 << true << "|7";
    QTest::newRow("regex next wraps")           << "a1 b22 c3" << "\\d+" << true << 9 << false << "1-2";
    // clang-format on
}

void TestSearchPanel::findWrapsAround()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, regex);
    QFETCH(int, caret);
    QFETCH(bool, backward);
    QFETCH(QString, selected);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.setOptions(false, false, regex);
    bar.searchEdit()->setText(search);
    bar.placeCaret(caret);

    // Has to exist before the search, since a modal box would otherwise block the test. The count
    // of 0 at the end then shows that wrapping around and finding nothing are both silent.
    ModalAnswerer answerer;
    if (backward)
        bar.panel->findPrevious();
    else
        bar.panel->findNext();
    QCOMPARE(bar.selection(), selected);
    QCOMPARE(answerer.answered, 0);
}

void TestSearchPanel::findNextKeepsFindingTheOnlyOccurrence()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("one needle here"));
    bar.searchEdit()->setText(QStringLiteral("needle"));
    for (int i = 0; i < 3; ++i) {
        // From the second round on, the match is already selected, so the search runs past it to
        // the end, wraps and selects the same 4-10 again. A search that gave up at its own
        // starting point would lose the selection here.
        bar.panel->findNext();
        QCOMPARE(bar.selection(), QStringLiteral("4-10"));
    }
    for (int i = 0; i < 3; ++i) {
        bar.panel->findPrevious();
        QCOMPARE(bar.selection(), QStringLiteral("4-10"));
    }
}

void TestSearchPanel::zeroLengthMatchesAreSteppedThrough_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("carets");

    // The document is "ab\ncd\nef": lines start at 0, 3 and 6 and end at 2, 5 and 8.
    QTest::newRow("line starts forward") << "^" << 0 << false << "|3 |6 |0 |3";
    // Going back from 8 reaches 6, 3 and 0 and then wraps to 6. An empty match at the caret itself
    // is passed over, otherwise the search would stay at 6 for good, because selecting an empty
    // match does not move the caret beyond it.
    QTest::newRow("line starts backward") << "^" << 8 << true << "|6 |3 |0 |6";
    QTest::newRow("line ends forward") << "$" << 0 << false << "|2 |5 |8 |2";
    // The empty pattern matches at each of the positions 0 to 8. From 6 the steps are 7 and 8, the
    // end of the text, and then 0 and 1 after wrapping.
    QTest::newRow("empty pattern forward") << "(?:)" << 6 << false << "|7 |8 |0 |1";
}

void TestSearchPanel::zeroLengthMatchesAreSteppedThrough()
{
    QFETCH(QString, search);
    QFETCH(int, caret);
    QFETCH(bool, backward);
    QFETCH(QString, carets);

    Bar bar;
    bar.editor->setPlainText(QStringLiteral("ab\ncd\nef"));
    bar.setOptions(false, false, true);
    bar.searchEdit()->setText(search);
    bar.placeCaret(caret);

    QStringList visited;
    // The line patterns have three matches each, so the fourth step shows that the round starts
    // over without skipping or repeating one.
    for (int i = 0; i < 4; ++i) {
        if (backward)
            bar.panel->findPrevious();
        else
            bar.panel->findNext();
        visited << bar.selection();
    }
    QCOMPARE(visited.join(QLatin1Char(' ')), carets);
}

void TestSearchPanel::keysAndButtonsFind_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("selected");

    // The caret stands at 5, between the matches at 0-3 and 8-11.
    QTest::newRow("next button") << "nextButton"
                                 << "8-11";
    QTest::newRow("previous button") << "prevButton"
                                     << "0-3";
    QTest::newRow("Return in the search field") << "Return"
                                                << "8-11";
    QTest::newRow("F3 in the search field") << "F3 in field"
                                            << "8-11";
    QTest::newRow("Shift+F3 in the search field") << "Shift+F3 in field"
                                                  << "0-3";
    QTest::newRow("F3 in the editor") << "F3 in editor"
                                      << "8-11";
    QTest::newRow("Shift+F3 in the editor") << "Shift+F3 in editor"
                                            << "0-3";
    // The replace field shares the bar with the search field, but Return there neither searches
    // nor replaces. The caret staying at 5 is the sign for it.
    QTest::newRow("Return in the replace field does nothing") << "Return in replace"
                                                              << "|5";
}

void TestSearchPanel::keysAndButtonsFind()
{
    QFETCH(QString, trigger);
    QFETCH(QString, selected);

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    bar.editor->setPlainText(QStringLiteral("foo bar foo"));
    // The bar starts hidden, and a hidden widget can neither take the focus nor be clicked as a
    // user would. Activating it before the search text is set makes the fields and buttons
    // reachable.
    bar.panel->activate();
    bar.searchEdit()->setText(QStringLiteral("foo"));
    // Set last, because the starting point decides the result: from 5 the forward triggers must
    // reach 8-11 and the backward ones 0-3, so the two directions cannot be confused.
    bar.placeCaret(5);

    // Focus may be granted only after events have run, so the key is held back until the target
    // really has it. Without the wait the key could arrive in a state that a user never meets.
    auto press = [](QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, key, modifiers);
    };
    if (trigger == QLatin1String("nextButton") || trigger == QLatin1String("prevButton"))
        QTest::mouseClick(bar.child<QPushButton>(trigger.toLatin1().constData()), Qt::LeftButton);
    else if (trigger == QLatin1String("Return"))
        press(bar.searchEdit(), Qt::Key_Return);
    else if (trigger == QLatin1String("Return in replace"))
        press(bar.replaceEdit(), Qt::Key_Return);
    else if (trigger == QLatin1String("F3 in field"))
        press(bar.searchEdit(), Qt::Key_F3);
    else if (trigger == QLatin1String("Shift+F3 in field"))
        press(bar.searchEdit(), Qt::Key_F3, Qt::ShiftModifier);
    else if (trigger == QLatin1String("F3 in editor"))
        press(bar.editor, Qt::Key_F3);
    else if (trigger == QLatin1String("Shift+F3 in editor"))
        press(bar.editor, Qt::Key_F3, Qt::ShiftModifier);
    else
        QFAIL("unknown trigger");

    QCOMPARE(bar.selection(), selected);
}

void TestSearchPanel::bothDirectionsVisitEveryCountedMatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("visited");

    // One letter and two characters outside the basic plane make five UTF-16 units: a at 0, the
    // pairs at 1-2 and 3-4, the end at 5. Valid caret positions are 0, 1, 3 and 5, and the rows
    // below must not stop at 2 or 4.
    const QString pairs = QString::fromUcs4(U"a\U0001F600\U0001F600");
    // clang-format off
    QTest::newRow("line ends, backward") << "ab\ncd\nef" << "$" << 8 << true << "|5 |2 |8 |5";
    QTest::newRow("line ends, forward") << "ab\ncd\nef" << "$" << 8 << false << "|2 |5 |8 |2";
    // Backward from the end the steps are the empty match at 3, the run 1-3, the empty match at 0
    // and, after wrapping, the one at 4. These are the four matches that the count shows for "x*";
    // leaving out the one at 3, which touches the run, would make the steps disagree with the
    // label.
    QTest::newRow("star, backward") << "axxb" << "x*" << 4 << true << "|3 1-3 |0 |4 |3";
    QTest::newRow("star, forward") << "axxb" << "x*" << 0 << false << "1-3 |3 |4 |0 1-3";
    QTest::newRow("word boundaries, backward") << "ab cd" << "\\b" << 5 << true << "|3 |2 |0 |5 |3";
    QTest::newRow("word boundaries, forward") << "ab cd" << "\\b" << 0 << false << "|2 |3 |5 |0 |2";
    QTest::newRow("empty pattern after pairs, backward") << pairs << "(?:)" << 5 << true << "|3 |1 |0 |5 |3";
    QTest::newRow("empty pattern after pairs, forward") << pairs << "(?:)" << 0 << false << "|1 |3 |5 |0 |1";
    // Backward from 9, inside the second foo, the match 8-11 is taken because it starts before the
    // caret. Forward search from inside a match skips it, so the two directions differ here on
    // purpose of the rule that a match is judged by its start.
    QTest::newRow("words, backward from inside one") << "foo bar foo" << "foo" << 9 << true << "8-11 0-3 8-11";
    // clang-format on
}

void TestSearchPanel::bothDirectionsVisitEveryCountedMatch()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(int, caret);
    QFETCH(bool, backward);
    QFETCH(QString, visited);

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    bar.editor->setPlainText(text);
    bar.setOptions(false, false, true);
    bar.searchEdit()->setText(search);
    bar.placeCaret(caret);
    bar.editor->setFocus();
    QTRY_VERIFY(bar.editor->hasFocus());

    QStringList steps;
    // The number of steps comes from the expected string: "|5 |2 |8 |5" has three spaces, so F3 is
    // pressed four times. Adding a step to a row needs no other change.
    const int count = int(visited.count(QLatin1Char(' '))) + 1;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(bar.editor, Qt::Key_F3, backward ? Qt::ShiftModifier : Qt::NoModifier);
        steps << bar.selection();
    }
    QCOMPARE(steps.join(QLatin1Char(' ')), visited);
}

// The engine gives up on each of these lines only at its match limit, after thousands of
// times the work of a plain scan of the whole document.
void TestSearchPanel::aBacktrackingExpressionStopsAndSaysSo()
{
    Bar bar;
    bar.editor->setPlainText(
        (QString(28, QLatin1Char('a')) + QStringLiteral("b\n")).repeated(1000));
    bar.setOptions(false, false, true);
    // Without an anchor the nested repetition succeeds at once, taking all 28 letters of a line as
    // one match. This gives 1000 and proves that the size of the document alone does not stop the
    // scan.
    bar.searchEdit()->setText(QStringLiteral("(a+)+"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1000 Treffer"));
    QCOMPARE(bar.highlights().isEmpty(), false);

    // The b behind the letters makes the end of line fail, and the engine then tries the many ways
    // to divide 28 letters among the nested repetitions. The bar must stop, say so in red and show
    // no highlights, instead of reporting a count that may be incomplete.
    bar.searchEdit()->setText(QStringLiteral("(a+)+$"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("Abgebrochen: zu aufwendig"));
    QCOMPARE(bar.countLabel()->styleSheet(), QStringLiteral("color: #cc4444;"));
    QCOMPARE(bar.highlights(), QString());

    // The next keystroke starts a scan of its own.
    bar.searchEdit()->setText(QStringLiteral("(a+)+b$"));
    // This pattern fits each line as a whole, so the full count returns. The label's colour must
    // be gone too, which shows that a stopped scan leaves no mark on the next one.
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1000 Treffer"));
    QCOMPARE(bar.countLabel()->styleSheet(), QString());
}

// A scan that ran out of time knows the matches before the place where it stopped, and
// only those: the bar goes to them but does not wrap around past the unknown ones.
void TestSearchPanel::aStoppedScanFindsOnlyKnownMatches()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("ab\nab\nab"));
    bar.setOptions(false, false, true);
    // The budget has to be set before the search text, because the text change starts the scan.
    // With zero milliseconds the scan stops early, and the steps below show that it got as far as
    // the first match.
    bar.panel->setScanBudget(std::chrono::milliseconds(0));
    bar.searchEdit()->setText(QStringLiteral("b"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("Abgebrochen: zu aufwendig"));
    QCOMPARE(bar.highlights(), QString());

    bar.placeCaret(0);
    // The letter b stands at 1, 4 and 7. The first step reaches 1-2, and the second stays there:
    // going to 4 would need a match the scan has not seen, and wrapping to 1 would pretend that
    // there is none behind.
    bar.panel->findNext();
    QCOMPARE(bar.selection(), QStringLiteral("1-2"));
    bar.panel->findNext();
    QCOMPARE(bar.selection(), QStringLiteral("1-2"));
    bar.placeCaret(0);
    // No known match lies before 0, and the last one in the document is unknown, so the caret
    // stays. After a complete scan the same step wraps to the end, as the last check of this test
    // shows.
    bar.panel->findPrevious();
    QCOMPARE(bar.selection(), QStringLiteral("|0"));

    // An hour removes the time limit in practice. The search text has to differ from the previous
    // one, since a line edit reports no change when it is set to the text it already holds. The
    // pattern finds both letters of three lines, hence 6.
    bar.panel->setScanBudget(std::chrono::hours(1));
    bar.searchEdit()->setText(QStringLiteral("a|b"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("6 Treffer"));
    bar.placeCaret(0);
    bar.panel->findPrevious();
    QCOMPARE(bar.selection(), QStringLiteral("7-8"));
}

void TestSearchPanel::highlightsFollowTheRowsInView()
{
    // A highlighted C++ file, so that the highlighter's formatting runs along.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.cpp"));
    QString text;
    for (int line = 0; line < 3000; ++line)
        text += QStringLiteral("int foo%1 = 1; // foo\n").arg(line);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    QVERIFY(bar.editor->loadFile(path));
    bar.searchEdit()->setText(QStringLiteral("foo"));
    // Each of the 3000 lines holds foo twice, in the name and in the comment. The label counts the
    // whole document even though the highlight list covers just the rows around the view.
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("6000 Treffer"));

    const auto check = [&bar] {
        return unlitMatchesInView(bar.editor);
    };
    QCOMPARE(check(), QString());

    QScrollBar *scrollBar = bar.editor->verticalScrollBar();
    scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(check(), QString());

    // A jump far down, as dragging the handle makes.
    scrollBar->setValue(2500);
    // The vertical scroll bar counts rows, so the value 2500 puts row 2500 at the top. The check
    // makes sure that the jump really went far beyond the margin that unlitMatchesInView()
    // tolerates.
    QCOMPARE(bar.editor->cursorForPosition(QPoint(0, 0)).blockNumber(), 2500);
    QCOMPARE(check(), QString());

    // A taller window brings more rows into view without moving the scroll bar, so scrolling
    // cannot be the only thing that refreshes the highlights. The new size reaches the viewport
    // through events, so both checks are retried.
    bar.area.resize(800, 900);
    QTRY_COMPARE(bar.editor->viewport()->height() > 600, true);
    QTRY_COMPARE(check(), QString());

    QFont font = bar.editor->font();
    // A smaller font also shows more rows in the same window; from 10 points this gives 10 / 2 + 1
    // = 6. The added 1 keeps the size above zero for very small fonts.
    font.setPointSize(font.pointSize() / 2 + 1);
    bar.editor->setFont(font);
    QTRY_COMPARE(check(), QString());
    QVERIFY(bar.editor->extraSelections().size() > 20);
}

// A click into the scroll bar's trough moves the view a page with the bar's signals
// blocked.
void TestSearchPanel::highlightsFollowPageStepsOfTheScrollBar()
{
    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    QString text;
    for (int line = 0; line < 5000; ++line)
        text += QStringLiteral("int foo%1 = 1; // foo\n").arg(line);
    bar.editor->setPlainText(text);
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("10000 Treffer"));
    QCOMPARE(unlitMatchesInView(bar.editor), QString());

    QScrollBar *scrollBar = bar.editor->verticalScrollBar();
    // Each round works out the handle's rectangle anew, because the handle moves with every page.
    // The click goes 4 pixels below its lower edge, into the trough, where the scroll bar answers
    // with a page step.
    for (int click = 0; click < 40; ++click) {
        // Filled by hand from the scroll bar's public state, since its own method for this is
        // protected. The style needs range, position and page step to tell where the handle is.
        QStyleOptionSlider option;
        option.initFrom(scrollBar);
        option.orientation = scrollBar->orientation();
        option.minimum = scrollBar->minimum();
        option.maximum = scrollBar->maximum();
        option.sliderPosition = scrollBar->sliderPosition();
        option.sliderValue = scrollBar->value();
        option.pageStep = scrollBar->pageStep();
        option.singleStep = scrollBar->singleStep();
        const QRect handle = scrollBar->style()->subControlRect(
            QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, scrollBar);
        const int before = scrollBar->value();
        QTest::mouseClick(scrollBar, Qt::LeftButton, Qt::NoModifier,
                          QPoint(handle.center().x(), handle.bottom() + 4));
        // Without this check a click that missed the trough would leave the view in place, and the
        // highlight check after it would pass without having tested a page step.
        QVERIFY2(scrollBar->value() > before, "the click did not page down");
        QCOMPARE(unlitMatchesInView(bar.editor), QString());
    }
    // More than 500 rows in 40 clicks means over 12 rows per click, so the view has left the rows
    // highlighted at first, margin included, several times over.
    QVERIFY(scrollBar->value() > 500);
}

void TestSearchPanel::aLongRowIsHighlightedWhereItIsInView()
{
    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    QString row;
    // The piece has 14 characters, two of them an e. It is added until 200000 characters are
    // reached, which takes 14286 pieces and gives 28572 matches in a single row.
    while (row.size() < 200000)
        row += QStringLiteral("int e = f(e); ");
    bar.editor->setPlainText(QStringLiteral("e\n") + row + QStringLiteral("\ne"));
    bar.searchEdit()->setText(QStringLiteral("e"));
    // The two matches added are the short rows above and below the long one. The count covers all
    // of them, while the highlights have to stay within the part in view.
    QCOMPARE(bar.countLabel()->text(),
             QStringLiteral("%1 Treffer").arg(row.count(QLatin1Char('e')) + 2));

    // The matches of the long row that are in view are highlighted, not the whole row's.
    auto check = [&bar, &row]() -> QString {
        CodeEditor *editor = bar.editor;
        const QTextBlock longRow = editor->document()->findBlockByNumber(1);
        QTextCursor inRow(editor->document());
        inRow.setPosition(longRow.position());
        // The height of the long row is taken from the caret rectangle at its start. Even when
        // that start is scrolled out to the left, its vertical position is right, and the hit
        // tests at the left and right edge then give the columns in view.
        const int y = editor->cursorRect(inRow).center().y();
        const int first = editor->cursorForPosition(QPoint(0, y)).position();
        const int last
            = editor->cursorForPosition(QPoint(editor->viewport()->width() - 1, y)).position();
        QSet<int> highlighted;
        for (const QTextEdit::ExtraSelection &selection : editor->extraSelections())
            highlighted.insert(selection.cursor.selectionStart());
        // The row alone has over 28000 matches, so a bound of 1000 separates highlighting the
        // visible part from highlighting the whole row, which would be slow to paint.
        if (highlighted.size() > 1000)
            return QStringLiteral("%1 highlights").arg(highlighted.size());
        for (int at = first; at < last; ++at) {
            // The row before this one takes two positions, the letter and the line break, so the
            // long row starts at 2 and position 6 is its column 4, the first e. Reading without
            // the subtraction would compare the wrong characters.
            if (row.at(at - longRow.position()) == QLatin1Char('e') && !highlighted.contains(at))
                return QStringLiteral("the match at %1 in view (%2-%3) is not highlighted")
                    .arg(at)
                    .arg(first)
                    .arg(last);
        }
        // If the row were not in view, the loop above would have had nothing to check. An empty
        // range is reported as an error so that it cannot pass for success.
        return first < last ? QString() : QStringLiteral("the row is not in view");
    };
    QCOMPARE(check(), QString());
    // The middle and the far right are tested as well as the start, because an error in turning
    // pixels into columns grows with the distance scrolled.
    bar.editor->horizontalScrollBar()->setValue(bar.editor->horizontalScrollBar()->maximum() / 2);
    QCOMPARE(check(), QString());
    bar.editor->horizontalScrollBar()->setValue(bar.editor->horizontalScrollBar()->maximum());
    QCOMPARE(check(), QString());
}

// Characters wider than the font's x: a column count reckoned from the width of x lies
// far left of the columns in view.
void TestSearchPanel::longRowsOfWideCharactersAreHighlightedWhereInView()
{
    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    QString row;
    // A piece has five characters with one foo, so a row of 20000 characters holds 4000 matches
    // and the two rows 8000. Mixing wide and narrow characters means that no single character
    // width gives the right column.
    while (row.size() < 20000)
        row += QStringLiteral("中文foo");
    bar.editor->setPlainText(row + QLatin1Char('\n') + row);
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("%1 Treffer").arg(2 * row.count(u'f')));
    QScrollBar *horizontal = bar.editor->horizontalScrollBar();
    horizontal->setValue(horizontal->maximum() / 2);

    QSet<int> highlighted;
    for (const QTextEdit::ExtraSelection &selection : bar.editor->extraSelections())
        highlighted.insert(selection.cursor.selectionStart());
    int inView = 0;
    for (int number = 0; number < 2; ++number) {
        const QTextBlock block = bar.editor->document()->findBlockByNumber(number);
        QTextCursor inRow(block);
        const int y = bar.editor->cursorRect(inRow).center().y();
        const int first = bar.editor->cursorForPosition(QPoint(0, y)).position();
        const int last
            = bar.editor->cursorForPosition(QPoint(bar.editor->viewport()->width() - 1, y))
                  .position();
        // Shows that the view is well inside the row. Near the start even a wrong column estimate
        // would cover the visible part, and the test would prove nothing.
        QVERIFY(first > block.position() + 1000);
        // A match counts as in view only if all three characters fit between the edges, so one cut
        // off at the right is not demanded.
        for (int at = first; at + 3 <= last; ++at) {
            if (row.mid(at - block.position(), 3) != QLatin1String("foo"))
                continue;
            ++inView;
            QVERIFY2(highlighted.contains(at),
                     qPrintable(QStringLiteral("the match at %1 in view (%2-%3) is not lit")
                                    .arg(at)
                                    .arg(first)
                                    .arg(last)));
        }
    }
    // At least ten visible matches must have been compared over the two rows, and fewer than 1000
    // of the 8000 may be lit. Together these exclude both an empty check and a bar that simply
    // lights everything.
    QVERIFY(inView >= 10);
    QVERIFY(highlighted.size() < 1000);
}

void TestSearchPanel::highlightsLeaveWithTheClearingRules_data()
{
    // The second column is the list expected afterwards: "line" where the action moves the caret,
    // so that the editor marks its current line, and an empty list where the bar clears without a
    // caret move.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("left");
    QTest::newRow("caret move") << "caret move"
                                << "line";
    QTest::newRow("another editor") << "another editor"
                                    << "";
    QTest::newRow("close button") << "close button"
                                  << "";
    QTest::newRow("empty search text") << "empty search text"
                                       << "";
    QTest::newRow("an edit elsewhere") << "an edit elsewhere"
                                       << "";
    QTest::newRow("undo") << "undo"
                          << "line";
}

// After the view has moved, each clearing rule still clears, and the rows that come
// into view later stay unhighlighted.
void TestSearchPanel::highlightsLeaveWithTheClearingRules()
{
    QFETCH(QString, how);
    QFETCH(QString, left);

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    QStringList lines;
    for (int line = 0; line < 2000; ++line)
        lines << QStringLiteral("foo %1").arg(line);
    bar.editor->setPlainText(lines.join(QLatin1Char('\n')));
    // Setting the plain text leaves nothing to undo, so this insertion provides the step that the
    // undo row takes back. It also comes before the search, since an edit would clear the
    // highlights.
    bar.editor->textCursor().insertText(QStringLiteral("x"));
    bar.panel->activate();
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QScrollBar *scrollBar = bar.editor->verticalScrollBar();
    // Scrolling first makes sure that the highlights have already been renewed for another part of
    // the document. The clearing has to work on that later state, not just on the list made by the
    // search.
    scrollBar->setValue(500);
    QVERIFY(!bar.highlights().isEmpty());
    QVERIFY(!bar.highlights().contains(QLatin1String("line")));

    if (how == QLatin1String("caret move")) {
        QTest::mouseClick(bar.editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    } else if (how == QLatin1String("another editor")) {
        bar.panel->setEditor(nullptr);
    } else if (how == QLatin1String("close button")) {
        QTest::mouseClick(bar.child<QPushButton>("closeButton"), Qt::LeftButton);
    } else if (how == QLatin1String("empty search text")) {
        bar.searchEdit()->clear();
    } else if (how == QLatin1String("an edit elsewhere")) {
        // A separate cursor changes the document without moving the editor's own caret. So the
        // matches must vanish because of the edit itself, and no current line takes their place.
        QTextCursor end(bar.editor->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" foo"));
    } else {
        bar.editor->undo();
    }
    QCOMPARE(bar.highlights(), left);

    // Scrolling, a new size and a new font are what make the bar renew its highlights in
    // highlightsFollowTheRowsInView(). After a clearing they must not bring them back, and the
    // events are processed so that late ones are included.
    scrollBar->setValue(1000);
    bar.area.resize(800, 600);
    QFont font = bar.editor->font();
    font.setPointSize(font.pointSize() + 2);
    bar.editor->setFont(font);
    QCoreApplication::processEvents();
    QCOMPARE(bar.highlights(), left);
}

void TestSearchPanel::findingHandsTheListToTheCurrentLine()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("foo bar foo"));
    bar.placeCaret(4);
    // Before any search the list belongs to the editor, which marks its current line. The search
    // then replaces the list as a whole: matches and current line are not shown together.
    QCOMPARE(bar.highlights(), QStringLiteral("line"));
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 8-11"));

    // Selecting a match moves the caret, and the current line takes over the list.
    bar.panel->findNext();
    QCOMPARE(bar.selection(), QStringLiteral("8-11"));
    QCOMPARE(bar.highlights(), QStringLiteral("line"));

    // Highlighting again takes the list back, without the current line.
    bar.wordCheck()->setChecked(true);
    // Both occurrences are whole words, so the option changes nothing in the result. It still
    // triggers a refresh, and that is enough for the matches to take the list back from the
    // current line.
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 8-11"));

    // So does a click elsewhere in the text.
    QTest::mouseClick(bar.editor->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(bar.highlights(), QStringLiteral("line"));
}

void TestSearchPanel::clearingAlsoRemovesTheCurrentLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("empty search text") << "empty search text";
    QTest::newRow("close button") << "close button";
    QTest::newRow("another editor") << "another editor";
}

void TestSearchPanel::clearingAlsoRemovesTheCurrentLine()
{
    QFETCH(QString, how);

    Bar bar;
    bar.editor->setPlainText(QStringLiteral("foo\nfoo"));
    bar.panel->activate();
    bar.searchEdit()->setText(QStringLiteral("foo"));
    // This caret move leaves the current line as the sole entry. Each action below must remove it
    // too, although it is not one of the bar's own highlights.
    bar.placeCaret(1);
    QCOMPARE(bar.highlights(), QStringLiteral("line"));

    if (how == QLatin1String("empty search text"))
        bar.searchEdit()->clear();
    else if (how == QLatin1String("close button"))
        bar.child<QPushButton>("closeButton")->click();
    else
        bar.panel->setEditor(nullptr);
    QCOMPARE(bar.highlights(), QString());

    // The current line comes back with the next caret move.
    bar.placeCaret(5);
    // The bar may have no editor at this point, depending on the row, yet the highlight returns.
    // It is the editor that sets it on a caret move, so clearing has emptied the list without
    // switching the feature off.
    QCOMPARE(bar.highlights(), QStringLiteral("line"));
}

void TestSearchPanel::activateTakesTheSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("selectedInField");

    const QString as = repeated(QLatin1Char('a'), 250);
    // Where the selection is taken, nothing is selected in the field afterwards. Where it is not,
    // the old text stays and is selected as a whole, so that typing replaces it. The last column
    // tells these two outcomes apart.
    QTest::newRow("199 characters are taken")
        << as << 0 << 199 << repeated(QLatin1Char('a'), 199) << "";
    // The limit lies between 199 and 200 characters. One character more than in the row above is
    // enough for the selection to be ignored and the old search text to be kept.
    QTest::newRow("200 characters are not") << as << 0 << 200 << "old"
                                            << "old";
    QTest::newRow("backward selection is taken") << "foo bar" << 7 << 4 << "bar"
                                                 << "";
    QTest::newRow("no selection keeps the old text") << "foo bar" << 2 << 2 << "old"
                                                     << "old";
    QTest::newRow("two lines are not taken") << "foo\nbar" << 1 << 6 << "old"
                                             << "old";
    QTest::newRow("a line break alone is not taken") << "foo\nbar" << 3 << 4 << "old"
                                                     << "old";
    // A line separator breaks the line inside one text block, so a check that the selection starts
    // and ends in the same block would miss it. The selection 1-6 crosses the separator at 3 and
    // must be refused like one with a normal line break.
    QTest::newRow("a line separator is not taken")
        << QStringLiteral("foo") + QChar::LineSeparator + QStringLiteral("bar") << 1 << 6 << "old"
        << "old";
}

void TestSearchPanel::activateTakesTheSelection()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, searchText);
    QFETCH(QString, selectedInField);

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    bar.editor->setPlainText(text);
    bar.searchEdit()->setText(QStringLiteral("old"));
    bar.select(anchor, position);

    bar.panel->activate();
    QVERIFY(bar.panel->isVisible());
    QTRY_VERIFY(bar.searchEdit()->hasFocus());
    QCOMPARE(bar.searchEdit()->text(), searchText);
    QCOMPARE(bar.searchEdit()->selectedText(), selectedInField);
}

void TestSearchPanel::activateCountsButHighlightsOnlyANewText()
{
    Bar bar;
    // Declared after the bar, so it is destroyed first, while the panel still has it as its
    // editor. That is fine because the panel forgets a deleted editor, which
    // aDeletedEditorIsForgotten() covers.
    CodeEditor other(&bar.settings);
    other.setPlainText(QStringLiteral("foo foo foo"));
    bar.editor->setPlainText(QStringLiteral("foo"));
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));

    // A new editor is neither counted nor highlighted until the bar is activated.
    bar.panel->setEditor(&other);
    // The label still shows the number for the editor that was left. Switching editors starts no
    // search; activate() brings the count up to date.
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));
    QCOMPARE(Bar::describeHighlights(&other), QStringLiteral("line"));

    bar.panel->activate();
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("3 Treffer"));
    // The search text did not change, so activating counts the three matches but leaves the list
    // to the current line. Highlights appear just below, once the selection puts a new text into
    // the field.
    QCOMPARE(Bar::describeHighlights(&other), QStringLiteral("line"));

    // A selection that becomes the search text is highlighted through the text change.
    QTextCursor cursor = other.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    other.setTextCursor(cursor);
    bar.panel->activate();
    QCOMPARE(bar.searchEdit()->text(), QStringLiteral("fo"));
    QCOMPARE(Bar::describeHighlights(&other), QStringLiteral("0-2 4-6 8-10"));
}

void TestSearchPanel::setEditorClearsTheEditorItLeaves()
{
    Bar bar;
    CodeEditor other(&bar.settings);
    other.setPlainText(QStringLiteral("abc"));
    // An entry of the test's own that serves as a marker. If setEditor() touched the list of the
    // editor it takes over, the size check below would see it.
    other.setExtraSelections({{other.textCursor(), QTextCharFormat()}});
    bar.editor->setPlainText(QStringLiteral("abc abc"));
    bar.searchEdit()->setText(QStringLiteral("abc"));
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 4-7"));

    bar.panel->setEditor(&other);
    QVERIFY(bar.editor->extraSelections().isEmpty());
    QCOMPARE(other.extraSelections().size(), 1);
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("2 Treffer"));

    // From now on the bar works on the new editor only.
    bar.editor->setExtraSelections({{bar.editor->textCursor(), QTextCharFormat()}});
    bar.searchEdit()->setText(QStringLiteral("b"));
    QCOMPARE(other.extraSelections().size(), 1);
    // The marker sits at the caret, at 0, and the match of b in "abc" starts at 1. The position
    // therefore shows that the one entry is now a match and not the old marker.
    QCOMPARE(other.extraSelections().first().cursor.selectionStart(), 1);
    // The marker in the editor that was left is still there after the new search, so the bar no
    // longer writes to it.
    QCOMPARE(bar.editor->extraSelections().size(), 1);
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));
}

void TestSearchPanel::closingClearsHighlightsAndHides_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("Esc in the search field") << true;
}

void TestSearchPanel::closingClearsHighlightsAndHides()
{
    QFETCH(bool, byEscape);

    Bar bar;
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));
    bar.editor->setPlainText(QStringLiteral("foo foo"));
    bar.panel->activate();
    // The text is typed key by key, so a search runs for f and fo before foo. The highlights and
    // the count must belong to the last of them.
    QTest::keyClicks(bar.searchEdit(), QStringLiteral("foo"));
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 4-7"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("2 Treffer"));

    if (byEscape)
        QTest::keyClick(bar.searchEdit(), Qt::Key_Escape);
    else
        QTest::mouseClick(bar.child<QPushButton>("closeButton"), Qt::LeftButton);

    QVERIFY(bar.panel->isHidden());
    QVERIFY(bar.editor->extraSelections().isEmpty());
    QVERIFY(bar.countLabel()->text().isEmpty());
    // Closing the bar has to hand the keyboard back to the editor. The focus change may take a
    // moment, hence the retry.
    QTRY_VERIFY(bar.editor->hasFocus());
}

void TestSearchPanel::hidingKeepsTextsAndOptions()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("Foo foo"));
    bar.panel->activate();
    // With all three options on, Foo is excluded by case and the match 4-7 remains. The same
    // single match after reopening proves that the options are still applied and not just still
    // ticked.
    bar.setOptions(true, true, true);
    bar.searchEdit()->setText(QStringLiteral("foo"));
    bar.replaceEdit()->setText(QStringLiteral("bar"));
    QCOMPARE(bar.highlights(), QStringLiteral("4-7"));

    // Plain hiding is not the same as closing: it clears neither the highlights nor the fields.
    // The close button and Esc do more, see closingClearsHighlightsAndHides().
    bar.panel->hide();
    QCOMPARE(bar.highlights(), QStringLiteral("4-7"));
    bar.panel->activate();
    QCOMPARE(bar.searchEdit()->text(), QStringLiteral("foo"));
    QCOMPARE(bar.replaceEdit()->text(), QStringLiteral("bar"));
    QVERIFY(bar.caseCheck()->isChecked());
    QVERIFY(bar.wordCheck()->isChecked());
    QVERIFY(bar.regexCheck()->isChecked());
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));
}

void TestSearchPanel::withoutEditorNothingHappens()
{
    Bar bar;
    // The editor stays in the window but the bar is detached from it, so any change to its text,
    // selection or highlights below would mean that the bar had kept hold of it.
    bar.panel->setEditor(nullptr);
    bar.editor->setPlainText(QStringLiteral("foo foo"));
    bar.showActive();
    QVERIFY(QTest::qWaitForWindowActive(&bar.area));

    ModalAnswerer answerer;
    bar.panel->activate();
    QVERIFY(bar.panel->isVisible());
    QTRY_VERIFY(bar.searchEdit()->hasFocus());
    bar.searchEdit()->setText(QStringLiteral("foo"));
    bar.replaceEdit()->setText(QStringLiteral("bar"));
    // The label stays empty instead of saying that nothing was found, as nothing was searched. An
    // empty label and a red one are different answers.
    QVERIFY(bar.countLabel()->text().isEmpty());
    bar.regexCheck()->setChecked(true);
    // Calls the slots directly, one after the other, with both fields filled, so that an empty
    // search text cannot be the reason why nothing happens.
    bar.panel->findNext();
    bar.panel->findPrevious();
    bar.panel->replaceCurrent();
    bar.panel->replaceAll();
    bar.panel->replaceInSelection();
    QTest::mouseClick(bar.child<QPushButton>("closeButton"), Qt::LeftButton);

    QCOMPARE(bar.editor->toPlainText(), QStringLiteral("foo foo"));
    // The current line is the editor's own highlight. It survives even the close button, which
    // clears the whole list when the bar does have an editor.
    QCOMPARE(bar.highlights(), QStringLiteral("line"));
    QVERIFY(bar.countLabel()->text().isEmpty());
    QVERIFY(bar.panel->isHidden());
    QCOMPARE(answerer.answered, 0);
}

void TestSearchPanel::aDeletedEditorIsForgotten()
{
    Bar bar;
    // After the deletion this pointer is null, while the bar's plain pointer keeps the old
    // address. From there on the test uses the panel and its fields alone; selection() or
    // highlights() would read the deleted editor.
    QPointer<CodeEditor> editor = bar.editor;
    editor->setPlainText(QStringLiteral("foo"));
    bar.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));

    delete editor;
    ModalAnswerer answerer;
    bar.searchEdit()->setText(QStringLiteral("fo"));
    QVERIFY(bar.countLabel()->text().isEmpty());
    bar.panel->findNext();
    bar.panel->replaceAll();
    bar.panel->activate();
    // Leaving an editor normally clears its highlights. Here the one to leave no longer exists, so
    // the call must not reach for it.
    bar.panel->setEditor(nullptr);
    QCOMPARE(answerer.answered, 0);
}

void TestSearchPanel::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    // The label expected after replacing comes from a new count over the result, so it may differ
    // from the number of replacements. In the first row three letters are replaced and six matches
    // are found afterwards.
    QTest::addColumn<QString>("label");

    // clang-format off
    QTest::newRow("inserted text is not searched again") << "aaa" << "a" << "aa" << false << false << false << "aaaaaa" << 3 << "6 Treffer";
    QTest::newRow("ignores case")        << "Cat cat CAT" << "cat" << "dog" << false << false << false << "dog dog dog" << 3 << "Kein Treffer";
    QTest::newRow("with case")           << "Cat cat CAT" << "cat" << "dog" << true  << false << false << "Cat dog CAT" << 1 << "Kein Treffer";
    QTest::newRow("whole words only")    << "cat concat cats cat" << "cat" << "dog" << false << true << false << "dog concat cats dog" << 2 << "Kein Treffer";
    QTest::newRow("on every line")       << "foo\nbar foo\nfoo" << "foo" << "x" << false << false << false << "x\nbar x\nx" << 3 << "Kein Treffer";
    QTest::newRow("empty replacement deletes") << "a-b-c" << "-" << "" << false << false << false << "abc" << 2 << "Kein Treffer";
    QTest::newRow("no match reports 0")  << "abc" << "z" << "y" << false << false << false << "abc" << 0 << "Kein Treffer";
    QTest::newRow("invalid regex reports 0") << "a(b" << "(" << "y" << false << false << true << "a(b" << 0 << "Kein Treffer";
    // The replacement is inserted as it stands: "\1" stays two characters and no captured text is
    // filled in. Each "[\1]" then contains the digit 1, which "\w+" finds, hence two matches
    // afterwards.
    QTest::newRow("backslash reference is literal") << "foo bar" << "(\\w+)" << "[\\1]" << false << false << true << "[\\1] [\\1]" << 2 << "2 Treffer";
    QTest::newRow("dollar reference is literal") << "x y" << "(x)" << "$1" << false << false << true << "$1 y" << 1 << "Kein Treffer";
    QTest::newRow("regex whole words") << "cat cut cats" << "c.t" << "X" << false << true << true << "X X cats" << 2 << "Kein Treffer";
    QTest::newRow("line starts once each") << "a\nb\n\nc" << "^" << "// " << false << false << true << "// a\n// b\n// \n// c" << 4 << "4 Treffer";
    QTest::newRow("line ends once each") << "a\nb" << "$" << ";" << false << false << true << "a;\nb;" << 2 << "2 Treffer";
    QTest::newRow("empty document") << "" << "^" << "x" << false << false << true << "x" << 1 << "1 Treffer";
    // The four matches 0-0, 1-3, 3-3 and 4-4 each become a dash: one before a, two in place of the
    // run, one after b. The result has six characters and no x, so the pattern then matches empty
    // at all seven positions.
    QTest::newRow("empty and non-empty matches") << "axxb" << "x*" << "-" << false << false << true << "-a--b-" << 4 << "7 Treffer";
    // Replacing nothing with nothing leaves the text as it was, yet the three positions count as
    // replacements. The number shown is that of the matches, not of changed characters.
    QTest::newRow("zero-length, empty replacement") << "ab" << "x*" << "" << false << false << true << "ab" << 3 << "3 Treffer";
    // 10000 matches in one row of 30000 characters. The row is there for the amount of work on a
    // single line, where handling each replacement apart would lay the whole line out again each
    // time.
    QTest::newRow("one long line") << QStringLiteral("ab ").repeated(10000) << "a" << "xyz" << false << false << false << QStringLiteral("xyzb ").repeated(10000) << 10000 << "Kein Treffer";
    // clang-format on
}

void TestSearchPanel::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, result);
    QFETCH(int, count);
    QFETCH(QString, label);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.setOptions(caseSensitive, wholeWord, regex);
    bar.searchEdit()->setText(search);
    bar.replaceEdit()->setText(replacement);
    bar.placeCaret(text.size());

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>("replaceAllButton"), Qt::LeftButton);

    QCOMPARE(bar.editor->toPlainText(), result);
    // The recorder joins title and text of a box with a bar character. Comparing the whole list
    // also makes sure that there is exactly one box, even when the count is 0.
    QCOMPARE(
        answerer.messages,
        QStringList {QStringLiteral("Alle ersetzen|%1 Ersetzung(en) durchgeführt.").arg(count)});
    QCOMPARE(bar.countLabel()->text(), label);
    // Not even the current line is left after a bulk replacement, although the caret was placed
    // after the search and had brought it up.
    QVERIFY(bar.editor->extraSelections().isEmpty());

    // All replacements are one undo step.
    bar.editor->undo();
    QCOMPARE(bar.editor->toPlainText(), text);
    // Setting the text left no history, so one undo must return to the original and leave nothing
    // more to undo. A replacement split into several steps would fail here or in the line before.
    QVERIFY(!bar.editor->document()->isUndoAvailable());
}

void TestSearchPanel::replaceInSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");

    // clang-format off
    QTest::newRow("only inside the selection") << "a a a a" << 2 << 5 << "a" << "b" << false << "a b b a" << 2;
    QTest::newRow("backward selection")        << "a a a a" << 5 << 2 << "a" << "b" << false << "a b b a" << 2;
    // The selection ends at 7, exactly where the second foo ends, and that match counts. With the
    // end at 6, as in the next row, the match 4-7 reaches beyond it and is left alone.
    QTest::newRow("a match up to the end counts") << "foo foo foo" << 0 << 7 << "foo" << "x" << false << "x x foo" << 2;
    QTest::newRow("a match crossing the end stops") << "foo foo foo" << 0 << 6 << "foo" << "x" << false << "x foo foo" << 1;
    // The selection 0-8 covers three matches. After two replacements, each two characters longer,
    // the third stands at 10-12. An end fixed at 8 would cut it off, so the end has to move along
    // to 12.
    QTest::newRow("longer replacement, end moves along") << "ab ab ab ab" << 0 << 8 << "ab" << "abcd" << false << "abcd abcd abcd ab" << 3;
    // The opposite case: after two replacements the last abcd has moved up to 4-8. With an end
    // fixed at 9 it would seem to lie inside the selection and be replaced although the user did
    // not select it.
    QTest::newRow("shorter replacement, end moves along") << "abcd abcd abcd" << 0 << 9 << "abcd" << "x" << false << "x x abcd" << 2;
    QTest::newRow("a match begun before the start is left") << "foobar foo" << 2 << 10 << "foo" << "x" << false << "foobar x" << 1;
    QTest::newRow("no match reports 0") << "abc" << 0 << 3 << "z" << "y" << false << "abc" << 0;
    QTest::newRow("invalid regex reports 0") << "a(b" << 0 << 3 << "(" << "y" << true << "a(b" << 0;
    QTest::newRow("capture reference is literal") << "one two" << 4 << 7 << "(t)" << "\\1" << true << "one \\1wo" << 1;
    // The selection 2-6 ends where the line with d begins. That line start touches the end of the
    // selection, but no character of the line is selected, so it is not taken and two lines are
    // changed.
    QTest::newRow("line starts of the selected lines") << "a\nb\nc\nd" << 2 << 6 << "^" << "// " << true << "a\n// b\n// c\nd" << 2;
    QTest::newRow("line starts up to mid-line") << "a\nb\nc\nd" << 2 << 5 << "^" << "// " << true << "a\n// b\n// c\nd" << 2;
    QTest::newRow("line start inside the first line is not taken") << "ab\ncd" << 1 << 5 << "^" << "#" << true << "ab\n#cd" << 1;
    // An empty match at the end of the selection does count when it closes a selected line. The
    // end of "ab" at 2 is taken, unlike the line start at the end of the selection in the row with
    // four lines.
    QTest::newRow("line end at the selection end") << "ab\ncd" << 0 << 2 << "$" << ";" << true << "ab;\ncd" << 1;
    // The selection 1-3 has empty matches at 1, 2 and 3, both ends included, so three dashes are
    // inserted.
    QTest::newRow("empty matches inside a word") << "abcd" << 1 << 3 << "x*" << "-" << true << "a-b-c-d" << 3;
    // clang-format on
}

void TestSearchPanel::replaceInSelection()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(QString, result);
    QFETCH(int, count);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.setOptions(false, false, regex);
    bar.searchEdit()->setText(search);
    bar.replaceEdit()->setText(replacement);
    bar.select(anchor, position);

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>("replaceInSelectionButton"), Qt::LeftButton);

    QCOMPARE(bar.editor->toPlainText(), result);
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("In Auswahl ersetzen|%1 Ersetzung(en) in der Auswahl "
                                         "durchgeführt.")
                              .arg(count)});
    QVERIFY(bar.editor->extraSelections().isEmpty());
    // The selection must survive the replacement, so that the command can be repeated on the same
    // part. Where exactly its ends go is the subject of bulkReplaceOnlyShiftsTheEditorSelection().
    QVERIFY(bar.editor->textCursor().hasSelection());

    bar.editor->undo();
    QCOMPARE(bar.editor->toPlainText(), text);
    QVERIFY(!bar.editor->document()->isUndoAvailable());
}

void TestSearchPanel::replaceInSelectionWithoutSelection()
{
    Bar bar;
    bar.editor->setPlainText(QStringLiteral("foo foo"));
    // Placed before the search, so the matches are still highlighted when the command is refused.
    // The checks below then show that a refusal changes neither text, highlights nor caret.
    bar.placeCaret(1);
    bar.searchEdit()->setText(QStringLiteral("foo"));
    bar.replaceEdit()->setText(QStringLiteral("bar"));

    ModalAnswerer answerer;
    bar.panel->replaceInSelection();
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("In Auswahl ersetzen|Es ist kein Text ausgewählt.")});
    QCOMPARE(bar.editor->toPlainText(), QStringLiteral("foo foo"));
    QCOMPARE(bar.highlights(), QStringLiteral("0-3 4-7"));
    QCOMPARE(bar.selection(), QStringLiteral("|1"));
}

void TestSearchPanel::bulkReplaceOnlyShiftsTheEditorSelection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("selected");
    // Whether the caret is placed before the search, so that the matches are highlighted
    // when the button is clicked.
    QTest::addColumn<bool>("highlighted");

    // The search text is "foo" throughout. An end of the editor's selection inside a
    // replaced match or at its start ends up behind the inserted text, so a selection that
    // starts at a match no longer covers its replacement.
    // clang-format off
    QTest::newRow("caret behind everything") << "replaceAllButton" << "foo bar foo baz" << "xy" << 15 << 15 << "xy bar xy baz" << "|13" << false;
    // One match lies before the caret at 5 and becomes one character shorter, so the caret moves
    // to 4. The match behind the caret has no effect on it.
    QTest::newRow("caret between matches") << "replaceAllButton" << "foo bar foo baz" << "xy" << 5 << 5 << "xy bar xy baz" << "|4" << false;
    QTest::newRow("caret inside a match") << "replaceAllButton" << "foo bar foo baz" << "xy" << 1 << 1 << "xy bar xy baz" << "|2" << false;
    // The caret stands at 8, at the start of the second match. After the replacement that match is
    // at 7-9, and the caret goes behind it, to 9, not to its start.
    QTest::newRow("caret at a match start") << "replaceAllButton" << "foo bar foo baz" << "xy" << 8 << 8 << "xy bar xy baz" << "|9" << false;
    QTest::newRow("caret at a match end") << "replaceAllButton" << "foo bar foo baz" << "xy" << 3 << 3 << "xy bar xy baz" << "|2" << false;
    QTest::newRow("caret before everything") << "replaceAllButton" << "a foo" << "longer" << 0 << 0 << "a longer" << "|0" << false;
    QTest::newRow("selection between matches") << "replaceAllButton" << "foo bar foo baz" << "xy" << 4 << 7 << "xy bar xy baz" << "3-6" << false;
    // Both matches are deleted and " bar " with its five characters remains. The start stays at 0,
    // because moving it behind an inserted text of length zero changes nothing.
    QTest::newRow("backward selection over all") << "replaceAllButton" << "foo bar foo" << "" << 11 << 0 << " bar " << "0-5" << false;
    QTest::newRow("selection ending in a match") << "replaceAllButton" << "ab foo cd" << "Z" << 0 << 5 << "ab Z cd" << "0-4" << false;
    // The selected d at 10-11 has two matches before it, each growing by two characters, which
    // gives 14-15.
    QTest::newRow("longer replacement pushes on") << "replaceAllButton" << "foo\nfoo\nend" << "12345" << 10 << 11 << "12345\n12345\nend" << "14-15" << false;
    QTest::newRow("in selection, bounds shift along") << "replaceInSelectionButton" << "foo foo foo" << "x" << 4 << 11 << "foo x x" << "5-7" << false;
    // The start at 2 is at a match start and goes behind the inserted word, 2 + 6 = 8. The end at
    // 9 moves by three for each of the two matches, to 15. The direction of the selection makes no
    // difference to these ends.
    QTest::newRow("in selection, backward") << "replaceInSelectionButton" << "a foo foo" << "longer" << 9 << 2 << "a longer longer" << "8-15" << false;
    QTest::newRow("caret between highlighted matches") << "replaceAllButton" << "foo bar foo baz" << "xy" << 5 << 5 << "xy bar xy baz" << "|4" << true;
    QTest::newRow("long line, caret behind its highlighted matches") << "replaceAllButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 40000 << 40000 << QStringLiteral("xy bar ").repeated(5000) << "|35000" << true;
    // The text repeats a piece of eight characters that shrinks to seven. Before 20005 lie 2501
    // matches, the last at 20000-20003, so the caret ends at 20005 - 2501 = 17504.
    QTest::newRow("long line, caret between its highlighted matches") << "replaceAllButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 20005 << 20005 << QStringLiteral("xy bar ").repeated(5000) << "|17504" << true;
    QTest::newRow("long line, caret inside a match") << "replaceAllButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 20001 << 20001 << QStringLiteral("xy bar ").repeated(5000) << "|17502" << false;
    QTest::newRow("long line, caret at a match start") << "replaceAllButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 20000 << 20000 << QStringLiteral("xy bar ").repeated(5000) << "|17502" << true;
    // Before 804 lie 101 matches and before 32004 there are 4001, so the ends become 703 and
    // 28003. Each end is shifted by the matches before it, not by the total of 5000.
    QTest::newRow("long line, selection over thousands of matches") << "replaceAllButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 32004 << 804 << QStringLiteral("xy bar ").repeated(5000) << "703-28003" << true;
    // The start at 8 is at a match start and goes behind the new text, to 10. The end at 24 loses
    // one character for each of the two replacements. The match that begins at 24 is outside the
    // selection and stays.
    QTest::newRow("long line, in selection, highlighted") << "replaceInSelectionButton" << QStringLiteral("foo bar ").repeated(5000) << "xy" << 8 << 24 << QStringLiteral("foo bar xy bar xy bar ") + QStringLiteral("foo bar ").repeated(4997) << "10-22" << true;
    // clang-format on
}

void TestSearchPanel::bulkReplaceOnlyShiftsTheEditorSelection()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, result);
    QFETCH(QString, selected);
    QFETCH(bool, highlighted);

    Bar bar;
    bar.editor->setPlainText(text);
    // Selecting after the search would turn the highlights into the current line. So the rows that
    // want matches highlighted at the click select first, and the others select afterwards.
    if (highlighted)
        bar.select(anchor, position);
    bar.searchEdit()->setText(QStringLiteral("foo"));
    bar.replaceEdit()->setText(replacement);
    // Match entries contain a dash and the entry for the current line does not, so this proves
    // that matches really are highlighted when the replacement starts.
    if (highlighted)
        QVERIFY(bar.highlights().contains(QLatin1Char('-')));
    else
        bar.select(anchor, position);

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

    QCOMPARE(answerer.answered, 1);
    QCOMPARE(bar.editor->toPlainText(), result);
    QCOMPARE(bar.selection(), selected);
    QVERIFY(bar.editor->extraSelections().isEmpty());

    // All replacements are one undo step.
    bar.editor->undo();
    QCOMPARE(bar.editor->toPlainText(), text);
    QVERIFY(!bar.editor->document()->isUndoAvailable());
}

void TestSearchPanel::bulkReplaceNeedsASearchText_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Alle ersetzen") << "replaceAllButton";
    QTest::newRow("In Auswahl ersetzen") << "replaceInSelectionButton";
}

void TestSearchPanel::bulkReplaceNeedsASearchText()
{
    QFETCH(QString, button);

    Bar bar;
    bar.editor->setPlainText(QStringLiteral("foo foo"));
    bar.replaceEdit()->setText(QStringLiteral("bar"));
    // A selection is made so that the second button cannot stop for lack of one. With it and an
    // empty search field both buttons must do nothing at all, not even show a box.
    bar.select(0, 7);

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(bar.editor->toPlainText(), QStringLiteral("foo foo"));
    QCOMPARE(bar.selection(), QStringLiteral("0-7"));
    QCOMPARE(answerer.answered, 0);
}

void TestSearchPanel::replaceCurrent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QString>("label");

    // clang-format off
    QTest::newRow("match replaced, next one selected") << "foo foo foo" << 0 << 3 << "foo" << "bar" << "bar foo foo" << "4-7" << "4-7 8-11" << "2 Treffer";
    // The replacement is the last match, so the search continues from the start and selects 0-3.
    // The highlights and the label already describe the text after the replacement.
    QTest::newRow("last match replaced, wraps to the first") << "foo x foo" << 6 << 9 << "foo" << "bar" << "foo x bar" << "0-3" << "0-3" << "1 Treffer";
    // The selected text is not compared with the search text: hello is replaced although the
    // search is for world. What follows is a normal step to the next match, 4-9 in the new text.
    QTest::newRow("any selection is replaced") << "hello world" << 0 << 5 << "world" << "bye" << "bye world" << "4-9" << "4-9" << "1 Treffer";
    QTest::newRow("replacing the only match") << "a foo b" << 2 << 5 << "foo" << "x" << "a x b" << "|0" << "" << "Kein Treffer";
    // Without a selection the button acts like the one for the next match. Nothing is replaced, so
    // there is no new count or highlighting, and the caret move leaves just the current line.
    QTest::newRow("no selection only finds") << "a foo" << 0 << 0 << "foo" << "bar" << "a foo" << "2-5" << "line" << "";
    // The replacement works without a search text, but there is nothing to go to next. The caret
    // stays behind the inserted x, and the highlights and the label remain empty.
    QTest::newRow("empty search text still replaces") << "abc" << 0 << 1 << "" << "x" << "xbc" << "|1" << "" << "";
    // clang-format on
}

void TestSearchPanel::replaceCurrent()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QFETCH(QString, selected);
    QFETCH(QString, highlighted);
    QFETCH(QString, label);

    Bar bar;
    bar.editor->setPlainText(text);
    bar.searchEdit()->setText(search);
    bar.replaceEdit()->setText(replacement);
    // The search above has already filled the label and the highlights. Emptying both here means
    // that whatever is found after the click was put there by the click.
    bar.countLabel()->clear();
    bar.editor->setExtraSelections({});
    bar.select(anchor, position);

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>("replaceButton"), Qt::LeftButton);

    QCOMPARE(bar.editor->toPlainText(), result);
    QCOMPARE(bar.selection(), selected);
    QCOMPARE(bar.highlights(), highlighted);
    QCOMPARE(bar.countLabel()->text(), label);
    QCOMPARE(answerer.answered, 0);

    // When nothing was replaced there is no step to undo. Otherwise a single undo must bring the
    // text back, so the deletion of the selection and the insertion belong together.
    if (result != text) {
        bar.editor->undo();
        QCOMPARE(bar.editor->toPlainText(), text);
        QVERIFY(!bar.editor->document()->isUndoAvailable());
    }
}

void TestSearchPanel::replacingLeavesAReadOnlyDocumentAlone_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("a file of valid UTF-8 is replaced in") << false;
    QTest::newRow("a read-only file is left alone") << true;
}

void TestSearchPanel::replacingLeavesAReadOnlyDocumentAlone()
{
    QFETCH(bool, readOnly);

    // A byte that is not UTF-8 opens the file read-only.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The byte ff does not occur in valid UTF-8, so it decides between the two cases. Both files
    // hold foo at 0-3 and 4-7, so the same selections fit either.
    file.write(readOnly ? "foo foo \xff" : "foo foo !");
    file.close();

    Bar bar;
    {
        // Loading may bring up a box of its own. This recorder answers it and ends with the block,
        // so the later one contains nothing but the boxes of the replace commands.
        ModalAnswerer warning;
        QVERIFY(bar.editor->loadFile(path));
    }
    QCOMPARE(bar.editor->isReadOnly(), readOnly);
    // Taken from the editor and not from the bytes above, because the invalid byte has no exact
    // counterpart in the decoded text.
    const QString original = bar.editor->toPlainText();
    bar.searchEdit()->setText(QStringLiteral("foo"));
    bar.replaceEdit()->setText(QStringLiteral("bar"));

    ModalAnswerer answerer;
    bar.select(0, 3);
    QTest::mouseClick(bar.child<QPushButton>("replaceButton"), Qt::LeftButton);
    // In the writable file the first button has already replaced one foo, so this selection holds
    // "bar foo" and the second button replaces the other. The last button then finds nothing.
    bar.select(0, 7);
    QTest::mouseClick(bar.child<QPushButton>("replaceInSelectionButton"), Qt::LeftButton);
    QTest::mouseClick(bar.child<QPushButton>("replaceAllButton"), Qt::LeftButton);

    if (readOnly) {
        QCOMPARE(bar.editor->toPlainText(), original);
        QVERIFY(!bar.editor->document()->isModified());
        QVERIFY(!bar.editor->document()->isUndoAvailable());
        QCOMPARE(answerer.messages, QStringList());
    } else {
        QCOMPARE(bar.editor->toPlainText(), QStringLiteral("bar bar !"));
        // One box from each of the two bulk commands, the second of them reporting 0. The button
        // for a single replacement shows none.
        QCOMPARE(answerer.messages.size(), 2);
    }
}

void TestSearchPanel::replacementsStayWithinTheLimit_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("countMessage");
    QTest::addColumn<int>("extra"); // characters beyond the longest line that fits

    // Pairs each button with the box expected when the replacement is made. An empty text means
    // that the button reports nothing on success.
    const std::pair<const char *, const char *> buttons[] = {
        {"replaceButton", ""},
        {"replaceAllButton", "Alle ersetzen|1 Ersetzung(en) durchgeführt."},
        {"replaceInSelectionButton",
         "In Auswahl ersetzen|1 Ersetzung(en) in der Auswahl durchgeführt."},
    };
    for (const auto &[button, message] : buttons) {
        // The two rows per button lie one character apart, so they pin the limit exactly: the
        // first has to be accepted and the second refused.
        QTest::addRow("%s, longest line that fits", button)
            << QString::fromLatin1(button) << QString::fromUtf8(message) << 0;
        QTest::addRow("%s, one character more", button)
            << QString::fromLatin1(button) << QString::fromUtf8(message) << 1;
    }
}

// A replacement that would leave a line wider than the editor's layout can address is
// not made, and the editor says why; no count of replacements is shown for it. A large
// font brings the limit down to lines that are quick to lay out.
void TestSearchPanel::replacementsStayWithinTheLimit()
{
    QFETCH(QString, button);
    QFETCH(QString, countMessage);
    QFETCH(int, extra);
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
                     QStringLiteral("Quelltor"));
    // The font is stored before the bar exists and removed right after it is built, so this editor
    // starts with the large font and the setting does not carry over into later tests.
    stored.setValue(QStringLiteral("editor/font"), QStringLiteral("DejaVu Sans Mono,144"));
    Bar bar;
    stored.remove(QStringLiteral("editor/font"));
    bar.showActive();
    const qreal advance = QFontMetricsF(bar.editor->font()).horizontalAdvance(QLatin1Char('x'));
    // Makes sure that the large font is in use. With a normal one the longest line would be many
    // times longer and the test slow.
    QVERIFY(advance > 50);
    // The limit in characters is the usable part of the addressable pixels divided by the width of
    // one character, rounded down. The value is the length of the line after the replacement, so
    // an extra of 1 is the first length that does not fit.
    const int result
        = int(LineWidthLimit::addressablePixels * LineWidthLimit::usableShare / advance) + extra;
    // "y" becomes "yx", one character longer.
    const QString original = repeated(QLatin1Char('x'), result - 2) + QLatin1Char('y');
    // The text is one character shorter than the result, so even in the refused case it fits when
    // it is set. The replacement alone is what crosses the limit.
    bar.editor->setPlainText(original);
    bar.searchEdit()->setText(QStringLiteral("y"));
    bar.replaceEdit()->setText(QStringLiteral("yx"));
    // The command for a selection gets the whole line. The others get the y at the end, which
    // matters for the single replacement, since that replaces whatever is selected.
    if (button == QLatin1String("replaceInSelectionButton"))
        bar.select(0, int(original.size()));
    else
        bar.select(int(original.size()) - 1, int(original.size()));

    ModalAnswerer answerer;
    QTest::mouseClick(bar.child<QPushButton>(qPrintable(button)), Qt::LeftButton);

    if (extra == 0) {
        QCOMPARE(bar.editor->toPlainText().size(), result);
        QCOMPARE(answerer.messages,
                 countMessage.isEmpty() ? QStringList() : QStringList(countMessage));
        return;
    }
    QCOMPARE(bar.editor->toPlainText(), original);
    // The editor's explanation is the one box shown. A second entry, the count of a replacement
    // that did not take place, would fail the comparison.
    QCOMPARE(answerer.messages,
             QStringList(QStringLiteral("Bearbeiten|Die Änderung hätte eine Zeile von %1 Zeichen "
                                        "ergeben, zu lang, als dass Klicks und Eingaben in ihr an "
                                        "der richtigen Stelle landen könnten, und wurde nicht "
                                        "ausgeführt.")
                             .arg(result)));
    // A refused change must leave no trace: the document stays unmodified, the label still counts
    // the y, and redo has nothing to bring back. Making the change and undoing it would leave it
    // open to redo.
    QVERIFY(!bar.editor->document()->isModified());
    QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 Treffer"));
    bar.editor->redo();
    QCOMPARE(bar.editor->toPlainText(), original);
}

// The class is declared in a source file and uses Q_OBJECT, so the output of moc has to be
// included behind it, as the next line does. Without it the meta-object that the test run relies
// on would be missing.
QUELLTOR_TEST_MAIN(TestSearchPanel)
#include "tst_searchpanel.moc"
