#include "editor/codeeditor.h"

#include "core/settings.h"
#include "editor/linenumberarea.h"
#include "highlight/highlighterfactory.h"
#include "highlight/syntaxhighlighter.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextStream>
#include <QVarLengthArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QFont boundedFont(QFont font)
{
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(
            qBound(CodeEditor::minFontPointSize, font.pointSizeF(), CodeEditor::maxFontPointSize));
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(
            qBound(CodeEditor::minFontPixelSize, font.pixelSize(), CodeEditor::maxFontPixelSize));
    }
    return font;
}

// Opening a FIFO for reading blocks until a writer appears, and a device such as
// /dev/zero never ends, so the kind of file is checked on the open descriptor
// (no race with a rename in between) before anything is read.
bool openRegularFile(const QString &path, QFile &file)
{
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The number of blocks setPlainText() makes of `text`, in which CR LF has already
// become LF: it also breaks lines at a lone CR and at U+2029.
int blockCountOf(const QString &text)
{
    return int(text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r'))
               + text.count(QChar::ParagraphSeparator))
        + 1;
}

// Columns of leading whitespace, a tab advancing to the next tab stop; the scan
// stops once `limit` columns are reached.
int leadingColumns(const QTextBlock &block, int tabSize, int limit)
{
    const QTextDocument *document = block.document();
    const int start = block.position();
    const int length = block.length() - 1;
    int columns = 0;
    for (int i = 0; i < length && columns < limit; ++i) {
        const QChar ch = document->characterAt(start + i);
        if (ch == QLatin1Char(' '))
            ++columns;
        else if (ch == QLatin1Char('\t'))
            columns = (columns / tabSize + 1) * tabSize;
        else
            break;
    }
    return columns;
}

} // namespace

CodeEditor::CodeEditor(Settings *settings, QWidget *parent)
    : QPlainTextEdit(parent)
    , settings(settings)
    , lineNumberArea(new LineNumberArea(this))
{
    const QFont editorFont = boundedFont(settings->editorFont());
    setFont(editorFont);
    const int tabSize = qBound(0, settings->tabSize(), maxTabSize);
    setTabStopDistance(qreal(QFontMetrics(editorFont).horizontalAdvance(QLatin1Char(' ')))
                       * tabSize);
    setLineWrapMode(QPlainTextEdit::NoWrap);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::highlightCurrentLine);
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

bool CodeEditor::loadFile(const QString &path)
{
    QFile file;
    bool loaded = openRegularFile(path, file);
    QByteArray bytes;
    if (loaded) {
        bytes = file.readAll();
        loaded = file.error() == QFileDevice::NoError;
    }
    if (!loaded) {
        QMessageBox::warning(this, QStringLiteral("Open File"),
                             QStringLiteral("Cannot open file:\n%1").arg(path), QMessageBox::Ok,
                             QMessageBox::NoButton);
        return false;
    }
    filePath = path;

    // Read in binary and turn only CR LF into LF: text mode would drop every
    // carriage return, joining lines that are separated by a lone CR.
    bytes.replace("\r\n", "\n");
    // Stateless, so that a sequence cut off at the end of the file counts as an
    // error instead of being kept back, unseen, for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Every CR left is a line break of its own; the document would take the CR of a
    // CR CR LF together with the LF that the replacement left behind it.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bytes.clear();
    // Narrowing the viewport after the text is in makes the layout visit every
    // block and give each one a text layout of its own (time and memory in
    // proportion to the line count), so the gutter takes its final width first.
    // The resize that causes places the gutter for the old block count, and the
    // margins do not change again, so the gutter is placed once more after.
    setViewportMargins(gutterWidthFor(blockCountOf(text)), 0, 0, 0);
    setPlainText(text);
    placeLineNumberArea();
    document()->setModified(false);

    // Decoding turned the invalid bytes into U+FFFD; saving that text over the
    // file would destroy it, so the file can only be saved as a copy.
    const bool valid = !decoder.hasError();
    setEditable(valid);
    chooseHighlighter(path);
    if (!valid) {
        QMessageBox::warning(
            this, QStringLiteral("Open File"),
            tr("Die Datei ist kein gültiges UTF-8 und wurde schreibgeschützt geöffnet:\n%1")
                .arg(path),
            QMessageBox::Ok, QMessageBox::NoButton);
    }
    return true;
}

