/*
 * Tells a DocumentMirror about edits and compares its text with the real result: first for fixed
 * lists of changes, then for random edits of a QString, then for a live QTextDocument that is
 * edited by keys, cursors, undo and rehighlighting. A mirror starts with reset() and then has to
 * hear of each change in order, with the length the text has afterwards or through follow(). It
 * may lose track if isValid() says so; the random tests then reset it from the true text and count
 * how often it kept up.
 */
#include "testsupport.h"

#include "editor/documentmirror.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextDocument>

namespace {

quint32 testSeed()
{
    const quint32 seed = qEnvironmentVariableIsSet("QUELLTOR_SEED")
        ? quint32(qEnvironmentVariableIntValue("QUELLTOR_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("seed %u (set QUELLTOR_SEED to repeat)", seed);
    return seed;
}

// Marks every "x" bold, so that each edit also makes the document report the
// blocks it formats again as changed.
class MarkingHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // The search goes on one past the last hit. After an "x" at the very end, it starts at the
        // end of the text and returns -1, which ends the loop.
        for (qsizetype i = text.indexOf(QLatin1Char('x')); i >= 0;
             i = text.indexOf(QLatin1Char('x'), i + 1))
            setFormat(int(i), 1, bold);
    }
};

// Lines, tabs, a non-ASCII letter, a no-break space and a line separator.
QString randomText(QRandomGenerator &random, int maxLength,
                   const QString &alphabet = QStringLiteral("ab x\t{}\n\u00e4\u00a0\u2028"))
{
    QString text;
    // bounded() excludes its limit, so the length runs from 0 to maxLength, and an empty text is a
    // possible result.
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(random.bounded(int(alphabet.size())));
    return text;
}

} // namespace

// The mirror has to give exactly the text the document holds, or admit that it
// cannot: a wrong text would end up in a recovery copy.
class TestDocumentMirror : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void followsStringEdits();
    void followsTheDocument();
};

void TestDocumentMirror::changes_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("removals");
    QTest::addColumn<QStringList>("additions");
    QTest::addColumn<QString>("expected"); // empty and "invalid": the mirror gave up

    // Each position refers to the text as the earlier changes left it: "ab" becomes "axb", "axyb"
    // and then "axyzb".
    QTest::newRow("typing in one place") << "ab" << QList<int> {1, 2, 3} << QList<int> {0, 0, 0}
                                         << QStringList {"x", "y", "z"} << "axyzb";
    QTest::newRow("typing and backspace") << "ab" << QList<int> {1, 2, 2} << QList<int> {0, 0, 1}
                                          << QStringList {"x", "y", ""} << "axb";
    // The removals eat backwards past the start of the inserted text: "abxcd", then "axcd", then
    // "xcd".
    QTest::newRow("backspace before the typed run")
        << "abcd" << QList<int> {2, 1, 0} << QList<int> {0, 1, 1} << QStringList {"x", "", ""}
        << "xcd";
    // Traced: removing "8" gives "012345679", inserting "ab" gives "0ab12345679", and replacing
    // "34" at position 5 by "C" gives the expected text.
    QTest::newRow("edits far apart") << "0123456789" << QList<int> {8, 1, 5} << QList<int> {1, 0, 2}
                                     << QStringList {"", "ab", "C"} << "0ab12C5679";
    QTest::newRow("everything replaced")
        << "old" << QList<int> {0} << QList<int> {3} << QStringList {"new text"} << "new text";
    // Position 2 plus 2 removed characters reaches 4 in a text of 3. The length handed over, 3 - 2
    // = 1, adds up, so the range itself has to be found wrong.
    QTest::newRow("removal beyond the end")
        << "abc" << QList<int> {2} << QList<int> {2} << QStringList {""} << "invalid";
    QTest::newRow("negative position")
        << "abc" << QList<int> {-1} << QList<int> {0} << QStringList {"x"} << "invalid";
}

void TestDocumentMirror::changes()
{
    QFETCH(QString, base);
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, removals);
    QFETCH(QStringList, additions);
    QFETCH(QString, expected);

    DocumentMirror mirror;
    mirror.reset(base);
    QString text = base;
    for (int i = 0; i < positions.size(); ++i) {
        const qsizetype newLength = text.size() - removals.at(i) + additions.at(i).size();
        mirror.change(positions.at(i), removals.at(i), additions.at(i), newLength);
        // The rows that expect "invalid" hold ranges that do not fit the text, so the local copy
        // is left alone for them.
        if (expected != QLatin1String("invalid"))
            text.replace(positions.at(i), removals.at(i), additions.at(i));
    }
    QCOMPARE(mirror.isValid(), expected != QLatin1String("invalid"));
    QCOMPARE(mirror.text(), expected == QLatin1String("invalid") ? QString() : expected);

    // A change whose length does not add up is not followed either.
    mirror.reset(base);
    // One character is added, but the old length is reported instead of the old length plus one.
    mirror.change(0, 0, QStringLiteral("x"), base.size());
    QVERIFY(!mirror.isValid());
}

