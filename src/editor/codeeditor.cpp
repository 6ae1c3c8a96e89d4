#include "editor/codeeditor.h"

#include "core/linebreak.h"
#include "core/settings.h"
#include "editor/indentation.h"
#include "editor/linenumberarea.h"
#include "editor/linewidthlimit.h"
#include "editor/longlinepainter.h"
#include "highlight/highlighterfactory.h"
#include "highlight/syntaxhighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace {

// The gutter's space around the line numbers: gutterNumberGap pixels stay free right of them,
// the rest lies left of the widest number.
constexpr int gutterPadding = 16;
constexpr int gutterNumberGap = 4;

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

// The number of blocks setPlainText() makes of `text`, in which CR LF has already
// become LF.
struct LineCount
{
    int lines = 1;
    qsizetype longest = 0;
};

LineCount lineCountOf(const QString &text)
{
    LineCount count;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (LineBreak::endsLine(text.at(i).unicode())) {
            ++count.lines;
            count.longest = std::max(count.longest, i - start);
            start = i + 1;
        }
    }
    count.longest = std::max(count.longest, text.size() - start);
    return count;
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
    , longLineCheck(new QTimer(this))
{
    const QFont editorFont = boundedFont(settings->editorFont());
    setFont(editorFont);
    chosenStrategy = editorFont.styleStrategy();
    // Looked at once the user pauses: a line may lose its length key by key.
    longLineCheck->setSingleShot(true);
    longLineCheck->setInterval(500);
    connect(longLineCheck, &QTimer::timeout, this, &CodeEditor::checkLongLinesRemain);
    const int tabSize = boundedTabSize();
    setTabStopDistance(qreal(QFontMetrics(editorFont).horizontalAdvance(QLatin1Char(' ')))
                       * tabSize);
    lineLimit.emplace(editorFont, tabStopDistance());
    setLineWrapMode(QPlainTextEdit::NoWrap);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::highlightCurrentLine);
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::followLongLines);
    // A read-only document keeps no history, so undo and redo have nothing to change;
    // a change that reached it past the editor still leaves it modified.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (!isReadOnly())
            return;
        document()->clearUndoRedoStacks();
        document()->setModified(true);
    });
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

bool CodeEditor::loadFile(const QString &path)
{
    QString text;
    const DocumentFile::Opened opened = documentFile.open(path, text);
    tooLarge = opened == DocumentFile::Opened::TooLarge;
    if (tooLarge) {
        const TextFile::Stamp stamp = TextFile::stampOf(path);
        warnAboutLoad(tr("Datei öffnen"),
                      tr("Die Datei ist zu groß zum Öffnen (%1 MB; höchstens %2 MB):\n%3")
                          .arg(stamp.size / (1024 * 1024))
                          .arg(TextFile::maxFileSize / (1024 * 1024))
                          .arg(path));
        return false;
    }
    if (opened == DocumentFile::Opened::Unreadable) {
        warnAboutLoad(QStringLiteral("Open File"),
                      QStringLiteral("Cannot open file:\n%1").arg(path));
        return false;
    }
    filePath = path;
    const qsizetype tooLongLine = lineLimit->firstTooLong(text);
    // In a line wider than the layout can address, clicks and the caret land at the
    // end of the text, and so would whatever is typed or pasted there.
    unaddressableLine = tooLongLine >= 0;

    // Narrowing the viewport after the text is in makes the layout visit every
    // block and give each one a text layout of its own (time and memory in
    // proportion to the line count), so the gutter takes its final width first.
    // The resize that causes places the gutter for the old block count, and the
    // margins do not change again, so the gutter is placed once more after.
    const LineCount lines = lineCountOf(text);
    setViewportMargins(gutterWidthFor(lines.lines), 0, 0, 0);
    shapeOnlyWhereNeeded(lines.longest > longLineLength);
    // A highlighter put on a document with text colours it later, from the event
    // loop, and its colours make the layout lay out every coloured line again: a
    // line of megabytes twice. On the empty document it colours the text as it
    // arrives, before the first layout.
    chooseHighlighter(path);
    setPlainText(text);
    text.clear();
    placeLineNumberArea();
    document()->setModified(false);

    setEditable(opened == DocumentFile::Opened::Editable && !unaddressableLine);
    if (opened == DocumentFile::Opened::InvalidUtf8) {
        warnAboutLoad(
            tr("Datei öffnen"),
            tr("Die Datei ist kein gültiges UTF-8 und wurde schreibgeschützt geöffnet:\n%1")
                .arg(path));
    } else if (opened == DocumentFile::Opened::LineBreakCharacters) {
        warnAboutLoad(tr("Datei öffnen"),
                      tr("Die Datei enthält Zeichen, die der Editor nur als Zeilenumbruch "
                         "halten kann (U+2029, U+FDD0 oder U+FDD1), und wurde schreibgeschützt "
                         "geöffnet, weil Speichern sie verändern würde:\n%1")
                          .arg(path));
    } else if (opened != DocumentFile::Opened::Editable) {
        const QString name = opened == DocumentFile::Opened::Utf16 ? QStringLiteral("UTF-16")
                                                                   : QStringLiteral("UTF-32");
        warnAboutLoad(tr("Datei öffnen"),
                      tr("Die Datei ist in %1 kodiert und wurde schreibgeschützt geöffnet, "
                         "weil Speichern sie in UTF-8 umwandeln würde:\n%2")
                          .arg(name, path));
    }
    const QString interrupted = TextFile::interruptedSaveCopy(path);
    if (!interrupted.isEmpty()) {
        warnAboutLoad(tr("Datei öffnen"),
                      tr("Ein Speichern dieser Datei wurde unterbrochen:\n%1\nIhr alter Inhalt "
                         "liegt in:\n%2")
                          .arg(path, interrupted));
    }
    if (unaddressableLine) {
        warnAboutLoad(tr("Datei öffnen"),
                      tr("Die Datei hat eine Zeile von %1 Zeichen, zu lang, als dass Klicks "
                         "und Eingaben in ihr an der richtigen Stelle landen könnten, und wurde "
                         "schreibgeschützt geöffnet:\n%2")
                          .arg(QString::number(tooLongLine), path));
    }
    return true;
}

