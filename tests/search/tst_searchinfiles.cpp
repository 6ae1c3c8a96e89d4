#include "search/searchinfiles.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Match = FileSearchPanel::Match;

namespace {

struct Options
{
    bool caseSensitive = false;
    bool wholeWord = false;
    bool useRegex = false;
    QStringList namePatterns;
};

QFuture<QList<Match>> startSearch(const QString &root, const QString &term, const Options &options)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), searchInFiles, root, term,
                             options.caseSensitive, options.wholeWord, options.useRegex,
                             options.namePatterns);
}

QList<Match> search(const QString &root, const QString &term, const Options &options = {})
{
    return startSearch(root, term, options).result();
}

// "path below root:line:text", the files in the order of the first record of each, so that
// a table can list them without depending on the order in which the folder is read.
QStringList describe(const QList<Match> &matches, const QString &root)
{
    QStringList files;
    for (const Match &match : matches) {
        if (!files.contains(match.filePath))
            files << match.filePath;
    }
    std::sort(files.begin(), files.end());
    QStringList lines;
    for (const QString &file : files) {
        for (const Match &match : matches) {
            if (match.filePath == file) {
                lines << QStringLiteral("%1:%2:%3")
                             .arg(QDir(root).relativeFilePath(file), QString::number(match.line),
                                  match.lineText);
            }
        }
    }
    return lines;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The plain reading that the task's results have to equal.
QList<Match> readLineByLine(const QString &root, const QString &term, const Options &options)
{
    QString pattern = options.useRegex ? term : QRegularExpression::escape(term);
    if (options.wholeWord)
        pattern = QStringLiteral("\\b%1\\b").arg(pattern);
    const QRegularExpression expression(pattern,
                                        options.caseSensitive
                                            ? QRegularExpression::NoPatternOption
                                            : QRegularExpression::CaseInsensitiveOption);
    QList<Match> matches;
    if (!expression.isValid())
        return matches;
    const QStringList filters
        = options.namePatterns.isEmpty() ? QStringList {"*"} : options.namePatterns;
    QDirIterator it(root, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        int number = 0;
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            ++number;
            if (expression.match(line).hasMatch())
                matches.append({path, number, line});
        }
    }
    return matches;
}

QString firstDifference(const QList<Match> &actual, const QList<Match> &expected)
{
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        const Match &a = actual.at(i);
        const Match &e = expected.at(i);
        if (a.filePath != e.filePath || a.line != e.line || a.lineText != e.lineText) {
            return QStringLiteral("record %1: got %2:%3 (%4 chars), expected %5:%6 (%7 chars)")
                .arg(i)
                .arg(a.filePath)
                .arg(a.line)
                .arg(a.lineText.size())
                .arg(e.filePath)
                .arg(e.line)
                .arg(e.lineText.size());
        }
    }
    if (actual.size() != expected.size())
        return QStringLiteral("got %1 records, expected %2")
            .arg(actual.size())
            .arg(expected.size());
    return {};
}

} // namespace

class TestSearchInFiles : public QObject
{
    Q_OBJECT

private slots:
    void findsLines_data();
    void findsLines();
    void recordsFollowTheDirectoryIterator();
    void emptyMatchingExpressionMatchesEveryLine();
    void faultyRootFindsNothing_data();
    void faultyRootFindsNothing();
    void specialEntriesNeverBlockTheScan();
    void unreadableEntriesAreSkipped();
    void binaryAndInvalidUtf8AreReadAsText();
    void matchesTheTextStreamReading_data();
    void matchesTheTextStreamReading();
    void matchesTheTextStreamReadingOnRandomFiles();

private:
    void makeFixtureTree(const QString &root);
};

