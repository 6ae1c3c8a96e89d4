#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/linewidthlimit.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

// Lines wider than the text layout can address: where clicks and typed text would
// land somewhere else than the caret shows, the file opens read-only and says why.
class TestLineWidthLimit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void limitFollowsTheWidestCharacter_data();
    void limitFollowsTheWidestCharacter();
    void firstTooLongLine();
    void replacingMeasuresTheNewLine_data();
    void replacingMeasuresTheNewLine();
    void editsLandWhereClicked_data();
    void editsLandWhereClicked();
    void editsStayWithinTheLimit_data();
    void editsStayWithinTheLimit();
    void typingKeepsItsUndoSteps();
};

namespace {

constexpr qreal usablePixels = LineWidthLimit::addressablePixels * LineWidthLimit::usableShare;

// The longest line of `filler` with `wide` somewhere in it that still fits.
qsizetype longestFitting(const QFont &font, qreal tabStop, QChar filler, const QString &wide)
{
    const QFontMetricsF metrics(font);
    qreal widest = metrics.horizontalAdvance(filler);
    if (wide == QLatin1String("\t"))
        widest = qMax(widest, tabStop);
    else if (!wide.isEmpty())
        widest = qMax(widest, metrics.horizontalAdvance(wide));
    return qsizetype(std::floor(usablePixels / widest));
}

QString lineOf(qsizetype length, QChar filler, const QString &wide)
{
    QString line(length - wide.size(), filler);
    line.insert(line.size() / 2, wide);
    return line;
}

void clickAt(QWidget *viewport, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

} // namespace

void TestLineWidthLimit::cleanup()
{
    clearStoredSettings();
}

void TestLineWidthLimit::limitFollowsTheWidestCharacter_data()
{
    QTest::addColumn<QString>("wide");
    QTest::newRow("only narrow characters") << QString();
    QTest::newRow("one wide character") << QStringLiteral("中");
    QTest::newRow("one tab") << QStringLiteral("\t");
    QTest::newRow("one character beyond 16 bits") << QStringLiteral("😀");
}

// Both sides of the limit: the longest line that fits, and one character more.
void TestLineWidthLimit::limitFollowsTheWidestCharacter()
{
    QFETCH(QString, wide);
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    const qreal tabStop = 4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    const LineWidthLimit limit(font, tabStop);
    const qsizetype longest = longestFitting(font, tabStop, QLatin1Char('x'), wide);
    QVERIFY(longest > 1000);
    QVERIFY(limit.fits(lineOf(longest, QLatin1Char('x'), wide)));
    QVERIFY(!limit.fits(lineOf(longest + 1, QLatin1Char('x'), wide)));
    // Three quarters of what the layout addresses, so a line of the whole width is out.
    const qsizetype layoutEnd
        = qsizetype(LineWidthLimit::addressablePixels
                    / QFontMetricsF(font).horizontalAdvance(QLatin1Char('x')));
    QVERIFY(longest < layoutEnd * 0.8);
}

void TestLineWidthLimit::firstTooLongLine()
{
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    const LineWidthLimit limit(font, 0);
    const qsizetype longest = longestFitting(font, 0, QLatin1Char('x'), QString());
    const QString fitting(longest, QLatin1Char('x'));
    const QString tooLong(longest + 1, QLatin1Char('x'));
    QCOMPARE(limit.firstTooLong(QString()), qsizetype(-1));
    QCOMPARE(limit.firstTooLong(QStringLiteral("a\nb\n")), qsizetype(-1));
    QCOMPARE(limit.firstTooLong(fitting + QLatin1Char('\n') + fitting), qsizetype(-1));
    QCOMPARE(limit.firstTooLong(QStringLiteral("a\n") + tooLong + QStringLiteral("\nb")),
             longest + 1);
    QCOMPARE(limit.firstTooLong(QStringLiteral("a\n") + tooLong), longest + 1);
    // A lone CR and U+2029 end lines as well, where the document breaks them.
    QCOMPARE(limit.firstTooLong(fitting + QLatin1Char('\r') + fitting), qsizetype(-1));
    QCOMPARE(limit.firstTooLong(fitting + QChar::ParagraphSeparator + fitting), qsizetype(-1));
    QCOMPARE(limit.firstTooLong(fitting + QLatin1Char('x') + QChar::ParagraphSeparator + fitting),
             longest + 1);
}

void TestLineWidthLimit::replacingMeasuresTheNewLine_data()
{
    QTest::addColumn<int>("lineLength"); // of x, relative to the longest line that fits
    QTest::addColumn<QString>("lineEnd"); // after the x
    QTest::addColumn<int>("from"); // from the line's end
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("typed up to the limit") << -1 << QString() << 0 << 0 << "x" << true;
    QTest::newRow("typed past the limit") << -1 << QString() << 0 << 0 << "xx" << false;
    QTest::newRow("a wide character typed in") << -1 << QString() << 5 << 1 << "中" << false;
    QTest::newRow("the wide character taken out") << -1 << "中" << 1 << 1 << "" << true;
    QTest::newRow("the wide character kept") << -2 << "中" << 5 << 1 << "" << false;
    QTest::newRow("a selection replaced") << 0 << QString() << 10 << 5 << "xxxxx" << true;
}

// What an edit leaves is measured as the whole new line would be.
void TestLineWidthLimit::replacingMeasuresTheNewLine()
{
    QFETCH(int, lineLength);
    QFETCH(QString, lineEnd);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    const LineWidthLimit limit(font, 0);
    const qsizetype longest = longestFitting(font, 0, QLatin1Char('x'), QString());
    const QString line = QString(longest + lineLength, QLatin1Char('x')) + lineEnd;
    const qsizetype at = line.size() - from;
    QString result = line;
    result.replace(at, length, text);
    QCOMPARE(limit.fits(result), fits);
    QCOMPARE(limit.fitsReplacing(line, at, length, text), fits);
}

void TestLineWidthLimit::editsLandWhereClicked_data()
{
    QTest::addColumn<qreal>("share"); // of the pixels the layout addresses
    QTest::addColumn<int>("extra"); // characters beyond that share
    QTest::addColumn<bool>("editable");
    // The three characters typed in it make it the longest line that fits.
    QTest::newRow("longest line that fits") << LineWidthLimit::usableShare << -3 << true;
    QTest::newRow("one character more") << LineWidthLimit::usableShare << 1 << false;
    QTest::newRow("beyond the layout's end") << 1.0 << 100 << false;
}

// A large font brings the limit down to lines that are quick to lay out.
void TestLineWidthLimit::editsLandWhereClicked()
{
    QFETCH(qreal, share);
    QFETCH(int, extra);
    QFETCH(bool, editable);
    store(QStringLiteral("editor/font"), QStringLiteral("DejaVu Sans Mono,144"));
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(800, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const qreal advance = QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char('x'));
    QVERIFY(advance > 50);
    const qsizetype length
        = qsizetype(std::floor(LineWidthLimit::addressablePixels * share / advance)) + extra;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("min<b>.css"));
    QVERIFY(writeBytes(path, QByteArray(length, 'x')));
    ModalAnswerer answerer;
    QVERIFY(editor.loadFile(path));
    QCOMPARE(editor.isReadOnly(), !editable);
    if (editable) {
        QCOMPARE(answerer.answered, 0);
    } else {
        QCOMPARE(answerer.messages,
                 QStringList(QStringLiteral("Datei öffnen|Die Datei hat eine Zeile von %1 "
                                            "Zeichen, zu lang, als dass Klicks und Eingaben in "
                                            "ihr an der richtigen Stelle landen könnten, und "
                                            "wurde schreibgeschützt geöffnet:\n%2")
                                 .arg(QString::number(length), path)));
    }