bool CodeEditor::saveFile(const QString &path)
{
    if (refusesToOverwriteOrigin(path) || (!isReadOnly() && !mayOverwriteChangesOnDisk(path)))
        return false;
    DocumentFile::SaveResult result;
    if (!isReadOnly()) {
        // toPlainText() would turn no-break spaces into plain ones; the raw text keeps
        // every character and separates lines with U+2029.
        result = documentFile.save(path, LineBreak::fileTextOfRawText(document()->toRawText()));
    }
    if (!result.saved) {
        QString message = tr("Datei konnte nicht gespeichert werden:\n%1").arg(path);
        if (!result.keptCopy.isEmpty())
            message += tr("\nDer alte Inhalt liegt in:\n%1").arg(result.keptCopy);
        warn(this, tr("Speichern"), message);
        return false;
    }
    document()->setModified(false);
    emit fileSaved(path);
    return true;
}

void CodeEditor::setPathTakenCheck(std::function<bool(const QString &)> check)
{
    pathTaken = std::move(check);
}

void CodeEditor::keepReadOnlyBesides(const QString &otherPath)
{
    setEditable(false);
    warnAboutLoad(tr("Datei öffnen"),
                  tr("Die Datei ist unter einem anderen Namen bereits in einem Tab geöffnet und "
                     "wurde hier schreibgeschützt geöffnet:\n%1\nIn Bearbeitung als:\n%2")
                      .arg(filePath, otherPath));
}

void CodeEditor::setLoadWarningSink(WarningSink sink)
{
    loadWarningSink = std::move(sink);
}

void CodeEditor::warnAboutLoad(const QString &title, const QString &text)
{
    if (loadWarningSink)
        loadWarningSink(title, text);
    else
        warn(this, title, text);
}