void TestDocumentMirror::followsStringEdits()
{
    QRandomGenerator random(testSeed());
    QString text = randomText(random, 200);
    DocumentMirror mirror;
    mirror.reset(text);
    int kept = 0;
    for (int step = 0; step < 5000; ++step) {
        const int position = random.bounded(int(text.size()) + 1);
        // The bound is what is left behind the position, so a removal cannot pass the end.
        // Dividing by four keeps it to a quarter of that: position 20 of 100 removes 20 characters
        // at most.
        const int removed = random.bounded(int(text.size()) - position + 1) / 4;
        // Mostly typing next to the last change, as a user does.
        const QString added = randomText(random, random.bounded(8) == 0 ? 30 : 2);
        // The text is edited first because the mirror is given the length after the change.
        text.replace(position, removed, added);
        mirror.change(position, removed, added, text.size());
        if (!mirror.isValid()) {
            mirror.reset(text);
            continue;
        }
        ++kept;
        QCOMPARE(mirror.text(), text);
    }
    // Giving up is allowed only where the edits pile up.
    QVERIFY2(kept > 4500, qPrintable(QString::number(kept)));
}

void TestDocumentMirror::followsTheDocument()
{
    QRandomGenerator random(testSeed());
    QPlainTextEdit editor;
    QTextDocument *document = editor.document();
    MarkingHighlighter highlighter(document);
    editor.setPlainText(QStringLiteral("first x line\n\tsecond\nthird x\n"));
    DocumentMirror mirror;
    // toRawText() keeps paragraph separators and no-break spaces as they are, while toPlainText()
    // would turn them into newlines and spaces and hide a difference.
    mirror.reset(document->toRawText());
    connect(document, &QTextDocument::contentsChange, &editor,
            [&](int position, int removed, int added) {
                mirror.follow(*document, position, removed, added);
            });

    int kept = 0;
    const int steps = 1500;
    for (int step = 0; step < steps; ++step) {
        QTextCursor cursor(document);
        // characterCount() includes the final paragraph separator. One less is the last valid
        // cursor position, and the random position may be exactly there.
        const int length = document->characterCount() - 1;
        cursor.setPosition(random.bounded(length + 1));
        switch (random.bounded(10)) {
        case 0:
        case 1:
        case 2:
            editor.setTextCursor(cursor);
            QTest::keyClicks(&editor, randomText(random, 3, QStringLiteral("ab x{}")));
            break;
        case 3:
            editor.setTextCursor(cursor);
            QTest::keyClick(&editor, random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 4:
            editor.setTextCursor(cursor);
            QTest::keyClick(&editor, Qt::Key_Return);
            break;
        case 5:
            // Keeping the anchor selects a random range, which the inserted text then replaces in
            // one change.
            cursor.setPosition(random.bounded(length + 1), QTextCursor::KeepAnchor);
            cursor.insertText(randomText(random, 120));
            break;
        case 6:
            // One edit block that changes two places, as a replace-all does.
            cursor.beginEditBlock();
            cursor.insertText(QStringLiteral("x"));
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(randomText(random, 5));
            cursor.endEditBlock();
            break;
        case 7:
            // With an empty undo or redo stack nothing happens, and the mirror has to match
            // unchanged.
            if (random.bounded(2))
                document->undo();
            else
                document->redo();
            break;
        case 8:
            // Emptying the document happens in about one of 200 steps, so most steps work on some
            // text. Otherwise rehighlighting reports changed blocks whose text is the same.
            if (random.bounded(20) == 0) {
                cursor.select(QTextCursor::Document);
                cursor.removeSelectedText();
            } else {
                highlighter.rehighlight();
            }
            break;
        default:
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(randomText(random, 4));
            break;
        }
        // After giving up, the mirror has to start again from the document's present text, or the
        // following steps could not test it.
        if (!mirror.isValid()) {
            mirror.reset(document->toRawText());
            continue;
        }
        ++kept;
        QCOMPARE(mirror.text(), document->toRawText());
    }
    // At least nine out of ten steps must be followed, which is more than 1350 of 1500. Without
    // this limit, a mirror that always gave up would pass.
    QVERIFY2(kept > steps * 9 / 10, qPrintable(QString::number(kept)));

    // A whole new text is a change too.
    editor.setPlainText(QStringLiteral("new\ntext"));
    QVERIFY(!mirror.isValid() || mirror.text() == document->toRawText());
}

QUELLTOR_TEST_MAIN(TestDocumentMirror)
#include "tst_documentmirror.moc"