void TestSearchInFiles::makeFixtureTree(const QString &root)
{
    writeFile(root + "/words.c",
              "int foo();\n"
              "foobar\n"
              "foo_bar\n"
              "a foo b\n"
              "FOO\n"
              "foo foo foo\n"
              "nothing here\n");
    writeFile(root + "/other.cpp", "foo in cpp\n");
    writeFile(root + "/sub/deeper/nested.c", "  deep foo  \n");
    writeFile(root + "/.hidden/secret.c", "foo in hidden folder\n");
    writeFile(root + "/.dotfile.c", "foo in hidden file\n");
    writeFile(root + "/page.php", "<?php foo(); ?>\n");
    writeFile(root + "/notes.txt", "foo in text\n");
    writeFile(root + "/crlf.c", "first\r\nsecond foo\r\n");
    writeFile(root + "/case.c", "ABC\nabc\n");
    writeFile(root + "/arrows.c", "a->b\na -> b\n");
    writeFile(root + "/alternation.c", "foobar\nxbar\nbarx\nxfoo\n");
    writeFile(root + "/unicode.c", "über\n\u212A\nplain k\n");
    writeFile(root + "/nofinal.c", "last foo");
}

void TestSearchInFiles::findsLines_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("useRegex");
    QTest::addColumn<QStringList>("namePatterns");
    QTest::addColumn<QStringList>("expected");

    const QStringList c {"*.c"};
    QTest::newRow("literal, case-insensitive, one record per line")
        << "foo" << false << false << false << c
        << QStringList {"crlf.c:2:second foo",
                        "nofinal.c:1:last foo",
                        "sub/deeper/nested.c:1:  deep foo  ",
                        "words.c:1:int foo();",
                        "words.c:2:foobar",
                        "words.c:3:foo_bar",
                        "words.c:4:a foo b",
                        "words.c:5:FOO",
                        "words.c:6:foo foo foo",
                        "alternation.c:1:foobar",
                        "alternation.c:4:xfoo"};
    QTest::newRow("whole word skips foobar and foo_bar")
        << "foo" << false << true << false << QStringList {"words.c"}
        << QStringList {"words.c:1:int foo();", "words.c:4:a foo b", "words.c:5:FOO",
                        "words.c:6:foo foo foo"};
    QTest::newRow("case-insensitive abc finds ABC")
        << "abc" << false << false << false << QStringList {"case.c"}
        << QStringList {"case.c:1:ABC", "case.c:2:abc"};
    QTest::newRow("case-sensitive abc skips ABC")
        << "abc" << true << false << false << QStringList {"case.c"}
        << QStringList {"case.c:2:abc"};
    QTest::newRow("whole word -> needs word characters beside it")
        << "->" << false << true << false << QStringList {"arrows.c"}
        << QStringList {"arrows.c:1:a->b"};
    QTest::newRow("regex characters are literal without regex mode")
        << "a.b" << false << false << false << QStringList {"arrows.c"} << QStringList {};
    QTest::newRow("regex alternation binds looser than the word boundaries")
        << "foo|bar" << false << true << true << QStringList {"alternation.c"}
        << QStringList {"alternation.c:1:foobar", "alternation.c:2:xbar"};
    QTest::newRow("invalid regex finds nothing")
        << "(foo" << false << false << true << QStringList {} << QStringList {};
    QTest::newRow("non-ASCII letters are no word characters")
        << "ber" << false << true << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:1:über"};
    QTest::newRow("ASCII term matches the Kelvin sign case-insensitively")
        << "k" << false << false << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:2:\u212A", "unicode.c:3:plain k"};
    QTest::newRow("Kelvin sign is not a k case-sensitively")
        << "k" << true << false << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:3:plain k"};
    QTest::newRow("no patterns search every file that is not hidden")
        << "foo in" << false << false << false << QStringList {}
        << QStringList {"notes.txt:1:foo in text", "other.cpp:1:foo in cpp"};
    QTest::newRow("patterns ignore case and match whole names")
        << "foo" << false << false << false << QStringList {"*.PHP", "*.C"}
        << QStringList {"crlf.c:2:second foo",
                        "nofinal.c:1:last foo",
                        "page.php:1:<?php foo(); ?>",
                        "sub/deeper/nested.c:1:  deep foo  ",
                        "words.c:1:int foo();",
                        "words.c:2:foobar",
                        "words.c:3:foo_bar",
                        "words.c:4:a foo b",
                        "words.c:5:FOO",
                        "words.c:6:foo foo foo",
                        "alternation.c:1:foobar",
                        "alternation.c:4:xfoo"};
    QTest::newRow("crlf line ends are dropped")
        << "second" << false << false << false << QStringList {"crlf.c"}
        << QStringList {"crlf.c:2:second foo"};
}