bool CodeEditor::saveFile(const QString &path)
{
    if (isReadOnly() || !writeTo(path)) {
        QMessageBox::warning(this, tr("Speichern"),
                             tr("Datei konnte nicht gespeichert werden:\n%1").arg(path),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    document()->setModified(false);
    emit fileSaved(path);
    return true;
}

void CodeEditor::saveFileAs()
{
    const QString name
        = QFileDialog::getSaveFileName(this, tr("Speichern unter"), filePath, QString());
    if (name.isEmpty())
        return;
    filePath = name;
    chooseHighlighter(filePath);
    // A file opened read-only because of its bytes may be written as a copy; from
    // then on the editor edits that copy.
    if (isReadOnly())
        setEditable(true);
    saveFile(filePath);
}

bool CodeEditor::writeTo(const QString &path)
{
    // The text goes to a temporary file that replaces the old one only when all of
    // it was written, so a failed save leaves the file as it was. QSaveFile keeps
    // the permissions and writes through a symbolic link to its target.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;

    // toPlainText() would turn no-break spaces into plain ones; the raw text keeps
    // every character and separates lines with U+2029.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text;
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void CodeEditor::chooseHighlighter(const QString &path)
{
    delete highlighter;
    highlighter = HighlighterFactory::createForFile(path, document());
}

void CodeEditor::setEditable(bool editable)
{
    setReadOnly(!editable);
    // Read-only would also take away the keyboard caret; keep it for moving around
    // and copying.
    if (!editable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    highlightCurrentLine();
}

int CodeEditor::lineNumberAreaWidth()
{
    return gutterWidthFor(blockCount());
}

int CodeEditor::gutterWidthFor(int blocks) const
{
    int digits = 1;
    for (int count = blocks; count > 9; count /= 10)
        ++digits;
    return digits * QFontMetrics(font()).horizontalAdvance(QLatin1Char('9')) + 16;
}

void CodeEditor::updateLineNumberAreaWidth(int)
{
    // Setting equal margins still lays out the viewport and the scroll bars again,
    // and this runs on every full repaint.
    const QMargins margins(lineNumberAreaWidth(), 0, 0, 0);
    if (viewportMargins() == margins)
        return;
    setViewportMargins(margins);
}

void CodeEditor::placeLineNumberArea()
{
    const QRect contents = contentsRect();
    lineNumberArea->setGeometry(
        QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
}

void CodeEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    if (dy != 0) {
        shownGutterRows.clear();
        lineNumberArea->scroll(0, dy);
    } else {
        const QRect rows(0, rect.y(), lineNumberArea->width(), rect.height());
        // Typing and the blinking cursor repaint a line whose number and colour
        // stay as they are.
        if (!gutterAlreadyShows(rows))
            lineNumberArea->update(rows);
    }
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeLineNumberArea();
}

CodeEditor::GutterLook CodeEditor::gutterLook() const
{
    return GutterLook {lineNumberArea->width(), palette().color(QPalette::Window).darker(110),
                       palette().color(QPalette::Mid), palette().color(QPalette::Text), font()};
}

bool CodeEditor::gutterAlreadyShows(const QRect &rows)
{
    const QRect wanted = rows & lineNumberArea->rect();
    if (wanted.isEmpty())
        return true;
    if (shownGutterRows.isEmpty() || !(gutterLook() == shownGutterLook))
        return false;

    const int currentBlock = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    int blockNumber = block.blockNumber();
    int top = int(blockBoundingGeometry(block).y() + contentOffset().y());
    if (top > wanted.top())
        return false;
    while (top <= wanted.bottom()) {
        GutterRow row {top, lineNumberArea->height(), 0, false};
        if (block.isValid()) {
            row.bottom = top + int(blockBoundingRect(block).height());
            row.number = blockNumber + 1;
            row.current = blockNumber == currentBlock;
        }
        if (row.bottom > wanted.top() && row.bottom > row.top && !shownGutterRows.contains(row))
            return false;
        if (!block.isValid())
            break;
        top = row.bottom;
        block = block.next();
        ++blockNumber;
    }
    return true;
}

void CodeEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    const GutterLook look = gutterLook();
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), look.background);

    const QColor numberColour = look.number;
    const QColor currentColour = look.current;
    const int currentBlock = textCursor().blockNumber();
    const int lineHeight = QFontMetrics(font()).height();
    const int numberWidth = lineNumberArea->width() - 4;
    if (!digitInkMeasured || digitInkFont != font())
        measureDigitInk();
    const int paintTop = event->rect().top();
    const int paintBottom = event->rect().bottom();

    if (!(look == shownGutterLook)) {
        shownGutterRows.clear();
        shownGutterLook = look;
    }
    // A line counts as shown once all of its rows were painted, or when it is
    // repainted in part as it was already shown.
    const bool wholeRows = event->region().rectCount() == 1 && event->rect().left() <= 0
        && event->rect().right() >= lineNumberArea->width() - 1;
    QList<GutterRow> shown;
    for (const GutterRow &row : std::as_const(shownGutterRows)) {
        if (row.bottom <= paintTop || row.top > paintBottom)
            shown.append(row);
    }
    const auto painted = [&](const GutterRow &row) {
        if (row.bottom <= row.top || row.bottom <= paintTop)
            return;
        // Rows outside the gutter have no pixels to show.
        const int firstRow = qMax(row.top, 0);
        const int lastRow = qMin(row.bottom, lineNumberArea->height()) - 1;
        if ((wholeRows && firstRow >= paintTop && lastRow <= paintBottom)
            || shownGutterRows.contains(row))
            shown.append(row);
    };

    QTextBlock block = firstVisibleBlock();
    int blockNumber = block.blockNumber();
    int top = int(blockBoundingGeometry(block).y() + contentOffset().y());
    int bottom = top + int(blockBoundingRect(block).height());
    while (block.isValid() && top <= paintBottom) {
        painted(GutterRow {top, bottom, blockNumber + 1, blockNumber == currentBlock});
        // Typing repaints its line together with the bottom row of the line above,
        // where no digit reaches; shaping that number again would change no pixel.
        if (block.isVisible() && bottom >= paintTop && top + digitInkTop <= paintBottom
            && top + digitInkBottom >= paintTop) {
            painter.setPen(blockNumber == currentBlock ? currentColour : numberColour);
            painter.drawText(0, top, numberWidth, lineHeight, Qt::AlignRight,
                             QString::number(blockNumber + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++blockNumber;
    }
    if (!block.isValid() && top <= paintBottom)
        painted(GutterRow {top, lineNumberArea->height(), 0, false});
    shownGutterRows = shown;
}

void CodeEditor::measureDigitInk()
{
    const QFontMetrics metrics(font());
    int inkTop = 0;
    int inkBottom = 0;
    bool allDigitsInFont = true;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QLatin1Char ch(digit);
        allDigitsInFont = allDigitsInFont && metrics.inFont(ch);
        const QRect ink = metrics.boundingRect(ch);
        inkTop = qMin(inkTop, ink.top());
        inkBottom = qMax(inkBottom, ink.bottom());
    }
    digitInkFont = font();
    digitInkMeasured = true;
    // A fallback font places its digits by metrics of its own: then any row of the
    // line may hold ink.
    if (!allDigitsInFont) {
        digitInkTop = 0;
        digitInkBottom = metrics.height();
        return;
    }
    // Antialiasing and hinting can colour a row or two beyond the outline's box.
    const int margin = 2;
    digitInkTop = qMax(0, metrics.ascent() + inkTop - margin);
    digitInkBottom = qMin(metrics.height(), metrics.ascent() + inkBottom + margin);
}

void CodeEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(
            QBrush(palette().color(QPalette::AlternateBase), Qt::SolidPattern));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        selection.cursor.clearSelection();
        selections.append(selection);
    }

    // Typing moves the cursor along one line: when the list already is the tint of
    // that line in the same colour, replacing it would only repaint the line twice.
    const QList<QTextEdit::ExtraSelection> current = extraSelections();
    if (selections.size() == 1 && current.size() == 1
        && current.first().cursor.block() == selections.first().cursor.block()
        && !current.first().cursor.hasSelection()
        && current.first().format == selections.first().format)
        return;
    setExtraSelections(selections);
}

// A widget's palette is Qt's default until its window is shown, and a theme change
// replaces it later on: a tint built from the old palette would put the theme's text on
// the other theme's background. Match highlights of the search bar are left alone.
void CodeEditor::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    const QList<QTextEdit::ExtraSelection> current = extraSelections();
    if (current.size() == 1
        && current.first().format.property(QTextFormat::FullWidthSelection).toBool())
        highlightCurrentLine();
}

void CodeEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);

    const int tabSize = boundedTabSize();
    if (tabSize <= 0)
        return;

    const int indentWidth = QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')) * tabSize;
    if (indentWidth <= 0)
        return;

    QTextBlock reference = firstVisibleBlock();
    if (!reference.isValid())
        reference = document()->begin();
    int textEdge = 0;
    if (reference.isValid()) {
        const qreal left = contentOffset().x() + blockBoundingGeometry(reference).x();
        const QTextLayout *layout = reference.layout();
        if (layout && layout->lineCount() > 0)
            textEdge = int(layout->lineAt(0).position().x() + left);
        else
            textEdge = int(left);
    }

    // contentOffset() already holds the horizontal scroll position, so the text
    // edge is in viewport coordinates; subtracting the scroll bar value once more
    // would make the guides run away from the text when scrolling sideways.
    const int paintTop = event->rect().top();
    const int paintBottom = event->rect().bottom();
    const QRect viewportRect = viewport()->rect();
    const int viewportWidth = viewportRect.right() - viewportRect.left() + 1;
    // Guides right of the viewport are never drawn, so the whitespace of a long
    // line is measured no further than the last level that can still be seen.
    const int lastVisibleLevel = (viewportWidth - textEdge) / indentWidth;
    if (lastVisibleLevel < 1)
        return;
    const int columnLimit = lastVisibleLevel * tabSize;

    // Each block's top follows from the one above, as in the gutter:
    // blockBoundingGeometry() walks from the first visible block on every call,
    // which over a whole viewport of blocks made painting quadratic.
    QVarLengthArray<QLine, 64> guides;
    QTextBlock block = firstVisibleBlock();
    qreal top = contentOffset().y() + blockBoundingGeometry(block).y();
    for (; block.isValid(); block = block.next()) {
        if (top > paintBottom)
            break;
        const qreal height = blockBoundingRect(block).height();
        // Typing repaints one line; the lines above it need no measuring.
        if (block.isVisible() && top + height >= paintTop) {
            const int levels = leadingColumns(block, tabSize, columnLimit) / tabSize;
            for (int level = 1; level <= levels; ++level) {
                const int x = textEdge + level * indentWidth;
                if (x >= 0 && x <= viewportWidth)
                    guides.append(QLine(x, int(top), x, int(top + height)));
            }
        }
        top += height;
    }
    // Most repaints while typing have no guide in them; they skip the painter.
    if (guides.isEmpty())
        return;

    QPainter painter(viewport());
    QColor guideColour = palette().color(QPalette::Text);
    guideColour.setAlpha(30);
    painter.setPen(QPen(QBrush(guideColour), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(guides.constData(), int(guides.size()));
}

int CodeEditor::boundedTabSize() const
{
    return qMin(settings->tabSize(), maxTabSize);
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    const int tabSize = boundedTabSize();
    // The indentation keys edit through their own cursors, which a read-only
    // editor would not stop.
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }

    switch (event->key()) {
    case Qt::Key_Backtab:
        unindentLines(tabSize);
        event->accept();
        return;
    case Qt::Key_Tab:
        if (event->modifiers() & Qt::ShiftModifier)
            unindentLines(tabSize);
        else
            indent(tabSize);
        event->accept();
        return;
    case Qt::Key_Backspace:
        if (smartBackspace(tabSize)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        newLineWithIndent(event, tabSize);
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::unindentLines(int tabSize)
{
    QTextCursor cursor = textCursor();
    const int firstLine = document()->findBlock(cursor.selectionStart()).blockNumber();
    const int lastLine = document()->findBlock(cursor.selectionEnd()).blockNumber();

    cursor.beginEditBlock();
    for (int line = firstLine; line <= lastLine; ++line) {
        const QTextBlock block = document()->findBlockByNumber(line);
        const int start = block.position();
        const int length = block.length() - 1;
        int count = 0;
        if (settings->useSpacesForTabs()) {
            while (count < tabSize && count < length
                   && document()->characterAt(start + count) == QLatin1Char(' '))
                ++count;
        } else if (length > 0 && document()->characterAt(start) == QLatin1Char('\t')) {
            count = 1;
        }
        if (count > 0) {
            QTextCursor lineCursor(block);
            lineCursor.movePosition(QTextCursor::StartOfBlock);
            lineCursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, count);
            lineCursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
}

void CodeEditor::indent(int tabSize)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        const int firstLine = document()->findBlock(cursor.selectionStart()).blockNumber();
        const int lastLine = document()->findBlock(cursor.selectionEnd()).blockNumber();
        cursor.beginEditBlock();
        for (int line = firstLine; line <= lastLine; ++line) {
            QTextCursor lineCursor(document()->findBlockByNumber(line));
            lineCursor.movePosition(QTextCursor::StartOfBlock);
            if (!settings->useSpacesForTabs())
                lineCursor.insertText(QStringLiteral("\t"));
            else if (tabSize >= 1)
                lineCursor.insertText(QString(tabSize, QLatin1Char(' ')));
        }
        cursor.endEditBlock();
        return;
    }

    if (!settings->useSpacesForTabs()) {
        cursor.insertText(QStringLiteral("\t"));
    } else {
        // Without a tab size there is no next tab stop to move to; inserting nothing
        // matches what indenting a selection does then.
        if (tabSize < 1)
            return;
        cursor.insertText(QString(tabSize - cursor.columnNumber() % tabSize, QLatin1Char(' ')));
    }
    setTextCursor(cursor);
}

bool CodeEditor::smartBackspace(int tabSize)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !settings->useSpacesForTabs())
        return false;
    const int column = cursor.columnNumber();
    if (column <= 0)
        return false;
    const int lineStart = cursor.block().position();
    for (int i = 0; i < column; ++i) {
        if (!document()->characterAt(lineStart + i).isSpace())
            return false;
    }
    // Without a tab size there is no previous tab stop: delete one character as
    // the ordinary Backspace does.
    if (tabSize < 1)
        return false;
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, (column - 1) % tabSize + 1);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
}

