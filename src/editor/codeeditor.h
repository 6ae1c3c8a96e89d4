#pragma once

#include "editor/documentfile.h"
#include "editor/linewidthlimit.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <optional>

class LineNumberArea;
class QTextBlock;
class Settings;
class SyntaxHighlighter;

// The text widget of one tab: loads and saves its file, paints the line-number
// gutter, the current line and the indentation guides, and indents with the keys.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    CodeEditor(Settings *settings, QWidget *parent = nullptr);

    // Bounds on stored preferences that would otherwise make the editor insert
    // millions of characters, overflow pixel arithmetic or draw unusable text.
    static constexpr int maxTabSize = 64;
    static constexpr qreal minFontPointSize = 4;
    static constexpr qreal maxFontPointSize = 144;
    static constexpr int minFontPixelSize = 4;
    static constexpr int maxFontPixelSize = 192;
    static constexpr int maxCopiedIndent = 1 << 20;
    // Lines longer than this many characters get their current-line tint painted
    // by the editor instead of by Qt (highlightCurrentLine says why).
    static constexpr int longLineLength = 20000;

    bool loadFile(const QString &path);
    // Whether the last loadFile refused the file for its size: then no tab should
    // stand for it.
    bool refusedAsTooLarge() const { return tooLarge; }
    // Whether `file` (a stamp of what a path names) is the file the text was last read
    // from or written to.
    bool holdsFile(const TextFile::Stamp &file) const { return documentFile.holds(file); }
    // Keeps the text read-only because another tab edits the same file under
    // `otherPath`: two buffers of one file would overwrite each other's saves.
    void keepReadOnlyBesides(const QString &otherPath);
    bool saveFile(const QString &path);
    void saveFileAs();
    // Tells saveFileAs() which paths another document holds; a save as onto one of
    // them is refused.
    void setPathTakenCheck(std::function<bool(const QString &path)> check);
    // While set, the warnings of loadFile go here instead of into a message box, for
    // whoever shows them once there is a window to show them over.
    using WarningSink = std::function<void(const QString &title, const QString &text)>;
    void setLoadWarningSink(WarningSink sink);

    // The editor's message boxes, which show names and paths as they are, never as
    // markup.
    static void warn(QWidget *parent, const QString &title, const QString &text);
    static bool ask(QWidget *parent, const QString &title, const QString &text);

    // Makes `edit` one step of the history and takes it back, with a warning, when it
    // leaves a line wider than the layout can address: clicks and typed text would land
    // at the end of the text there. Says whether the edit stays.
    bool editWithinLineLimit(const std::function<void()> &edit);

    int lineNumberAreaWidth();
    void lineNumberAreaPaintEvent(QPaintEvent *event);

signals:
    void fileSaved(QString filePath);

private slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect &rect, int dy);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    int boundedTabSize() const;
    int gutterWidthFor(int blocks) const;
    void measureDigitInk();

    // One line of the gutter, rows top to bottom - 1; number 0 stands for the
    // empty rows below the last line.
    struct GutterRow
    {
        int top;
        int bottom;
        int number;
        bool current;
        bool operator==(const GutterRow &other) const
        {
            return top == other.top && bottom == other.bottom && number == other.number
                && current == other.current;
        }
    };
    struct GutterLook
    {
        int width;
        QColor background;
        QColor number;
        QColor current;
        QFont font;
        bool operator==(const GutterLook &other) const
        {
            return width == other.width && background == other.background && number == other.number
                && current == other.current && font == other.font;
        }
    };
    GutterLook gutterLook() const;
    bool gutterAlreadyShows(const QRect &rows);
    void placeLineNumberArea();
    void followLongLines(int position, int charsRemoved, int charsAdded);
    void shapeOnlyWhereNeeded(bool holdsLongLine);
    void checkLongLinesRemain();
    bool mayWidenPastLimit(const QTextCursor &cursor, qsizetype inserted) const;
    // The length of the first line too wide that replacing the selection of `cursor` by
    // `text` would leave, or -1.
    qsizetype tooWideAfterReplacing(const QTextCursor &cursor, const QString &text) const;
    // What `event` puts in place of the selection of `cursor`, which it widens to what the
    // key takes out; nothing when that is not known before the key is handled.
    std::optional<QString> replacementByKey(const QKeyEvent *event, QTextCursor &cursor) const;
    void takeBackTooWideEdit();
    void warnAboutTooWideLine(qsizetype length);
    void handleKey(QKeyEvent *event);
    void paintLongLineTint(const QRect &rect);
    bool paintLongLinesAlone(const QRect &rect);
    void chooseHighlighter(const QString &path);
    void setEditable(bool editable);
    // Asks before a save writes over the file another program changed since it was
    // read or saved.
    bool mayOverwriteChangesOnDisk(const QString &path);
    bool refusesToOverwriteOrigin(const QString &path);
    void warnAboutLoad(const QString &title, const QString &text);
    // The start of `block`, at most `length` characters, ending after its first
    // character that is not whitespace: the indentation keys need no more of a line.
    QString lineStart(const QTextBlock &block, int length) const;
    void unindentLines(int tabSize);
    void indent(int tabSize);
    bool smartBackspace(int tabSize);
    void newLineWithIndent(int tabSize);

    Settings *settings;
    LineNumberArea *lineNumberArea;
    // The font strategy the settings chose, without what a long line adds to it.
    QFont::StyleStrategy chosenStrategy;
    QTimer *longLineCheck;
    SyntaxHighlighter *highlighter = nullptr;

    // Which files the text may be written to.
    DocumentFile documentFile;
    std::function<bool(const QString &path)> pathTaken;
    WarningSink loadWarningSink;
    bool tooLarge = false;

    // The rows, counted from the top of a line, that the digits of a line number
    // can colour in the font they were measured in.
    QFont digitInkFont;
    bool digitInkMeasured = false;
    int digitInkTop = 0;
    int digitInkBottom = 0;

    // What the gutter's pixels show, row by row, as far as it is known; a repaint
    // of rows that already show their lines would only cost time.
    QList<GutterRow> shownGutterRows;
    GutterLook shownGutterLook {};

    // Whether the text has a line too wide for the layout to address, which keeps
    // the editor read-only, whatever the road.
    bool unaddressableLine = false;
    // The font and the tab stops are the editor's for good, and so is this.
    std::optional<LineWidthLimit> lineLimit;
    // How deep editWithinLineLimit() runs, and the length of a line too wide that an
    // edit left since it started, or -1.
    int lineGuardDepth = 0;
    qsizetype tooWideLine = -1;
    bool takeBackQueued = false;
    // Set while an edit runs whose lines were measured before it landed.
    bool measuredAhead = false;

    // The number of the long line whose tint the editor paints, or -1.
    int tintedLongBlock = -1;

public:
    // The file the text was read from or chosen by the last save-as; empty until
    // one of them happens. Public because the panel copies it into its tab.
    QString filePath;
};