void TestSearchInFiles::findsLines()
{
    QFETCH(QString, term);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, useRegex);
    QFETCH(QStringList, namePatterns);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    makeFixtureTree(dir.path());
    const QList<Match> matches
        = search(dir.path(), term, {caseSensitive, wholeWord, useRegex, namePatterns});
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.section(':', 0, 0) < b.section(':', 0, 0);
    });
    QCOMPARE(describe(matches, dir.path()), expected);
    for (const Match &match : matches)
        QVERIFY2(QFileInfo(match.filePath).isAbsolute(), qPrintable(match.filePath));
}

void TestSearchInFiles::recordsFollowTheDirectoryIterator()
{
    QTemporaryDir dir;
    for (int i = 0; i < 20; ++i)
        writeFile(dir.filePath(QStringLiteral("f%1/file%1.c").arg(i)), "hit\nmiss\nhit\n");

    QStringList iterated;
    QDirIterator it(dir.path(), {"*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        iterated << it.next();

    QStringList reported;
    QList<int> lines;
    for (const Match &match : search(dir.path(), "hit")) {
        reported << match.filePath;
        lines << match.line;
    }
    QStringList expectedFiles;
    QList<int> expectedLines;
    for (const QString &path : iterated) {
        expectedFiles << path << path;
        expectedLines << 1 << 3;
    }
    QCOMPARE(reported, expectedFiles);
    QCOMPARE(lines, expectedLines);
}

void TestSearchInFiles::emptyMatchingExpressionMatchesEveryLine()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.c"), "one\n\nthree\n");
    writeFile(dir.filePath("b.c"), QByteArray(100000, '\n'));
    const QList<Match> matches = search(dir.path(), "x*", {false, false, true, {}});
    QCOMPARE(matches.size(), 3 + 100000);
    const QStringList described = describe(matches, dir.path());
    QCOMPARE(described.mid(0, 3), (QStringList {"a.c:1:one", "a.c:2:", "a.c:3:three"}));
    QCOMPARE(described.last(), QStringLiteral("b.c:100000:"));
}

void TestSearchInFiles::faultyRootFindsNothing_data()
{
    QTest::addColumn<QString>("below"); // below the temporary folder
    QTest::newRow("missing root") << "does/not/exist";
    QTest::newRow("root is a file") << "plain.c";
    QTest::newRow("empty folder") << "empty";
}

void TestSearchInFiles::faultyRootFindsNothing()
{
    QFETCH(QString, below);
    QTemporaryDir dir;
    writeFile(dir.filePath("plain.c"), "foo\n");
    QVERIFY(QDir(dir.path()).mkdir("empty"));
    QCOMPARE(search(dir.filePath(below), "foo").size(), 0);
}

void TestSearchInFiles::specialEntriesNeverBlockTheScan()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("real.c"), "foo\n");
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.c"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Should the FIFO ever get through, a writer that comes and goes releases the blocked
    // reader, so that the test fails instead of hanging.
    const auto releaseFifo = qScopeGuard([&fifo] {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    const QByteArray socketPath = QFile::encodeName(dir.filePath("socket.c"));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socketFd >= 0);
    const auto closeSocket = qScopeGuard([socketFd] { ::close(socketFd); });
    QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // The directory iterator lets links to FIFOs and devices through; reading one would
    // block (like this one) or never end (like a link to /dev/zero).
    QVERIFY(QFile::link(dir.filePath("fifo.c"), dir.filePath("fifo-link.c")));
    QVERIFY(QFile::link(dir.filePath("gone.c"), dir.filePath("dangling.c")));
    QVERIFY(QDir(dir.path()).mkdir("loop"));
    QVERIFY(QFile::link(dir.path(), dir.filePath("loop/back")));
    QVERIFY(QFile::link(dir.filePath("real.c"), dir.filePath("alias.c")));

    QFuture<QList<Match>> future = startSearch(dir.path(), "foo", {});
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 20000);
    QCOMPARE(describe(future.result(), dir.path()),
             (QStringList {"alias.c:1:foo", "real.c:1:foo"}));
}

