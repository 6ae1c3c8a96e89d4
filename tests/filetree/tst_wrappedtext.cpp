#include "filetree/wrappedtext.h"

#include "testsupport.h"

#include <QFontMetrics>

// Line breaks go only into runs that a label could not wrap, and nothing of the text is lost.
class TestWrappedText : public QObject
{
    Q_OBJECT

private slots:
    void wrap_data();
    void wrap();
};

void TestWrappedText::wrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widthInCharacters"); // of the widest character of the text
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("short text") << "Datei:\n/a/b" << 10 << QStringList {"Datei:", "/a/b"};
    QTest::newRow("words wider than the width together")
        << "eins zwei drei" << 5 << QStringList {"eins zwei drei"};
    QTest::newRow("long name") << "/a/" + QString(12, 'n') << 5
                               << QStringList {"/a/nnnnn", "nnnnn", "nn"};
    QTest::newRow("long name with a hyphen")
        << "nnnn-nnnnnnn" << 5 << QStringList {"nnnn-nnnnn", "nn"};
    QTest::newRow("run of exactly the width") << "x/nnnnn" << 5 << QStringList {"x/nnnnn"};
    QTest::newRow("surrogate pairs stay whole")
        << QString(QStringLiteral("\U0001F600")).repeated(5) << 2
        << QStringList {QStringLiteral("\U0001F600\U0001F600"),
                        QStringLiteral("\U0001F600\U0001F600"), QStringLiteral("\U0001F600")};
}

void TestWrappedText::wrap()
{
    QFETCH(QString, text);
    QFETCH(int, widthInCharacters);
    QFETCH(QStringList, lines);
    // A fixed-pitch font, so that a width in characters is one in pixels.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QChar character : QStringView(text)) {
        if (!character.isSurrogate())
            widest = qMax(widest, metrics.horizontalAdvance(character));
    }
    if (text.front().isSurrogate())
        widest = metrics.horizontalAdvance(text.left(2));

    const QString wrapped = WrappedText::wrap(text, metrics, widest * widthInCharacters);
    QCOMPARE(wrapped.split(QLatin1Char('\n')), lines);
}

QUELLTOR_TEST_MAIN(TestWrappedText)
#include "tst_wrappedtext.moc"