void CodeEditor::warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool CodeEditor::ask(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void CodeEditor::saveFileAs()
{
    const QString name
        = QFileDialog::getSaveFileName(this, tr("Speichern unter"), filePath, QString());
    if (name.isEmpty())
        return;
    // Two tabs on one file would be two buffers whose saves overwrite each other.
    if (pathTaken && pathTaken(name)) {
        warn(this, tr("Speichern"),
             tr("Die Datei ist bereits in einem anderen Tab geöffnet:\n%1").arg(name));
        return;
    }
    if (refusesToOverwriteOrigin(name))
        return;
    filePath = name;
    chooseHighlighter(filePath);
    // A file opened read-only because of its bytes may be written as a copy; from
    // then on the editor edits that copy.
    if (isReadOnly() && !unaddressableLine)
        setEditable(true);
    saveFile(filePath);
}

bool CodeEditor::mayOverwriteChangesOnDisk(const QString &path)
{
    if (!documentFile.changedElsewhere(path))
        return true;
    return ask(this, tr("Speichern"),
               tr("Die Datei wurde außerhalb von Quelltor geändert. Trotzdem überschreiben?\n%1")
                   .arg(path));
}

bool CodeEditor::refusesToOverwriteOrigin(const QString &path)
{
    if (!documentFile.isLossyOrigin(path))
        return false;
    warn(this, tr("Speichern"),
         tr("Speichern würde den Inhalt dieser Datei verändern; bitte unter einem "
            "anderen Namen speichern:\n%1")
             .arg(path));
    return true;
}

// Qt takes the text of a cut, copy or drag from QTextDocumentFragment::toPlainText(),
// which turns no-break spaces into spaces and U+2028 into line feeds; the selected
// text itself keeps every character, with U+2029 between blocks.
QMimeData *CodeEditor::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(LineBreak::fileTextOfRawText(textCursor().selectedText()));
    return data;
}