    // Near the end of the line, a click puts the caret under the pointer and the
    // typed text goes there; where the layout cannot tell where the pointer is, the
    // typed text goes nowhere.
    QScrollBar *horizontal = editor.horizontalScrollBar();
    horizontal->setValue(horizontal->maximum() - editor.viewport()->width());
    const QPoint at(editor.viewport()->width() / 2, editor.cursorRect().center().y());
    clickAt(editor.viewport(), at);
    QTest::keyClicks(&editor, QStringLiteral("QQQ"));
    const QString text = editor.document()->firstBlock().text();
    if (!editable) {
        QCOMPARE(text, QString(length, QLatin1Char('x')));
        return;
    }
    const qreal contentX = at.x() + horizontal->value() - editor.document()->documentMargin();
    const int column = int(std::lround(contentX / advance));
    QVERIFY(column > length / 2);
    QCOMPARE(text.size(), length + 3);
    QVERIFY2(qAbs(text.indexOf(QStringLiteral("QQQ")) - column) <= 1,
             qPrintable(QStringLiteral("typed at %1, clicked at %2")
                            .arg(text.indexOf(QStringLiteral("QQQ")))
                            .arg(column)));
}

namespace {

enum class Road {
    Typing,
    TypingOverSelection,
    Paste,
    Drop,
    JoiningDelete,
    JoiningBackspace,
    MenuCut,
    IndentedReturn,
    TabIndent
};

} // namespace

