/*
 * Renders a CodeEditor and its gutter into images and checks pixels, repaint regions and layout
 * state. Positions are taken from the editor's own cursorRect() and font metrics, so the tests
 * follow whatever font is in use. For long lines a bare QPlainTextEdit is put on the same document
 * and both viewports are compared pixel by pixel, while a counting paint device measures how much
 * text one paint hands over. Tests that need a certain font or tab size store it before they make
 * the Settings, and cleanup() clears the store after each test.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/linenumberarea.h"
#include "editor/linewidthlimit.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <optional>

// What the code editor draws besides the text: the line-number gutter, the tint
// of the current line and the indentation guides.
class TestCodeEditorPainting : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void gutterWidth_data();
    void gutterWidth();
    void gutterFollowsBlockCount();
    void gutterPaintsNumbersInTheirColours();
    void gutterRowRepaintsMatchFullPaint();
    void gutterRepaintsTheLinesThatChange();
    void currentLineIsTinted();
    void readOnlyEditorHasNoCurrentLine();
    void cursorMoveReplacesOtherSelections();
    void gutterHasItsWidthAfterLoading();
    void loadedTextIsLaidOutOnceWithItsColours_data();
    void loadedTextIsLaidOutOnceWithItsColours();
    void longLinesKeepTheirShapes();
    void longLinesAreShapedOnlyWhereNeeded();
    void longLinePaintsAsQtWould_data();
    void longLinePaintsAsQtWould();
    void caretBlinksInLongLine();
    void lineTooWideToAddressPaintsItsReach_data();
    void lineTooWideToAddressPaintsItsReach();
    void guides_data();
    void guides();
    void guidesMoveWithHorizontalScrolling();
};

namespace {

// The gutter occupies the margin to the left of the viewport, so the distance between contents and
// viewport is the room actually reserved for it.
int leftMargin(const CodeEditor &editor)
{
    return editor.viewport()->geometry().left() - editor.contentsRect().left();
}

// The width is that of the digits plus 16 pixels: with an advance of 8, three digits need 40.
int expectedGutterWidth(const CodeEditor &editor, int digits)
{
    return digits * QFontMetrics(editor.font()).horizontalAdvance(QLatin1Char('9')) + 16;
}

// With Base and AlternateBase both white, the tint of the current line disappears, and whatever is
// dark in an image is text, caret or guide.
QPalette plainPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    return palette;
}

// The x positions in viewport row y whose pixel is darker than the background.
QList<int> markedColumns(const QImage &image, int y)
{
    QList<int> xs;
    for (int x = 0; x < image.width(); ++x) {
        // The limit lies close to white so that a light grey guide counts too.
        if (qGray(image.pixel(x, y)) < 250)
            xs.append(x);
    }
    return xs;
}

// The middle of the caret's height at the start of the line, in viewport coordinates, which are
// also those of a grabbed image.
int rowOfLine(const CodeEditor &editor, int line)
{
    return editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(line))).center().y();
}

// Valid for a monospaced font only, as it multiplies one advance. If the line starts at 4 and the
// advance is 5, column 8 lies at 44. The result follows horizontal scrolling and turns negative
// for a column left of the view.
int columnX(const CodeEditor &editor, int line, int column)
{
    const QTextCursor lineStart(editor.document()->findBlockByNumber(line));
    const int advance = QFontMetrics(editor.font()).horizontalAdvance(QLatin1Char(' '));
    return editor.cursorRect(lineStart).x() + column * advance;
}

// A device that counts the characters of the text drawn on it, and draws nothing.
class TextCountingDevice : public QPaintDevice
{
public:
    explicit TextCountingDevice(const QSize &size)
        : size(size)
    { }
    QPaintEngine *paintEngine() const override { return &engine; }
    qsizetype characters() const { return engine.characters; }

protected:
    // A painter asks its device for size, depth and resolution before it draws. Without a proper
    // size and resolution, the text would be laid out or clipped differently than on the screen.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // This metric is the pixel ratio multiplied by a fixed scale, so a ratio of 1 is the scale
        // itself.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // begin() has to return true, or the painter would not become active and nothing would be
        // counted.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            // Counts what is handed over, visible or not, so text drawn outside the view raises
            // the number. It is never reset, which is why a device serves for one measurement.
            characters += item.text().size();
        }
        void drawPath(const QPainterPath &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        Type type() const override { return User; }
        qsizetype characters = 0;
    };

    QSize size;
    // paintEngine() is const but must return an engine that can be written to, hence mutable.
    mutable Engine engine;
};

// Qt's own editor on the document of `editor`, placed alike, so that its pixels show how Qt
// draws what the editor draws by itself.
void twinInBareEditor(QPlainTextEdit &bare, CodeEditor &editor, int height)
{
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    bare.setFont(editor.font());
    bare.setPalette(plainPalette());
    // Sharing the document shares its layout and the colours on it, so a difference can only come
    // from the drawing. The editor still owns the document; callers declare the bare editor after
    // it, so that it is destroyed first.
    bare.setDocument(editor.document());
    // The bare editor has no gutter, so its outer width is the other viewport's width plus the
    // frame on both sides. This gives the two viewports the same width.
    bare.resize(editor.viewport()->width() + 2 * bare.frameWidth(), height);
}

// Gives both the caret or selection of `cursor` and, if `found` is set, that match
// highlight, hides their carets (each blinks at its own pace) and shows them.
bool showBothAlike(CodeEditor &editor, QPlainTextEdit &bare, const QTextCursor &cursor,
                   const std::optional<QTextEdit::ExtraSelection> &found)
{
    // The cursor has to come before the highlight: when it moves, the editor replaces its extra
    // selections by the tint of the current line, and the match would be lost.
    editor.setTextCursor(cursor);
    bare.setTextCursor(cursor);
    if (found) {
        editor.setExtraSelections({*found});
        bare.setExtraSelections({*found});
    }
    editor.setCursorWidth(0);
    bare.setCursorWidth(0);
    editor.show();
    bare.show();
    // Returns false if either window does not show up in time, so callers have to check the
    // result.
    return QTest::qWaitForWindowExposed(&editor) && QTest::qWaitForWindowExposed(&bare);
}

// A match highlight of `length` characters from `position`.
QTextEdit::ExtraSelection matchAt(QTextDocument *document, int position, int length)
{
    QTextEdit::ExtraSelection found;
    found.cursor = QTextCursor(document);
    found.cursor.setPosition(position);
    found.cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    // longLinePaintsAsQtWould() searches the image for exactly this colour, so the two must be
    // changed together.
    found.format.setBackground(QColor(255, 200, 0));
    return found;
}

// Zero different pixels mean nothing if the views do not overlap or are blank, so callers check
// commonWidth and dark first.
struct ViewComparison
{
    int commonWidth = 0;
    int differentPixels = 0;
    // Whether ours shows anything dark, such as text.
    bool dark = false;
};

ViewComparison compareViews(const CodeEditor &editor, const QPlainTextEdit &bare)
{
    const QImage ours = editor.viewport()->grab().toImage();
    const QImage qts = bare.viewport()->grab().toImage();
    // The viewports can differ in size, so only the area that both have is compared.
    const QRect common = ours.rect() & qts.rect();
    ViewComparison comparison;
    comparison.commonWidth = common.width();
    for (int y = common.top(); y <= common.bottom(); ++y) {
        for (int x = common.left(); x <= common.right(); ++x) {
            // The comparison yields a bool, which adds one for each pixel that differs.
            comparison.differentPixels += ours.pixel(x, y) != qts.pixel(x, y);
            comparison.dark = comparison.dark || qGray(ours.pixel(x, y)) < 100;
        }
    }
    return comparison;
}

} // namespace

// Qt Test calls this after every test function and every data row, so a font or tab size stored by
// one does not carry over to the next.
void TestCodeEditorPainting::cleanup()
{
    clearStoredSettings();
}

// The rows stand on both sides of the step to another digit: 9 and 10, 99 and 100.
void TestCodeEditorPainting::gutterWidth_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");
    // Even an empty document has one block, so the gutter has room for one digit.
    QTest::newRow("empty document") << 0 << 1;
    QTest::newRow("9 lines") << 9 << 1;
    QTest::newRow("10 lines") << 10 << 2;
    QTest::newRow("99 lines") << 99 << 2;
    QTest::newRow("100 lines") << 100 << 3;
    QTest::newRow("12345 lines") << 12345 << 5;
}

void TestCodeEditorPainting::gutterWidth()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    Settings settings;
    CodeEditor editor(&settings);
    // Joining n strings gives n lines without a final line feed, so the block count is exactly n.
    if (lines > 0)
        editor.setPlainText(QStringList(lines, QStringLiteral("x")).join(QLatin1Char('\n')));
    QCOMPARE(editor.blockCount(), qMax(lines, 1));

    const int width = expectedGutterWidth(editor, digits);
    QCOMPARE(editor.lineNumberAreaWidth(), width);
    QCOMPARE(leftMargin(editor), width);
    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    // The hint gives the width only; the height follows the editor, as the check after showing
    // proves.
    QCOMPARE(area->sizeHint(), QSize(width, 0));
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(area->width(), width);
    QCOMPARE(area->height(), editor.contentsRect().height());
}

void TestCodeEditorPainting::gutterFollowsBlockCount()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    editor.setPlainText(QStringList(9, QStringLiteral("x")).join(QLatin1Char('\n')));
    QCOMPARE(leftMargin(editor), expectedGutterWidth(editor, 1));
    QCOMPARE(area->width(), expectedGutterWidth(editor, 1));

    // The step from 9 to 10 lines and back must change both the margin and the gutter widget. If
    // only one followed, the gutter would cover text or leave a gap.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.blockCount(), 10);
    QCOMPARE(leftMargin(editor), expectedGutterWidth(editor, 2));
    QCOMPARE(area->width(), expectedGutterWidth(editor, 2));

    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.blockCount(), 9);
    QCOMPARE(leftMargin(editor), expectedGutterWidth(editor, 1));
    QCOMPARE(area->width(), expectedGutterWidth(editor, 1));
}

void TestCodeEditorPainting::gutterPaintsNumbersInTheirColours()
{
    Settings settings;
    CodeEditor editor(&settings);
    QPalette palette = plainPalette();
    // Red and blue stand for the two roles: Text for the number of the current line and Mid for
    // the others. They share no channel, so smoothed edges can still be told apart.
    palette.setColor(QPalette::Text, QColor(255, 0, 0));
    palette.setColor(QPalette::Mid, QColor(0, 0, 255));
    editor.setPalette(palette);
    editor.setPlainText(QStringLiteral("one\ntwo\nthree"));
    QTextCursor cursor(editor.document()->findBlockByNumber(1));
    editor.setTextCursor(cursor);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    const QImage image = area->grab().toImage();
    // The top left corner is free of digits and shows the gutter's background.
    QCOMPARE(image.pixelColor(0, 0).rgb(), QColor(Qt::white).darker(110).rgb());

    const int lineHeight = QFontMetrics(editor.font()).height();
    const auto inkOfLine = [&](int line, bool red) {
        const int top
            = editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(line))).top();
        int count = 0;
        for (int y = top; y < top + lineHeight && y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts by how much one channel exceeds the other. The grey background has equal
                // red and blue and gives 0, so only digits pass the limit of 100.
                const int strength = red ? c.red() - c.blue() : c.blue() - c.red();
                if (strength > 100)
                    ++count;
            }
        }
        return count;
    };
    QVERIFY(inkOfLine(1, true) > 0);
    QCOMPARE(inkOfLine(1, false), 0);
    QVERIFY(inkOfLine(0, false) > 0);
    QCOMPARE(inkOfLine(0, true), 0);
    QVERIFY(inkOfLine(2, false) > 0);

    // Only the right 4 pixels stay free of digits.
    int rightmostInk = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The limit separates digits from background: pure red has a grey value of 87 and pure
            // blue 39, while the background is far lighter than 150.
            if (qGray(image.pixel(x, y)) < 150)
                rightmostInk = qMax(rightmostInk, x);
        }
    }
    QVERIFY(rightmostInk >= 0);
    // In a gutter 24 pixels wide, column 19 is the last that may hold ink and columns 20 to 23
    // stay free.
    QVERIFY(rightmostInk < area->width() - 4);
}

// Typing repaints a band of the gutter that may cut through a line number; every
// row of such a band must come out as a paint of the whole gutter draws it.
void TestCodeEditorPainting::gutterRowRepaintsMatchFullPaint()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    editor.setPlainText(QStringLiteral("one\ntwo\nthree\nfour"));
    editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(1)));
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    QImage whole(area->size(), QImage::Format_ARGB32_Premultiplied);
    // The gutter paints no magenta, so a pixel that a paint leaves out stands out in the image.
    whole.fill(Qt::magenta);
    area->render(&whole);

    const int lastRow = editor.cursorRect(QTextCursor(editor.document()->lastBlock())).bottom();
    // Were the last line below the gutter's end, the loop would compare rows that no paint
    // reaches.
    QVERIFY(lastRow > 0 && lastRow < area->height());
    int rowsWithInk = 0;
    for (int y = 0; y <= lastRow; ++y) {
        QImage row(area->size(), QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::magenta);
        // Only row y is painted, and the offset puts it at the same height in the image, so the
        // same coordinates serve for both images.
        area->render(&row, QPoint(0, y), QRegion(0, y, area->width(), 1));
        bool ink = false;
        for (int x = 0; x < area->width(); ++x) {
            QCOMPARE(row.pixel(x, y), whole.pixel(x, y));
            ink = ink || qGray(whole.pixel(x, y)) < 150;
        }
        rowsWithInk += ink ? 1 : 0;
    }
    // Guards against a gutter without digits, whose rows would all match and prove nothing.
    QVERIFY(rowsWithInk > 0);
}

namespace {

// The rows of the gutter that paint events covered since the last take().
class GutterPaints : public QObject
{
public:
    // Hands over what was gathered and starts afresh, so each call covers the time since the one
    // before.
    QRegion take() { return std::exchange(painted, QRegion()); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the event go on to the gutter, which paints as usual.
        return false;
    }

private:
    QRegion painted;
};

} // namespace

void TestCodeEditorPainting::gutterRepaintsTheLinesThatChange()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("one\ntwo\nthree\nfour"));
    editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(1)));
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    GutterPaints paints;
    area->installEventFilter(&paints);
    // The band of a line across the full width of the gutter; its height is taken from the caret
    // in that line.
    const auto rowsOf = [&](int line) {
        const QTextCursor cursor(editor.document()->findBlockByNumber(line));
        const QRect rect = editor.cursorRect(cursor);
        return QRect(0, rect.top(), area->width(), rect.height());
    };
    // An update asked for while events are handled is posted as a new event, so a second round
    // gives it the chance to arrive.
    const auto settle = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // Throws away the paints that came with showing the window.
    settle();
    paints.take();

    // Nothing that the gutter shows changes while typing within a line.
    QTest::keyClick(&editor, Qt::Key_X);
    settle();
    QVERIFY(paints.take().isEmpty());
    // Proves that the key arrived. A key that was lost would repaint nothing either and make the
    // check above pass.
    QCOMPARE(editor.document()->findBlockByNumber(1).text(), QStringLiteral("xtwo"));

    // The current line's number changes colour, and so does the one it leaves.
    QTest::keyClick(&editor, Qt::Key_Down);
    settle();
    QRegion painted = paints.take();
    QVERIFY(painted.contains(rowsOf(1)));
    QVERIFY(painted.contains(rowsOf(2)));

    // A new line moves the numbers below it.
    QTest::keyClick(&editor, Qt::Key_Return);
    settle();
    painted = paints.take();
    QVERIFY(painted.contains(rowsOf(3)));
    QVERIFY(painted.contains(rowsOf(4)));

    // Another colour is another look of every line.
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Mid, QColor(0, 200, 0));
    editor.setPalette(palette);
    settle();
    // The new palette repaints the gutter once and that paint is dropped. Typing afterwards must
    // be quiet again, so the change of colour may not count as new at every key.
    paints.take();
    QTest::keyClick(&editor, Qt::Key_Y);
    settle();
    QVERIFY(paints.take().isEmpty());
}

void TestCodeEditorPainting::currentLineIsTinted()
{
    Settings settings;
    CodeEditor editor(&settings);
    QPalette palette = editor.palette();
    // An unusual colour, so that finding it shows that the tint comes from AlternateBase and not
    // from some default.
    palette.setColor(QPalette::AlternateBase, QColor(1, 2, 3));
    editor.setPalette(palette);
    editor.setPlainText(QStringLiteral("a\nbc\nd"));

    editor.moveCursor(QTextCursor::Down);
    // Makes a selection on purpose: the tint needs a cursor without one, or its format would apply
    // to the selected characters instead of the full width of the line.
    editor.moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QList<QTextEdit::ExtraSelection> selections = editor.extraSelections();
    QCOMPARE(selections.size(), 1);
    QCOMPARE(selections.first().format.background().color(), QColor(1, 2, 3));
    QCOMPARE(selections.first().format.background().style(), Qt::SolidPattern);
    QVERIFY(selections.first().format.property(QTextFormat::FullWidthSelection).toBool());
    QVERIFY(!selections.first().cursor.hasSelection());
    QCOMPARE(selections.first().cursor.blockNumber(), 1);

    // The tint is there from the start, before the cursor has moved at all.
    CodeEditor fresh(&settings);
    QCOMPARE(fresh.extraSelections().size(), 1);
}

void TestCodeEditorPainting::readOnlyEditorHasNoCurrentLine()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("a\nb"));
    // The cursor moves after the switch to read-only, so the tint must neither remain nor be set
    // again by the move.
    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::Down);
    QVERIFY(editor.extraSelections().isEmpty());
}

void TestCodeEditorPainting::cursorMoveReplacesOtherSelections()
{
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("find me\nfind you"));
    editor.moveCursor(QTextCursor::Right);

    // What the find/replace bar does: its own list, or none at all.
    QTextEdit::ExtraSelection match;
    match.cursor = editor.document()->find(QStringLiteral("find"));
    match.format.setBackground(Qt::yellow);
    QTextEdit::ExtraSelection otherMatch = match;
    // Starts behind the first match and so finds the one in the second line.
    otherMatch.cursor = editor.document()->find(QStringLiteral("find"), match.cursor);
    editor.setExtraSelections({match, otherMatch});
    editor.moveCursor(QTextCursor::Right);
    // Two matches went in and one selection is left, and its full-width property shows that it is
    // the tint.
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections().first().format.hasProperty(QTextFormat::FullWidthSelection));

    // A list of one match is as long as the editor's own list, so counting would not reveal it;
    // the check for a selection tells a match from the tint.
    editor.setExtraSelections({match});
    editor.moveCursor(QTextCursor::Right);
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(!editor.extraSelections().first().cursor.hasSelection());

    // With an empty list there is nothing to replace, and the tint must come back all the same.
    editor.setExtraSelections({});
    editor.moveCursor(QTextCursor::Right);
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(editor.extraSelections().first().cursor.blockNumber(), 0);

    editor.moveCursor(QTextCursor::Down);
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(editor.extraSelections().first().cursor.blockNumber(), 1);
}

void TestCodeEditorPainting::gutterHasItsWidthAfterLoading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    // 999 lines end in CR LF, and the lone CR splits the rest into "a" and "b", which makes 1001
    // lines and four digits.
    QVERIFY(writeBytes(path, QByteArray("x\r\n").repeated(999) + "a\rb"));
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.loadFile(path));
    QCOMPARE(editor.blockCount(), 1001);
    QCOMPARE(leftMargin(editor), expectedGutterWidth(editor, 4));
    auto *area = editor.findChild<LineNumberArea *>();
    QVERIFY(area);
    QCOMPARE(area->width(), expectedGutterWidth(editor, 4));
}

void TestCodeEditorPainting::loadedTextIsLaidOutOnceWithItsColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // One line of 42,000 characters, 3000 times 14, against a page whose 50 lines each carry their
    // own colours.
    QTest::newRow("minified style sheet")
        << QStringLiteral("min.css") << QByteArray(".a{color:#fff}").repeated(3000);
    QTest::newRow("page of several lines")
        << QStringLiteral("page.html") << QByteArray("<p class=\"x\">text</p>\n").repeated(50);
}

// Colours that arrive after the text make the layout lay every coloured line out
// a second time, which on a line of megabytes doubles the wait for the window.
void TestCodeEditorPainting::loadedTextIsLaidOutOnceWithItsColours()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);
    QVERIFY(editor.loadFile(path));
    const int changesWhileLoading = int(changes.size());
    QVERIFY(changesWhileLoading > 0);
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        // The length of a block includes its separator, so an empty one has length 1. Such a line,
        // as at the end of the page, has nothing to colour and is skipped.
        if (block.length() > 1)
            QVERIFY2(!block.layout()->formats().isEmpty(), qPrintable(block.text().left(40)));
    }

    // Whatever the event loop still had to do for the load changes no text.
    QTimer turn;
    int turns = 0;
    connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
    // A timer of 0 fires each time the event loop comes round, so five turns give queued work the
    // chance to run before the signals are counted again.
    turn.start(0);
    QTRY_VERIFY(turns >= 5);
    QCOMPARE(int(changes.size()), changesWhileLoading);
}

// A line whose glyphs were thrown away is shaped anew by each paint and each
// question where its caret stands, which every blink of the caret asks.
void TestCodeEditorPainting::longLinesKeepTheirShapes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("min.css"));
    // One character over the limit, the shortest line that counts as long.
    const int longLength = CodeEditor::longLineLength + 1;
    QVERIFY(writeBytes(path, QByteArray("short\n") + QByteArray(longLength, 'x') + "\nshort\n"));
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    const QTextDocument *document = editor.document();
    // Only the middle line is long, so the cache has to be switched on for each line by itself and
    // not for the whole document.
    QVERIFY(!document->findBlockByNumber(0).layout()->cacheEnabled());
    QVERIFY(document->findBlockByNumber(1).layout()->cacheEnabled());
    QVERIFY(!document->findBlockByNumber(2).layout()->cacheEnabled());

    // A line that grows long by an edit keeps its shapes from then on; the line of
    // exactly the limit does not.
    QTextCursor cursor(document->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // "short" has 5 characters and the insertion fills the line up to exactly the limit; the
    // single y after it takes it over.
    cursor.insertText(QString(CodeEditor::longLineLength - 5, QLatin1Char('y')));
    QVERIFY(!document->findBlockByNumber(2).layout()->cacheEnabled());
    cursor.insertText(QStringLiteral("y"));
    QVERIFY(document->findBlockByNumber(2).layout()->cacheEnabled());
    QVERIFY(!document->findBlockByNumber(0).layout()->cacheEnabled());
}

// Optional shaping costs a long line as much again at every edit; the editor leaves it out
// while the document holds such a line, and brings it back, with the font's own strategy,
// once none is left.
void TestCodeEditorPainting::longLinesAreShapedOnlyWhereNeeded()
{
    QTemporaryDir dir;
    const QString shortLines = dir.filePath(QStringLiteral("short.css"));
    const QString longLine = dir.filePath(QStringLiteral("min.css"));
    QVERIFY(writeBytes(shortLines, QByteArray("a{}\n").repeated(100)));
    QVERIFY(writeBytes(longLine, "a{}\n" + QByteArray(CodeEditor::longLineLength + 1, 'x')));
    Settings settings;
    CodeEditor editor(&settings);
    const QFont::StyleStrategy chosen = settings.editorFont().styleStrategy();
    // If the configured font already asked for no shaping, the test could not see the editor add
    // or remove the flag.
    QVERIFY(!(chosen & QFont::PreferNoShaping));
    // Both the widget's font and the document's default font have to carry the flag.
    const auto shapesPlainly = [&editor] {
        return bool(editor.font().styleStrategy() & QFont::PreferNoShaping)
            && bool(editor.document()->defaultFont().styleStrategy() & QFont::PreferNoShaping);
    };
    // The strategy without the added flag, to show that the rest of what the settings chose is
    // left alone.
    const auto ownStrategy = [&editor] {
        return QFont::StyleStrategy(editor.font().styleStrategy() & ~QFont::PreferNoShaping);
    };

    QVERIFY(editor.loadFile(shortLines));
    QCOMPARE(editor.font().styleStrategy(), chosen);
    QVERIFY(editor.loadFile(longLine));
    QVERIFY(shapesPlainly());
    QCOMPARE(ownStrategy(), chosen);
    QVERIFY(editor.loadFile(shortLines));
    QCOMPARE(editor.font().styleStrategy(), chosen);

    // An edit that makes a line long, and one that takes the last long line away.
    QTextCursor cursor(editor.document());
    cursor.insertText(QString(CodeEditor::longLineLength + 1, QLatin1Char('y')));
    // After an edit the change of font comes by way of the event loop, so the check waits for it;
    // after loadFile() it is in place at once.
    QTRY_VERIFY(shapesPlainly());
    QCOMPARE(ownStrategy(), chosen);
    // The cursor stands behind the inserted text, so selecting back to the start of the line
    // covers all of it. Typing over it leaves "za{}", and no long line remains.
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("z"));
    // Right after the edit the flag is still set; it goes only when the event loop runs.
    QVERIFY(shapesPlainly());
    QTRY_COMPARE(editor.font().styleStrategy(), chosen);
    QCOMPARE(editor.document()->defaultFont().styleStrategy(), chosen);
}

void TestCodeEditorPainting::longLinePaintsAsQtWould_data()
{
    QTest::addColumn<int>("column"); // at the left edge of the view
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("match");
    // The view begins 30 characters before the limit, so the change from one way of drawing to the
    // other lies in view.
    QTest::newRow("where the colours end") << CodeEditor::longLineLength - 30 << false << false;
    QTest::newRow("far along") << 3 * CodeEditor::longLineLength << false << false;
    QTest::newRow("selected") << CodeEditor::longLineLength - 30 << true << false;
    QTest::newRow("with a search match") << 3 * CodeEditor::longLineLength << false << true;
}

// A long line draws the part in view by itself; it must look as Qt draws the whole.
void TestCodeEditorPainting::longLinePaintsAsQtWould()
{
    QFETCH(int, column);
    QFETCH(bool, selection);
    QFETCH(bool, match);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("min.css"));
    // Each piece has 25 characters, so 4000 of them make a single line of 100,000. The ä takes two
    // bytes in the file but one place in the line.
    QVERIFY(writeBytes(path, QByteArray(".a>b{color:#fff;x:\"q\"} ä ").repeated(4000)));
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    editor.resize(500, 120);
    QVERIFY(editor.loadFile(path));

    QPlainTextEdit bare;
    twinInBareEditor(bare, editor, 120);

    const int advance = QFontMetrics(editor.font()).horizontalAdvance(QLatin1Char(' '));
    QTextCursor cursor(editor.document());
    // Ten columns inside the left edge, so that the selection made from here lies in view.
    cursor.setPosition(column + 10);
    if (selection)
        cursor.setPosition(column + 25, QTextCursor::KeepAnchor);
    // The caret is left out; caretBlinksInLongLine looks at it.
    QVERIFY(showBothAlike(editor, bare, cursor,
                          match ? std::optional(matchAt(editor.document(), column + 5, 4))
                                : std::nullopt));
    // Half an advance more makes the left edge cut through a character: with an advance of 8,
    // column 1000 gives 8004. Setting the cursor scrolls as well, so this has to come after it.
    editor.horizontalScrollBar()->setValue(column * advance + advance / 2);
    bare.horizontalScrollBar()->setValue(editor.horizontalScrollBar()->value());
    // A scroll bar limits a value to its range. The check makes sure that the wanted column is
    // really at the edge.
    QCOMPARE(editor.horizontalScrollBar()->value(), column * advance + advance / 2);
    QCOMPARE(bare.horizontalScrollBar()->value(), editor.horizontalScrollBar()->value());

    const ViewComparison comparison = compareViews(editor, bare);
    QVERIFY(comparison.commonWidth > 300);
    QVERIFY(comparison.dark);
    QCOMPARE(comparison.differentPixels, 0);
    // The highlights are in view, in their colours.
    const QImage shown = editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto shows = [&shown](const QColor &colour) {
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (QColor(shown.pixel(x, y)) == colour)
                    return true;
            }
        }
        return false;
    };
    // Two windows are open and at most one of them is active, so the colour group to look for is
    // read from the window's state.
    if (selection)
        QVERIFY(shows(editor.palette().color(
            editor.viewport()->isActiveWindow() ? QPalette::Active : QPalette::Inactive,
            QPalette::Highlight)));
    if (match)
        QVERIFY(shows(QColor(255, 200, 0)));
}

void TestCodeEditorPainting::caretBlinksInLongLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    // A line of nothing but spaces draws no ink, which leaves the caret as the only dark thing in
    // it.
    QVERIFY(writeBytes(path, QByteArray(CodeEditor::longLineLength + 100, ' ')));
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    editor.resize(500, 120);
    QVERIFY(editor.loadFile(path));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The caret blinks only in an editor that has the focus in an active window, so both are asked
    // for and waited for.
    editor.activateWindow();
    editor.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTextCursor cursor(editor.document());
    cursor.setPosition(CodeEditor::longLineLength + 50);
    editor.setTextCursor(cursor);
    const QRect caret = editor.cursorRect();
    // Setting the cursor must have scrolled to it; a caret outside the viewport would never be
    // seen as shown.
    QVERIFY(editor.viewport()->rect().contains(caret.center()));

    // Only the caret is dark in a line of spaces; it shows and hides in turn.
    const auto caretShown = [&editor, &caret] {
        // Grabs only the rectangle of the caret, as small a paint as a blink asks for, so a
        // drawing that skips the caret for small areas would be noticed.
        const QImage image = editor.viewport()->grab(caret).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
            }
        }
        return false;
    };
    // Shown, hidden and shown again: the third step proves that the caret returns and was not
    // merely painted over once.
    QTRY_VERIFY(caretShown());
    QTRY_VERIFY(!caretShown());
    QTRY_VERIFY(caretShown());
}

void TestCodeEditorPainting::lineTooWideToAddressPaintsItsReach_data()
{
    QTest::addColumn<int>("column"); // at the left edge of the view
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("match");
    QTest::addColumn<QByteArray>("start"); // of the line
    QTest::newRow("at the start, in colour") << 0 << false << false << QByteArray();
    QTest::newRow("far along") << 200000 << false << false << QByteArray();
    QTest::newRow("selected") << 0 << true << false << QByteArray();
    QTest::newRow("with a search match") << 200000 << false << true << QByteArray();
    // Behind a tab, column times advance no longer gives the exact place of a character. Both
    // editors are scrolled to the same pixel, though, so they must still look alike.
    QTest::newRow("behind a tab") << 200000 << false << false << QByteArray("ab\t");
}

// A line wider than the editor lets it edit, which the layout still addresses, so that
// Qt's own drawing shows where each character belongs: the editor draws it alike, but
// only the characters in view, where Qt draws every one of them at each paint. A large
// font brings such lines down to a size that is quick to lay out.
void TestCodeEditorPainting::lineTooWideToAddressPaintsItsReach()
{
    QFETCH(int, column);
    QFETCH(bool, selection);
    QFETCH(bool, match);
    QFETCH(QByteArray, start);
    store(QStringLiteral("editor/font"), QStringLiteral("DejaVu Sans Mono,144"));
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    editor.resize(500, 300);
    const qreal advance = QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char('x'));
    // Fails early if the large font did not take effect, since a small one would need a far longer
    // line to reach the same width.
    QVERIFY(advance > 50);
    const QByteArray piece(".a>b{color:#fff;x:\"q\"} ");
    // The line takes up 0.85 of the addressable width: still within reach of the layout, yet wide
    // enough for the editor to open it read-only, as the checks below confirm.
    const int length = int(0.85 * LineWidthLimit::addressablePixels / advance);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("min.css"));
    // The division rounds down, hence one piece more before the cut. For 100 characters and a
    // piece of 23, 100 / 23 is 4, five pieces make 115, and left() takes off the surplus.
    QVERIFY(writeBytes(path, start + piece.repeated(length / piece.size() + 1).left(length)));
    // Loading puts up one message for such a line, so the answerer has to exist before loadFile().
    ModalAnswerer answerer;
    QVERIFY(editor.loadFile(path));
    QVERIFY(editor.isReadOnly());
    QCOMPARE(answerer.answered, 1);

    QPlainTextEdit bare;
    twinInBareEditor(bare, editor, 300);
    // Brings the bare editor into the same state as the one under test.
    bare.setReadOnly(true);

    QTextCursor cursor(editor.document());
    cursor.setPosition(column + 2);
    if (selection)
        cursor.setPosition(column + 4, QTextCursor::KeepAnchor);
    QVERIFY(showBothAlike(editor, bare, cursor,
                          match ? std::optional(matchAt(editor.document(), column + 1, 2))
                                : std::nullopt));
    // A third of an advance past the column, so that the left edge cuts through a character here
    // too. With more than 50 pixels a character, column 200,000 lies beyond 10 million pixels.
    const int scrolled = int(column * advance + advance / 3);
    editor.horizontalScrollBar()->setValue(scrolled);
    bare.horizontalScrollBar()->setValue(scrolled);
    QCOMPARE(editor.horizontalScrollBar()->value(), scrolled);
    QCOMPARE(bare.horizontalScrollBar()->value(), scrolled);

    const ViewComparison comparison = compareViews(editor, bare);
    QVERIFY(comparison.commonWidth > 300);
    QVERIFY(comparison.dark);
    QCOMPARE(comparison.differentPixels, 0);

    // Drawing every character of the line is what made each paint of it take most of
    // a second; the view holds a few dozen.
    TextCountingDevice counting(editor.viewport()->size());
    // Paints the viewport once onto the counting device, which has the same size, so the editor
    // picks the same part of the line as on the screen.
    editor.viewport()->render(&counting);
    QVERIFY(counting.characters() > 0);
    // At more than 50 pixels a character, about ten fit into the width. The limit of 100 leaves
    // room for text drawn in several runs, but not for a line of over 200,000 characters.
    QVERIFY2(counting.characters() < 100, qPrintable(QString::number(counting.characters())));
}

// A guide stands at each multiple of the tab size that the leading whitespace reaches, its end
// included: 8 spaces with size 4 give columns 4 and 8, while 3 spaces reach none.
void TestCodeEditorPainting::guides_data()
{
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<QString>("line"); // whitespace only, so only guides are drawn on it
    QTest::addColumn<QList<int>>("columns");

    QTest::newRow("8 spaces, size 4") << 4 << QString(8, QLatin1Char(' ')) << QList<int> {4, 8};
    QTest::newRow("3 spaces, size 4") << 4 << QString(3, QLatin1Char(' ')) << QList<int> {};
    // The tab leads to column 4 and the two spaces to column 6, which is short of the next guide
    // at 8.
    QTest::newRow("tab and 2 spaces, size 4") << 4 << QStringLiteral("\t  ") << QList<int> {4};
    QTest::newRow("two tabs, size 3") << 3 << QStringLiteral("\t\t") << QList<int> {3, 6};
    QTest::newRow("5 spaces, size 2") << 2 << QString(5, QLatin1Char(' ')) << QList<int> {2, 4};
    QTest::newRow("empty line") << 4 << QString() << QList<int> {};
    // Sizes of zero and below must draw no guides, and a loop that steps by the size must not run
    // forever on them.
    QTest::newRow("size 0 draws nothing") << 0 << QString(8, QLatin1Char(' ')) << QList<int> {};
    QTest::newRow("size -5 draws nothing") << -5 << QString(8, QLatin1Char(' ')) << QList<int> {};
    // Without a cap, a size this large would give no guide at all; taken as 64 it gives one within
    // the 70 spaces.
    QTest::newRow("size 1e9 is taken as 64")
        << 1000000000 << QString(70, QLatin1Char(' ')) << QList<int> {64};
}

void TestCodeEditorPainting::guides()
{
    QFETCH(int, tabSize);
    QFETCH(QString, line);
    QFETCH(QList<int>, columns);

    store(QStringLiteral("editor/tabSize"), tabSize);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    // A small font keeps 70 columns well within the width of 900 pixels.
    font.setPixelSize(8);
    store(QStringLiteral("editor/font"), font);
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    // The cursor stays in the first line, so the caret cannot add a dark column to the line under
    // test.
    editor.setPlainText(QStringLiteral("first\n") + line + QStringLiteral("\nlast"));
    editor.resize(900, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const QImage image = editor.viewport()->grab().toImage();
    const QList<int> marked = markedColumns(image, rowOfLine(editor, 1));
    QList<int> expected;
    for (int column : columns)
        expected.append(columnX(editor, 1, column));
    // The lists must match exactly, so each guide is one pixel wide; a second dark column beside
    // it would be an extra entry.
    QCOMPARE(marked, expected);
}

void TestCodeEditorPainting::guidesMoveWithHorizontalScrolling()
{
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(8);
    store(QStringLiteral("editor/font"), font);
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPalette(plainPalette());
    // The 400 characters of the second line give the scroll bar its range; 16 spaces alone would
    // not need scrolling. No tab size is stored here, and the expected columns rest on a default
    // of 4.
    editor.setPlainText(QString(16, QLatin1Char(' ')) + QLatin1Char('\n')
                        + QString(400, QLatin1Char('x')));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const int advance = QFontMetrics(editor.font()).horizontalAdvance(QLatin1Char(' '));
    editor.horizontalScrollBar()->setValue(6 * advance);
    // Makes sure that the scroll bar took the full value and did not cut it to its range.
    QCOMPARE(editor.horizontalScrollBar()->value(), 6 * advance);

    const QImage image = editor.viewport()->grab().toImage();
    // The guides sit where their columns are drawn now: six advances to the left,
    // which puts the one of column 4 out of the viewport.
    QList<int> expected;
    // Six advances are scrolled away, so columns 8, 12 and 16 are drawn 2, 6 and 10 advances from
    // where the line began before scrolling.
    for (int column : {8, 12, 16})
        expected.append(columnX(editor, 0, column));
    QVERIFY(expected.first() >= 0);
    // Confirms that column 4 is really out of view; otherwise its absence from the expected list
    // would be a mistake of the test.
    QVERIFY(columnX(editor, 0, 4) < 0);
    QCOMPARE(markedColumns(image, rowOfLine(editor, 0)), expected);
}

QUELLTOR_TEST_MAIN(TestCodeEditorPainting)
#include "tst_codeeditorpainting.moc"