void CodeEditor::insertFromMimeData(const QMimeData *source)
{
    if (!(textInteractionFlags() & Qt::TextEditable) || !source || !source->hasText())
        return;
    // Line ends as a file read gives them: CR LF and a lone CR end a line.
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = textCursor();
    const bool measured = mayWidenPastLimit(cursor, text.size());
    if (measured) {
        const qsizetype tooWide = tooWideAfterReplacing(cursor, text);
        if (tooWide >= 0) {
            warnAboutTooWideLine(tooWide);
            return;
        }
    }
    measuredAhead = measured;
    cursor.insertText(text);
    measuredAhead = false;
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CodeEditor::dropEvent(QDropEvent *event)
{
    // Moving text within the editor takes it out where it was, which can join two lines.
    if (isReadOnly()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    if (editWithinLineLimit([this, event] { QPlainTextEdit::dropEvent(event); }))
        ensureCursorVisible();
}

void CodeEditor::inputMethodEvent(QInputMethodEvent *event)
{
    if (isReadOnly() || !mayWidenPastLimit(textCursor(), event->commitString().size()))
        QPlainTextEdit::inputMethodEvent(event);
    else if (editWithinLineLimit([this, event] { QPlainTextEdit::inputMethodEvent(event); }))
        ensureCursorVisible();
}

bool CodeEditor::editWithinLineLimit(const std::function<void()> &edit)
{
    // Within another such edit the outer one judges the whole.
    if (lineGuardDepth > 0) {
        edit();
        return tooWideLine < 0;
    }
    // A road of Qt's own that left a line too wide is taken back before this edit starts.
    if (takeBackQueued)
        takeBackTooWideEdit();
    tooWideLine = -1;
    ++lineGuardDepth;
    QTextCursor step(document());
    step.beginEditBlock();
    edit();
    step.endEditBlock();
    --lineGuardDepth;
    if (tooWideLine < 0)
        return true;
    takeBackTooWideEdit();
    return false;
}

// An edit can make a line longer by its own text, by taking out the line breaks on either
// side of what it replaces, and, with Return, by the copied indentation of its line: it
// can reach no further than the lines around it and what it brings.
bool CodeEditor::mayWidenPastLimit(const QTextCursor &cursor, qsizetype inserted) const
{
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    qsizetype reach = inserted + 2 * qsizetype(first.length()) + last.length();
    if (first.previous().isValid())
        reach += first.previous().length();
    if (last.next().isValid())
        reach += last.next().length();
    return reach > lineLimit->alwaysFitting();
}

void CodeEditor::takeBackTooWideEdit()
{
    takeBackQueued = false;
    const qsizetype length = tooWideLine;
    tooWideLine = -1;
    if (length < 0)
        return;
    undo();
    // What was taken back is no step to redo.
    document()->clearUndoRedoStacks(QTextDocument::RedoStack);
    warnAboutTooWideLine(length);
}

void CodeEditor::warnAboutTooWideLine(qsizetype length)
{
    warn(this, tr("Bearbeiten"),
         tr("Die Änderung hätte eine Zeile von %1 Zeichen ergeben, zu lang, als dass Klicks und "
            "Eingaben in ihr an der richtigen Stelle landen könnten, und wurde nicht "
            "ausgeführt.")
             .arg(QString::number(length)));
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
    // The editor's undo() and redo() slots, which the menu commands call, do not ask
    // whether the editor is read-only; without a history they have nothing to change.
    // Switching the history off instead would make every pass of the highlighter mark
    // the untouched document modified (without a history, any change of the contents
    // counts as an edit).
    if (!editable)
        document()->clearUndoRedoStacks();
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
    return digits * QFontMetrics(font()).horizontalAdvance(QLatin1Char('9')) + gutterPadding;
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
    const int numberWidth = lineNumberArea->width() - gutterNumberGap;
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
    const QTextBlock block = textCursor().block();
    const bool longLine = block.length() - 1 > longLineLength;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(
            QBrush(palette().color(QPalette::AlternateBase), Qt::SolidPattern));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        // Qt draws a full-width selection by drawing its whole line a second time,
        // which on a line of megabytes doubles the cost of every paint. There the
        // entry holds no cursor, so Qt draws nothing for it, and paintEvent tints
        // the line beneath the text while the entry is the whole list.
        if (!longLine) {
            selection.cursor = textCursor();
            selection.cursor.clearSelection();
        }
        selections.append(selection);
    }

    // Qt repaints the line of an entry with a cursor; the line the editor tints
    // itself it must repaint itself, when the tint comes or goes.
    const int longBlock = longLine && !isReadOnly() ? block.blockNumber() : -1;
    if (longBlock != tintedLongBlock) {
        tintedLongBlock = longBlock;
        viewport()->update();
    }

    // Typing moves the cursor along one line: when the list already is the tint of
    // that line in the same colour, replacing it would only repaint the line twice.
    const QList<QTextEdit::ExtraSelection> current = extraSelections();
    if (selections.size() == 1 && current.size() == 1
        && current.first().cursor.isNull() == selections.first().cursor.isNull()
        && current.first().cursor.block() == selections.first().cursor.block()
        && !current.first().cursor.hasSelection()
        && current.first().format == selections.first().format)
        return;
    setExtraSelections(selections);
}

void CodeEditor::followLongLines(int position, int charsRemoved, int charsAdded)
{
    // A text layout throws its shaped glyphs away after laying out and after each
    // paint, so every blink of the caret, which paints the caret's line and asks
    // where in it the caret stands, shaped a long line anew: on a line of
    // megabytes, most of the time. Long lines keep theirs, as far as the layout can
    // address them: a wider line is only ever shown read-only, and its glyphs would
    // take hundreds of megabytes. An edit that makes an editable line wider than that
    // is taken back.
    const QTextDocument *text = document();
    const QTextBlock last = text->findBlock(position + charsAdded);
    const bool keepsWithinLimit = !isReadOnly() && !unaddressableLine && !measuredAhead;
    bool longLine = false;
    for (QTextBlock block = text->findBlock(position); block.isValid(); block = block.next()) {
        longLine = longLine || block.length() - 1 > longLineLength;
        // Shorter lines are not measured: this runs for every keystroke.
        if (block.length() - 1 > longLineLength
            && (keepsWithinLimit || !block.layout()->cacheEnabled())) {
            if (lineLimit->fits(block.text())) {
                block.layout()->setCacheEnabled(true);
            } else if (keepsWithinLimit) {
                tooWideLine = qMax(tooWideLine, qsizetype(block.length() - 1));
            }
        }
        if (block == last)
            break;
    }
    // A road that is not an edit of the editor's own (a cut from the context menu, the
    // text taken out by a move within it) is taken back once it has ended.
    if (tooWideLine >= 0 && lineGuardDepth == 0 && !takeBackQueued) {
        takeBackQueued = true;
        QMetaObject::invokeMethod(this, &CodeEditor::takeBackTooWideEdit, Qt::QueuedConnection);
    }
    const bool shapesPlainly = font().styleStrategy() & QFont::PreferNoShaping;
    // A new font lays the whole document out anew, which the change under way must not
    // see halfway.
    if (longLine && !shapesPlainly)
        QMetaObject::invokeMethod(
            this, [this] { shapeOnlyWhereNeeded(true); }, Qt::QueuedConnection);
    else if (charsRemoved > 0 && shapesPlainly)
        longLineCheck->start();
}

// Shaping a line with a font's optional features, its ligatures and kerning, takes about
// as long as all the rest of laying it out, and a line is laid out anew at every edit: in a
// line of a megabyte, a tenth of a second for each key. A document that holds a long line
// is laid out without them; Qt still shapes the scripts that cannot be read unshaped.
void CodeEditor::shapeOnlyWhereNeeded(bool holdsLongLine)
{
    const QFont::StyleStrategy wanted = holdsLongLine
        ? QFont::StyleStrategy(chosenStrategy | QFont::PreferNoShaping)
        : chosenStrategy;
    if (font().styleStrategy() == wanted)
        return;
    QFont changed = font();
    changed.setStyleStrategy(wanted);
    setFont(changed);
}

void CodeEditor::checkLongLinesRemain()
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 > longLineLength)
            return;
    }
    shapeOnlyWhereNeeded(false);
}