void TestSearchInFiles::unreadableEntriesAreSkipped()
{
    if (::geteuid() == 0)
        QSKIP("root reads files and folders whatever their permissions say");
    QTemporaryDir dir;
    writeFile(dir.filePath("open.c"), "foo\n");
    writeFile(dir.filePath("locked.c"), "foo\n");
    writeFile(dir.filePath("closed/inside.c"), "foo\n");
    QVERIFY(QFile::setPermissions(dir.filePath("locked.c"), {}));
    QVERIFY(QFile::setPermissions(dir.filePath("closed"), {}));
    const auto restore = qScopeGuard([&dir] {
        QFile::setPermissions(dir.filePath("closed"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QCOMPARE(describe(search(dir.path(), "foo"), dir.path()), QStringList {"open.c:1:foo"});
}

void TestSearchInFiles::binaryAndInvalidUtf8AreReadAsText()
{
    QTemporaryDir dir;
    QByteArray binary = "bin";
    QRandomGenerator generator(7);
    for (int i = 0; i < 300000; ++i)
        binary += char(generator.bounded(256));
    binary += "\nneedle \xFF\xFE tail\n";
    writeFile(dir.filePath("blob.bin"), binary);

    const QList<Match> matches = search(dir.path(), "needle");
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().lineText, QStringLiteral("needle \uFFFD\uFFFD tail"));
    QCOMPARE(firstDifference(matches, readLineByLine(dir.path(), "needle", {})), QString());
    QCOMPARE(firstDifference(search(dir.path(), "."), readLineByLine(dir.path(), ".", {})),
             QString());
}

void TestSearchInFiles::matchesTheTextStreamReading_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("useRegex");

    QTest::newRow("literal") << "Ab" << false << false << false;
    QTest::newRow("literal k, Kelvin sign included") << "k" << false << false << false;
    QTest::newRow("literal with regex characters") << "a.b(" << false << false << false;
    QTest::newRow("non-ASCII literal") << "ä" << false << false << false;
    QTest::newRow("whole word") << "foo" << false << true << false;
    QTest::newRow("case-sensitive") << "Ab" << true << false << false;
    QTest::newRow("case-sensitive whole word") << "foo" << true << true << false;
    QTest::newRow("regex") << "^a.*b$" << false << false << true;
    QTest::newRow("regex replacement character") << "\\x{FFFD}" << true << false << true;
    QTest::newRow("regex byte order mark") << "\\x{FEFF}" << true << false << true;
    QTest::newRow("regex empty line") << "^$" << false << false << true;
}

void TestSearchInFiles::matchesTheTextStreamReading()
{
    QFETCH(QString, term);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, useRegex);

    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/crlf.c", "ab foo\r\nAB\r\n\r\nk\r\n");
    writeFile(root + "/lone-cr.c", "a\rb\nfo\ro\nk\r\r\n");
    writeFile(root + "/invalid.c",
              "\xE2\x82\nab \xFF\xC0\x80 foo\n\xF0\x9F"
              "ab\nend\xE2\x82");
    writeFile(root + "/bom.c",
              "\xEF\xBB\xBF"
              "ab\n\xEF\xBB\xBF"
              "foo\n");
    writeFile(root + "/utf16.c",
              QByteArray("\xFF\xFE"
                         "a\0b\0\n\0",
                         8));
    writeFile(root + "/nofinal.c", "foo\nlast ab");
    writeFile(root + "/only-cr.c", "\r\r");
    writeFile(root + "/MixedCase.C", "Foo AB\n\u00C4rger \u212A\n");
    writeFile(root + "/.hidden/inside.c", "ab foo\n");
    writeFile(root + "/sub/.dot.c", "ab foo\n");
    writeFile(root + "/sub/deeper/ok.c", "ab foo\n");

    QByteArray longLines;
    longLines += QByteArray(300000, 'x') + " ab foo\n";
    longLines += QByteArray(20000, ' ')
        + "a\xC3\xA4"
          "b\n";
    longLines += QByteArray(70000, 'k');
    writeFile(root + "/long.c", longLines);

    // The text stream reads 16 KiB blocks: sequences cut by a block boundary and carriage
    // returns after the last line feed that reach into the next block.
    for (int cut = 1; cut <= 4; ++cut) {
        QByteArray split(16384 - cut, 'a');
        split += "\xF0\x9F\x98\x80\n"
                 "ab\n\xE2\x82\n"
                 "b\n";
        writeFile(root + QStringLiteral("/split%1.c").arg(cut), split);
        // Here the stream's decoder takes the line feed after the boundary into the broken
        // sequence, so two lines come out as one.
        QByteArray broken(16384 - cut, 'a');
        broken += QByteArray("\xF0\x9F\x98\x80").left(cut) + "\nab\n\xE2\nfoo\n";
        writeFile(root + QStringLiteral("/broken%1.c").arg(cut), broken);
    }
    QByteArray trailing = QByteArray(16383, 'a') + "\n";
    writeFile(root + "/trailing-cr.c", trailing + "\r");
    writeFile(root + "/trailing-sequence.c", trailing + "\xE2");
    writeFile(root + "/trailing-cr-same-block.c", "ab\n\r\r");

    const Options options {caseSensitive, wholeWord, useRegex, {}};
    const QList<Match> expected = readLineByLine(root, term, options);
    QCOMPARE(firstDifference(search(root, term, options), expected), QString());
}

void TestSearchInFiles::matchesTheTextStreamReadingOnRandomFiles()
{
    // Pieces that are awkward for a reader of raw bytes, in random order and at random
    // places relative to the text stream's blocks.
    const QByteArray pieces[] = {"a",
                                 "b",
                                 "k",
                                 "K",
                                 "ab",
                                 "\n",
                                 "\n",
                                 "\r",
                                 "\r\n",
                                 "\xE2",
                                 "\x82",
                                 "\xAC",
                                 "\xE2\x84\xAA",
                                 "\xEF\xBB\xBF",
                                 "\xFF",
                                 "\xFE",
                                 QByteArray(1, '\0'),
                                 "\xC3\xA4",
                                 "\xF0\x9F",
                                 " ",
                                 "_"};
    QRandomGenerator generator(20261220);
    QTemporaryDir dir;
    for (int i = 0; i < 120; ++i) {
        const int size = i % 3 == 0
            ? int(generator.bounded(60))
            : 16384 * int(generator.bounded(1, 4)) + int(generator.bounded(-40, 40));
        QByteArray data;
        while (data.size() < size) {
            if (generator.bounded(60) == 0)
                data += QByteArray(int(generator.bounded(1, 4000)),
                                   generator.bounded(2) ? 'x' : '\r');
            else
                data += pieces[generator.bounded(int(std::size(pieces)))];
        }
        writeFile(dir.filePath(QStringLiteral("f%1.c").arg(i)), data);
    }

    const QList<std::pair<QString, Options>> searches {
        {"ab", {}},
        {"k", {}},
        {"K", {true, false, false, {}}},
        {"ab", {false, true, false, {}}},
        {"b$|^a", {false, false, true, {}}},
        {"", {false, false, true, {}}},
    };
    for (const auto &[term, options] : searches) {
        const QList<Match> expected = readLineByLine(dir.path(), term, options);
        QCOMPARE(firstDifference(search(dir.path(), term, options), expected), QString());
    }
}

QUELLTOR_TEST_MAIN(TestSearchInFiles)
#include "tst_searchinfiles.moc"