Q_DECLARE_METATYPE(Road)

void TestLineWidthLimit::editsStayWithinTheLimit_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("extra"); // characters beyond the longest line that fits

    const std::pair<const char *, Road> roads[] = {
        {"typing", Road::Typing},
        {"typing over a selection of lines", Road::TypingOverSelection},
        {"paste", Road::Paste},
        {"drop", Road::Drop},
        {"Delete joining two lines", Road::JoiningDelete},
        {"Backspace joining two lines", Road::JoiningBackspace},
        {"cut of a line break from the menu", Road::MenuCut},
        {"Return copying the indentation", Road::IndentedReturn},
        {"Tab indenting", Road::TabIndent},
    };
    for (const auto &[name, road] : roads) {
        QTest::addRow("%s, longest line that fits", name) << road << 0;
        QTest::addRow("%s, one character more", name) << road << 1;
    }
}

// An edit that would leave a line wider than the layout can address is not made, and
// says why; one that leaves the longest line that fits is. A large font brings the
// limit down to lines that are quick to lay out.
void TestLineWidthLimit::editsStayWithinTheLimit()
{
    QFETCH(Road, road);
    QFETCH(int, extra);
    store(QStringLiteral("editor/font"), QStringLiteral("DejaVu Sans Mono,144"));
    store(QStringLiteral("editor/useSpacesForTabs"), true);
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(800, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const qsizetype longest
        = longestFitting(editor.font(), editor.tabStopDistance(), QLatin1Char('x'), QString());
    const qsizetype result = longest + extra;
    const QString x(QLatin1Char('x'));

    // The text before the edit, and where the caret stands for it.
    QString original;
    int caret = 0;
    int anchor = -1;
    switch (road) {
    case Road::Typing:
        original = x.repeated(result - 1);
        caret = int(original.size());
        break;
    case Road::TypingOverSelection:
        // From the middle of the first line to the start of the third: what is left of
        // both becomes one line with the typed character.
        original = x.repeated(result / 2 + 5) + QStringLiteral("\nab\n")
            + x.repeated(result - result / 2 - 1);
        anchor = int(result / 2);
        caret = int(original.size() - (result - result / 2 - 1));
        break;
    case Road::TabIndent:
        // Tab at the start of the line inserts one level of four spaces.
        store(QStringLiteral("editor/tabSize"), 4);
        original = x.repeated(result - 4);
        break;
    case Road::Paste:
    case Road::Drop:
        original = x.repeated(result - 3);
        break;
    case Road::JoiningDelete:
    case Road::MenuCut:
        original = x.repeated(result / 2) + QLatin1Char('\n') + x.repeated(result - result / 2);
        caret = int(result / 2);
        break;
    case Road::JoiningBackspace:
        original = x.repeated(result / 2) + QLatin1Char('\n') + x.repeated(result - result / 2);
        caret = int(result / 2) + 1;
        break;
    case Road::IndentedReturn:
        // Return inside the indentation gives the new line the whole indentation and
        // the rest of it too.
        original = QString(11, QLatin1Char(' ')) + x.repeated(result - 21);
        caret = 1;
        break;
    }
    editor.setPlainText(original);
    QTextCursor cursor = editor.textCursor();
    if (anchor >= 0)
        cursor.setPosition(anchor);
    cursor.setPosition(caret, anchor >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    editor.setTextCursor(cursor);
    QCOMPARE(editor.document()->availableUndoSteps(), 0);

    const QString clipboardBefore = QStringLiteral("clipboard text");
    QApplication::clipboard()->setText(road == Road::Paste ? QStringLiteral("xxx")
                                                           : clipboardBefore);
    ModalAnswerer answerer;
    switch (road) {
    case Road::Typing:
    case Road::TypingOverSelection:
        QTest::keyClick(&editor, Qt::Key_X);
        break;
    case Road::TabIndent:
        QTest::keyClick(&editor, Qt::Key_Tab);
        break;
    case Road::JoiningBackspace:
        QTest::keyClick(&editor, Qt::Key_Backspace);
        break;
    case Road::Paste:
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
        break;
    case Road::Drop: {
        QMimeData data;
        data.setText(QStringLiteral("xxx"));
        const QPointF at(editor.cursorRect(editor.textCursor()).center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        break;
    }
    case Road::JoiningDelete:
        QTest::keyClick(&editor, Qt::Key_Delete);
        break;
    case Road::MenuCut:
        cursor.setPosition(caret + 1, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        editor.cut();
        break;
    case Road::IndentedReturn:
        QTest::keyClick(&editor, Qt::Key_Return);
        break;
    }

    QTextBlock widest = editor.document()->firstBlock();
    for (QTextBlock block = widest; block.isValid(); block = block.next()) {
        if (block.length() > widest.length())
            widest = block;
    }
    if (extra == 0) {
        QCOMPARE(answerer.answered, 0);
        QCOMPARE(widest.length() - 1, result);
        QVERIFY(editor.toPlainText() != original);
        editor.undo();
        QCOMPARE(editor.toPlainText(), original);
        return;
    }
    // A cut from the menu is Qt's own road: it is taken back once it has ended.
    QTRY_COMPARE(editor.toPlainText(), original);
    QTRY_COMPARE(answerer.messages,
                 QStringList(QStringLiteral("Bearbeiten|Die Änderung hätte eine Zeile von %1 "
                                            "Zeichen ergeben, zu lang, als dass Klicks und "
                                            "Eingaben in ihr an der richtigen Stelle landen "
                                            "könnten, und wurde nicht ausgeführt.")
                                 .arg(result)));
    QVERIFY(!editor.document()->isModified());
    QVERIFY(!editor.isReadOnly());
    // What was refused cannot come back by a redo, and there is nothing before it to undo.
    editor.redo();
    editor.undo();
    QCOMPARE(editor.toPlainText(), original);
    if (road == Road::Paste)
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("xxx"));
    else if (road != Road::MenuCut)
        QCOMPARE(QApplication::clipboard()->text(), clipboardBefore);
}

// Typing in ordinary lines is taken back by one undo, as always: only edits near long
// lines are steps of their own.
void TestLineWidthLimit::typingKeepsItsUndoSteps()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.show();
    editor.setPlainText(QStringLiteral("start\n"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("abc"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("start\nabc"));
    editor.undo();
    QCOMPARE(editor.toPlainText(), QStringLiteral("start\n"));
}

QUELLTOR_TEST_MAIN(TestLineWidthLimit)
#include "tst_linewidthlimit.moc"