void CodeEditor::paintLongLineTint(const QRect &rect)
{
    const QList<QTextEdit::ExtraSelection> current = extraSelections();
    if (current.size() != 1 || !current.first().cursor.isNull()
        || !current.first().format.boolProperty(QTextFormat::FullWidthSelection))
        return;
    const QTextBlock block = textCursor().block();
    if (!block.isVisible())
        return;
    const QRectF line = blockBoundingGeometry(block).translated(contentOffset());
    const QRectF tint = QRectF(0, line.top(), viewport()->width(), line.height()) & QRectF(rect);
    if (tint.isEmpty())
        return;
    QPainter painter(viewport());
    painter.fillRect(tint, current.first().format.background());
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

bool CodeEditor::paintLongLinesAlone(const QRect &rect)
{
    // Only long lines of one row each are drawn apart from Qt. Those that keep no glyphs
    // are the lines too wide to address, which followLongLines() leaves without.
    QList<LongLinePainter::Row> rows;
    QTextBlock block = firstVisibleBlock();
    qreal top = contentOffset().y() + blockBoundingGeometry(block).y();
    for (; block.isValid() && top <= rect.bottom(); block = block.next()) {
        const qreal height = blockBoundingRect(block).height();
        if (block.isVisible() && top + height >= rect.top()) {
            if (block.length() - 1 <= longLineLength || block.layout()->lineCount() != 1)
                return false;
            rows.append({block,
                         blockBoundingGeometry(block).translated(contentOffset()).topLeft()
                             + block.layout()->position(),
                         block.layout()->cacheEnabled()});
        }
        top += height;
    }
    if (rows.isEmpty())
        return false;
    const LongLinePainter painter(getPaintContext(), document()->defaultFont(), cursorWidth());
    return painter.paint(viewport(), rect, rows);
}

void CodeEditor::paintEvent(QPaintEvent *event)
{
    paintLongLineTint(event->rect());
    // Qt draws every glyph of a line, wherever the rectangle to paint lies: on a
    // line of megabytes each blink of the caret cost a tenth of a second. The part
    // of a long line in the rectangle is drawn on its own.
    if (!paintLongLinesAlone(event->rect()))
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
    return qBound(0, settings->tabSize(), maxTabSize);
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    // Undo and redo only go back and forth between texts that kept within the limit; a
    // paste measures what it brings itself.
    QTextCursor cursor = textCursor();
    if (isReadOnly() || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::Paste)
        || (!mayWidenPastLimit(cursor, event->text().size())
            && cursor.block() == document()->findBlock(cursor.anchor()))) {
        handleKey(event);
        return;
    }
    // Near long lines, or over a selection of lines (which Tab indents one by one), what a
    // key leaves is measured before it lands, where that is known. Other keys are a step
    // of their own, taken back when they leave a line too wide: Qt then asks where the
    // caret stands before the step has laid its line out, which on a line of megabytes
    // shapes all of it once more.
    if (const std::optional<QString> replacement = replacementByKey(event, cursor)) {
        const qsizetype tooWide = tooWideAfterReplacing(cursor, *replacement);
        if (tooWide >= 0) {
            event->accept();
            warnAboutTooWideLine(tooWide);
            return;
        }
        measuredAhead = true;
        handleKey(event);
        measuredAhead = false;
        return;
    }
    // The layout follows an edit once its step is closed.
    if (editWithinLineLimit([this, event] { handleKey(event); }))
        ensureCursorVisible();
}