void CodeEditor::newLineWithIndent(QKeyEvent *event, int tabSize)
{
    const QTextBlock block = textCursor().block();
    const int start = block.position();
    const int length = block.length() - 1;
    if (length == 0) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }

    // A tab counts as a full level even where it ends earlier; a tab size below 1
    // makes tabs count as nothing rather than as a negative width. The measure is
    // capped so that a line of millions of tabs cannot overflow it.
    const int tabWidth = qMax(tabSize, 0);
    int width = 0;
    for (int i = 0; i < length && width < maxCopiedIndent; ++i) {
        const QChar ch = document()->characterAt(start + i);
        if (ch == QLatin1Char(' '))
            ++width;
        else if (ch == QLatin1Char('\t'))
            width += tabWidth;
        else
            break;
    }

    QPlainTextEdit::keyPressEvent(event);
    if (width < 1)
        return;

    QTextCursor cursor = textCursor();
    if (settings->useSpacesForTabs()) {
        cursor.insertText(QString(width, QLatin1Char(' ')));
    } else {
        // Without a tab size the indentation cannot be expressed in tabs: only the
        // line break is inserted.
        if (tabSize < 1 || width / tabSize == 0)
            return;
        cursor.insertText(QString(width / tabSize, QLatin1Char('\t')));
    }
    setTextCursor(cursor);
}