std::optional<QString> CodeEditor::replacementByKey(const QKeyEvent *event,
                                                    QTextCursor &cursor) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    if (event->matches(QKeySequence::Cut))
        return cursor.hasSelection() ? std::optional<QString>(QString()) : std::nullopt;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (modifiers != Qt::NoModifier)
            return std::nullopt;
        // Without a selection, only the line break at the caret's side joins two lines.
        if (!cursor.hasSelection()) {
            if (event->key() == Qt::Key_Backspace && cursor.atBlockStart())
                cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd())
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        return QString();
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int tabSize = boundedTabSize();
        const int width = Indentation::copiedWidth(lineStart(cursor.block(), maxCopiedIndent),
                                                   tabSize, maxCopiedIndent);
        return QLatin1Char('\n')
            + Indentation::copiedIndent(width, tabSize, settings->useSpacesForTabs());
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return std::nullopt;
    default:
        break;
    }
    const QString text = event->text();
    if (!plain || text.isEmpty()
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); }))
        return std::nullopt;
    return text;
}

qsizetype CodeEditor::tooWideAfterReplacing(const QTextCursor &cursor, const QString &text) const
{
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    // A keystroke in a line of megabytes is measured where it stands.
    if (first == last && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return LineBreak::endsLine(c.unicode());
        })) {
        const QString line = first.text();
        const int from = cursor.selectionStart() - first.position();
        const int length = cursor.selectionEnd() - cursor.selectionStart();
        return lineLimit->fitsReplacing(line, from, length, text)
            ? -1
            : line.size() - length + text.size();
    }
    const QString lines = first.text().left(cursor.selectionStart() - first.position()) + text
        + last.text().mid(cursor.selectionEnd() - last.position());
    return lineLimit->firstTooLong(lines);
}

void CodeEditor::handleKey(QKeyEvent *event)
{
    const int tabSize = boundedTabSize();
    // The indentation keys edit through their own cursors, which a read-only
    // editor would not stop.
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }

    // Only the plain keys (and Shift with Tab) are the indentation keys; Ctrl+Tab and
    // the like keep what the base class does with them.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Backtab:
        if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
            break;
        unindentLines(tabSize);
        event->accept();
        return;
    case Qt::Key_Tab:
        if (modifiers == Qt::ShiftModifier)
            unindentLines(tabSize);
        else if (modifiers == Qt::NoModifier)
            indent(tabSize);
        else
            break;
        event->accept();
        return;
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier && smartBackspace(tabSize)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With Shift the base class would insert U+2028, which the file would keep
        // as an invisible character; with Ctrl, Alt or Meta it inserts no break at all.
        newLineWithIndent(tabSize);
        event->accept();
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QString CodeEditor::lineStart(const QTextBlock &block, int length) const
{
    const int available = qMin(length, block.length() - 1);
    QString start;
    for (int i = 0; i < available; ++i) {
        const QChar ch = document()->characterAt(block.position() + i);
        start.append(ch);
        if (!ch.isSpace())
            break;
    }
    return start;
}

void CodeEditor::unindentLines(int tabSize)
{
    QTextCursor cursor = textCursor();
    const int firstLine = document()->findBlock(cursor.selectionStart()).blockNumber();
    const int lastLine = document()->findBlock(cursor.selectionEnd()).blockNumber();

    cursor.beginEditBlock();
    for (int line = firstLine; line <= lastLine; ++line) {
        const QTextBlock block = document()->findBlockByNumber(line);
        const int count = Indentation::unindentCount(lineStart(block, qMax(tabSize, 1)), tabSize,
                                                     settings->useSpacesForTabs());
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
            lineCursor.insertText(Indentation::level(tabSize, settings->useSpacesForTabs()));
        }
        cursor.endEditBlock();
        return;
    }

    if (!settings->useSpacesForTabs())
        cursor.insertText(QStringLiteral("\t"));
    else
        cursor.insertText(QString(Indentation::spacesToNextStop(cursor.columnNumber(), tabSize),
                                  QLatin1Char(' ')));
    setTextCursor(cursor);
}

bool CodeEditor::smartBackspace(int tabSize)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !settings->useSpacesForTabs())
        return false;
    const int count
        = Indentation::backspaceCount(lineStart(cursor.block(), cursor.columnNumber()), tabSize);
    if (count == 0)
        return false;
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, count);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
}

void CodeEditor::newLineWithIndent(int tabSize)
{
    QTextCursor cursor = textCursor();
    const int width = Indentation::copiedWidth(lineStart(cursor.block(), maxCopiedIndent), tabSize,
                                               maxCopiedIndent);
    const QString indentation
        = Indentation::copiedIndent(width, tabSize, settings->useSpacesForTabs());
    // One undo step takes back the break together with its indentation.
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(indentation);
    cursor.endEditBlock();
    setTextCursor(cursor);
}
