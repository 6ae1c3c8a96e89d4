/*
 * Checks that searchInFiles, run on the global thread pool, gives the records of a plain scan in
 * the same order. Tables on small trees cover the matching rules, and further tests cover the
 * record limit, faulty roots, special files and permissions. The larger tests compare with
 * scanSequentially, which reads each file through TextFile and splits it where QTextDocument
 * would. Where a tree can hold more hits than are shown, the reference list is cut at
 * shownMatchLimit plus one, because the search returns no more than that.
 */
#include "search/searchinfiles.h"

#include "editor/textfile.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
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

// The tests fill this by position, as in {false, true, false, {}} for a whole word search, so a
// change in the order of the fields changes what they search for.
struct Options
{
    bool caseSensitive = false;
    bool wholeWord = false;
    bool useRegex = false;
    // An empty list lets every file name through.
    QStringList namePatterns;
};

QFuture<QList<Match>> startSearch(const QString &root, const QString &term, const Options &options)
{
    // QtConcurrent::run keeps copies of the arguments, so the caller's strings and options need
    // not outlive the call.
    return QtConcurrent::run(QThreadPool::globalInstance(), searchInFiles, root, term,
                             options.caseSensitive, options.wholeWord, options.useRegex,
                             options.namePatterns);
}

QList<Match> search(const QString &root, const QString &term, const Options &options = {})
{
    // Waiting for the result blocks the calling thread, so a scan that never ends would hang the
    // test here. A test that has to notice this needs startSearch and a timeout.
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
    // All paths begin with the same root, so sorting the full paths gives the same order as
    // sorting the parts below it.
    std::sort(files.begin(), files.end());
    QStringList lines;
    for (const QString &file : files) {
        // Going through the matches again for each file keeps the records of one file in the order
        // in which the search returned them.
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

// Creates missing parent folders and replaces the contents of an existing file. A failed check
// returns from this function only: the test counts as failed, but its following lines still run.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Tells where a new block starts in a QTextDocument. Besides the usual breaks these are U+FDD0 and
// U+FDD1, which Qt uses as frame marks. U+2028 is not among them, so it stays inside its line.
bool isBlockBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The blocks that QTextDocument makes of text, found by the document itself.
QStringList documentBlocks(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    QStringList blocks;
    // Even an empty document has one block, so an empty text gives one empty string, as it does in
    // splitIntoBlocks.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

// The same blocks, split character by character: the document is too slow for files with
// many thousands of lines.
QStringList splitIntoBlocks(const QString &text)
{
    QStringList blocks;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isBlockBreak(c))
            continue;
        blocks << text.mid(start, i - start);
        // CR LF is one break, so the LF is skipped. In "a\r\r\nb" the first CR is followed by
        // another CR and ends a, the second takes the LF with it and ends an empty block, and b
        // remains.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // The rest is appended even when it is empty, so a text with n breaks, CR LF counted once,
    // gives n + 1 blocks.
    blocks << text.mid(start);
    return blocks;
}

// The text of a file as the editor reads it.
QString decodeAsTheEditorDoes(const QString &path)
{
    QString text;
    TextFile(path).read(text);
    return text;
}

// The lines of a file as the editor's document holds them. A break at the very end of the
// text starts no line of its own, and an empty file has none.
QStringList readAsTheEditorDoes(const QString &path)
{
    const QString text = decodeAsTheEditorDoes(path);
    if (text.isEmpty())
        return {};
    QStringList lines = splitIntoBlocks(text);
    // For "a\n" the split gives a and an empty block, and only a stays. Just one block is dropped:
    // "\r\r" splits into three empty blocks and keeps two lines.
    if (isBlockBreak(text.back().unicode()))
        lines.removeLast();
    return lines;
}

// The sequential scan that the task's results have to equal: the directory iterator's files
// one after the other, each read as the editor reads it, every line matched.
QList<Match> scanSequentially(const QString &root, const QString &term, const Options &options)
{
    QString pattern = options.useRegex ? term : QRegularExpression::escape(term);
    // The boundaries are added without a group around the pattern, so foo|bar becomes a word that
    // starts with foo or one that ends with bar. The table in findsLines_data expects the same of
    // the search.
    if (options.wholeWord)
        pattern = QStringLiteral("\\b%1\\b").arg(pattern);
    // Unicode properties are not switched on, so \b knows only ASCII word characters. Ignoring
    // case does follow Unicode, which lets k match the Kelvin sign.
    const QRegularExpression expression(pattern,
                                        options.caseSensitive
                                            ? QRegularExpression::NoPatternOption
                                            : QRegularExpression::CaseInsensitiveOption);
    QList<Match> matches;
    // An expression that does not compile counts as one without matches, not as an error.
    if (!expression.isValid())
        return matches;
    const QStringList filters
        = options.namePatterns.isEmpty() ? QStringList {"*"} : options.namePatterns;
    // Without QDir::Hidden the iterator leaves out hidden files and does not enter hidden folders,
    // and without FollowSymlinks it does not descend into linked folders. Name filters ignore case
    // because QDir::CaseSensitive is not given.
    QDirIterator it(root, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // This looks through links, so a link to a FIFO is dropped here, before an attempt to read
        // it could block.
        if (!it.fileInfo().isFile())
            continue;
        const QStringList lines = readAsTheEditorDoes(path);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // One record per line, however often the expression matches in it. Line numbers start
            // at 1.
            if (expression.match(lines.at(i)).hasMatch())
                matches.append({path, int(i + 1), lines.at(i)});
        }
    }
    return matches;
}

// Returns an empty string for equal lists, so callers compare the result with QString(). The
// common part is checked before the sizes, so that a missing record shows up at the place where it
// is missing. The message gives the length of a line instead of its text, since a line can run to
// hundreds of thousands of characters.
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

// Each test builds its files in a QTemporaryDir of its own, so no test depends on what another one
// left behind. The private helper makes the tree for the findsLines table.
class TestSearchInFiles : public QObject
{
    Q_OBJECT

private slots:
    void findsLines_data();
    void findsLines();
    void recordsFollowTheDirectoryIterator();
    void recordsStopAfterTheShownLimit();
    void faultyRootFindsNothing_data();
    void faultyRootFindsNothing();
    void specialEntriesNeverBlockTheScan();
    void unreadableEntriesAreSkipped();
    void binaryAndInvalidUtf8AreReadAsText();
    void matchesTheSequentialScan_data();
    void matchesTheSequentialScan();
    void matchesTheSequentialScanOnRandomTrees();

private:
    void makeFixtureTree(const QString &root);
};

// The expected records in findsLines_data are written against these exact lines. A new file or
// line with foo in it can change the result of several rows at once.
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
    // The spaces on both sides show that a record carries the line untrimmed.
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
    // Without a final break, the last line still has to be searched and counted.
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

    // The filter also fits .dotfile.c and .hidden/secret.c, which contain foo but must be missing
    // from the results because they are hidden.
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
    // In "a->b" a letter meets a sign at both ends of the arrow, which makes two word boundaries.
    // In "a -> b" the neighbours are spaces, so there is none.
    QTest::newRow("whole word -> needs word characters beside it")
        << "->" << false << true << false << QStringList {"arrows.c"}
        << QStringList {"arrows.c:1:a->b"};
    QTest::newRow("regex characters are literal without regex mode")
        << "a.b" << false << false << false << QStringList {"arrows.c"} << QStringList {};
    // The expression reads as \bfoo or bar\b: foobar begins with foo and xbar ends with bar, while
    // barx and xfoo satisfy neither side.
    QTest::newRow("regex alternation binds looser than the word boundaries")
        << "foo|bar" << false << true << true << QStringList {"alternation.c"}
        << QStringList {"alternation.c:1:foobar", "alternation.c:2:xbar"};
    QTest::newRow("invalid regex finds nothing")
        << "(foo" << false << false << true << QStringList {} << QStringList {};
    // The umlaut is no word character here, so a word boundary lies between it and the b.
    QTest::newRow("non-ASCII letters are no word characters")
        << "ber" << false << true << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:1:über"};
    QTest::newRow("ASCII term matches the Kelvin sign case-insensitively")
        << "k" << false << false << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:2:\u212A", "unicode.c:3:plain k"};
    QTest::newRow("Kelvin sign is not a k case-sensitively")
        << "k" << true << false << false << QStringList {"unicode.c"}
        << QStringList {"unicode.c:3:plain k"};
    // The two hidden files contain "foo in" as well and must not appear.
    QTest::newRow("no patterns search every file that is not hidden")
        << "foo in" << false << false << false << QStringList {}
        << QStringList {"notes.txt:1:foo in text", "other.cpp:1:foo in cpp"};
    // The pattern *.C takes in words.c but not other.cpp, since it has to fit the name to its end.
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
    // The table lists files in any order while describe sorts them, so the expectation is sorted
    // by the part before the first colon. The sort has to be stable to keep the lines of one file
    // in the order in which the table gives them.
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.section(':', 0, 0) < b.section(':', 0, 0);
    });
    QCOMPARE(describe(matches, dir.path()), expected);
    // describe reports paths relative to the root, so a relative path in a record would go
    // unnoticed without this check.
    for (const Match &match : matches)
        QVERIFY2(QFileInfo(match.filePath).isAbsolute(), qPrintable(match.filePath));
}

void TestSearchInFiles::recordsFollowTheDirectoryIterator()
{
    QTemporaryDir dir;
    for (int i = 0; i < 20; ++i)
        writeFile(dir.filePath(QStringLiteral("f%1/file%1.c").arg(i)), "hit\nmiss\nhit\n");

    // The order in which a folder is read depends on the file system, so the expected order is
    // taken from an iterator over the same tree at run time.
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

void TestSearchInFiles::recordsStopAfterTheShownLimit()
{
    // An expression that matches every line, over more lines than are shown, in files that
    // the threads finish in any order: the records are the first ones in scan order, and one
    // more tells that there were more.
    QTemporaryDir dir;
    // The empty second line has to be a record too, since x* also matches nothing at all.
    writeFile(dir.filePath("a.c"), "one\n\nthree\n");
    // Thirty files of 4000 empty lines, spread over seven folders, give 120000 records besides the
    // three of a.c. The number is added after the extension, as in sub3/b.c10, so a *.c filter
    // would miss them.
    for (int i = 0; i < 30; ++i)
        writeFile(dir.filePath(QStringLiteral("sub%1/b.c").arg(i % 7)) + QString::number(i),
                  QByteArray(4000, '\n'));
    const Options everyLine {false, false, true, {}};
    const QList<Match> expected = scanSequentially(dir.path(), "x*", everyLine);
    // If the limit were raised above the size of this tree, the test would no longer show where
    // the search stops, so it fails here first.
    QVERIFY(expected.size() > shownMatchLimit + 1);
    const QList<Match> matches = search(dir.path(), "x*", everyLine);
    QCOMPARE(matches.size(), shownMatchLimit + 1);
    QCOMPARE(firstDifference(matches, expected.mid(0, shownMatchLimit + 1)), QString());

    // Exactly as many as are shown: no record more.
    QTemporaryDir exact;
    // The final break starts no line of its own, so n line feeds make exactly n lines.
    writeFile(exact.filePath("c.c"), QByteArray(shownMatchLimit, '\n'));
    QCOMPARE(search(exact.path(), "x*", everyLine).size(), shownMatchLimit);
}

void TestSearchInFiles::faultyRootFindsNothing_data()
{
    QTest::addColumn<QString>("below"); // below the temporary folder
    QTest::newRow("missing root") << "does/not/exist";
    // The file contains foo, so this row would find a record if a file given as the root were
    // searched itself.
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
    // The name ends in .c like that of a source file, so only the type of the entry can keep it
    // out of the scan.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Should the FIFO ever get through, a writer that comes and goes releases the blocked
    // reader, so that the test fails instead of hanging.
    const auto releaseFifo = qScopeGuard([&fifo] {
        // A nonblocking open for writing fails while nobody has the FIFO open for reading, so
        // normally there is nothing to close. The guard is destroyed before dir, while the FIFO
        // still exists.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    const QByteArray socketPath = QFile::encodeName(dir.filePath("socket.c"));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the array, not just as long, to leave room for the terminating
    // zero that the zeroed structure supplies.
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socketFd >= 0);
    const auto closeSocket = qScopeGuard([socketFd] { ::close(socketFd); });
    // Binding is what creates the socket's entry in the folder.
    QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // The directory iterator lets links to FIFOs and devices through; reading one would
    // block (like this one) or never end (like a link to /dev/zero).
    QVERIFY(QFile::link(dir.filePath("fifo.c"), dir.filePath("fifo-link.c")));
    QVERIFY(QFile::link(dir.filePath("gone.c"), dir.filePath("dangling.c")));
    QVERIFY(QDir(dir.path()).mkdir("loop"));
    // A scan that followed this link would come back to its own root and report the files again.
    QVERIFY(QFile::link(dir.path(), dir.filePath("loop/back")));
    // A link to a regular file is searched like a file and reported under the name of the link, so
    // real.c gives two records.
    QVERIFY(QFile::link(dir.filePath("real.c"), dir.filePath("alias.c")));

    // The future is polled with a limit of 20 seconds, because waiting in search would hang the
    // test along with a blocked scan.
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
    // The two cases differ: locked.c is listed but cannot be opened, while the folder closed
    // cannot even be listed.
    QVERIFY(QFile::setPermissions(dir.filePath("locked.c"), {}));
    QVERIFY(QFile::setPermissions(dir.filePath("closed"), {}));
    // QTemporaryDir can only empty the folder once its permissions are back. The guard is declared
    // after dir and so runs before dir is removed. The file locked.c needs no such step, because
    // deleting depends on the permissions of its folder.
    const auto restore = qScopeGuard([&dir] {
        QFile::setPermissions(dir.filePath("closed"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QCOMPARE(describe(search(dir.path(), "foo"), dir.path()), QStringList {"open.c:1:foo"});
}

void TestSearchInFiles::binaryAndInvalidUtf8AreReadAsText()
{
    QTemporaryDir dir;
    // These letters keep the random bytes from forming a byte order mark at the start of the file.
    QByteArray binary = "bin";
    // The fixed seed makes the same bytes in every run.
    QRandomGenerator generator(7);
    for (int i = 0; i < 300000; ++i)
        binary += char(generator.bounded(256));
    // The line lies more than 300000 bytes into the file, past the first 256 KiB. The bytes FF and
    // FE never occur in valid UTF-8, and each becomes one replacement character.
    binary += "\nneedle \xFF\xFE tail\n";
    writeFile(dir.filePath("blob.bin"), binary);

    const QList<Match> matches = search(dir.path(), "needle");
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().lineText, QStringLiteral("needle \uFFFD\uFFFD tail"));
    QCOMPARE(firstDifference(matches, scanSequentially(dir.path(), "needle", {})), QString());
    // The dot also brings the lines made of random bytes into the comparison, with their numbers
    // and decoded text.
    QCOMPARE(firstDifference(search(dir.path(), "."), scanSequentially(dir.path(), ".", {})),
             QString());
}

void TestSearchInFiles::matchesTheSequentialScan_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("useRegex");

    QTest::newRow("literal") << "Ab" << false << false << false;
    QTest::newRow("literal k, Kelvin sign included") << "k" << false << false << false;
    QTest::newRow("literal s, long s included") << "s" << false << false << false;
    QTest::newRow("literal with regex characters") << "a.b(" << false << false << false;
    QTest::newRow("non-ASCII literal") << "ä" << false << false << false;
    QTest::newRow("non-ASCII literal, case-sensitive") << "ä" << true << false << false;
    QTest::newRow("whole word") << "foo" << false << true << false;
    QTest::newRow("case-sensitive") << "Ab" << true << false << false;
    QTest::newRow("case-sensitive whole word") << "foo" << true << true << false;
    QTest::newRow("regex") << "^a.*b$" << false << false << true;
    // This matches foo.bar_x_end in sub/deeper/ok.c, where the optional dot and a are both
    // present.
    QTest::newRow("regex with a required run")
        << "fo+\\.?ba?r_[a-z]+_end" << false << false << true;
    // Only x and d are required. The line in ok.c holds both xd and xabbd, and in the first of
    // them none of the optional characters occurs.
    QTest::newRow("regex with optional characters") << "xa?b*c{0,2}d" << true << false << true;
    // No file contains the bytes of U+FFFD itself. The character only arises when invalid bytes
    // are decoded, so looking for its UTF-8 form in the raw bytes would miss the hits.
    QTest::newRow("regex replacement character") << "\\x{FFFD}" << true << false << true;
    QTest::newRow("regex byte order mark") << "\\x{FEFF}" << true << false << true;
    QTest::newRow("regex line separator") << "\\x{2028}" << true << false << true;
    QTest::newRow("regex empty line") << "^$" << false << false << true;
}

void TestSearchInFiles::matchesTheSequentialScan()
{
    QFETCH(QString, term);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, useRegex);

    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/crlf.c", "ab foo\r\nAB\r\n\r\nk\r\n");
    // The CR inside "fo\ro" splits the word, so it is no hit for foo. The runs of CR before LF
    // make one empty line after k and two after foo.
    writeFile(root + "/lone-cr.c", "a\rb\nfo\ro\nk\r\r\nfoo\r\r\r\nab");
    writeFile(root + "/separators.c",
              "ab\xE2\x80\xA9"
              "foo\xE2\x80\xA8"
              "ab\nx\xEF\xB7\x90"
              "ab\xEF\xB7\x91"
              "foo\xF0\xE2\x80\xA9"
              "k");
    // Sequences cut short by a line feed, by a letter and by the end of the file, besides bytes
    // that are never valid. The line feed after the first one must not be swallowed, or every
    // later line number would be off by one.
    writeFile(root + "/invalid.c",
              "\xE2\x82\nab \xFF\xC0\x80 foo\n\xF0\x9F"
              "ab\nend\xE2\x82");
    // One byte order mark opens the file and another one stands at the start of the second line.
    writeFile(root + "/bom.c",
              "\xEF\xBB\xBF"
              "ab\n\xEF\xBB\xBF"
              "foo\n");
    // The length is given because the data is full of zero bytes, at the first of which a plain
    // literal would end.
    writeFile(root + "/utf16.c",
              QByteArray("\xFF\xFE"
                         "a\0b\0\r\0\n\0f\0o\0o\0\r\0k\0",
                         20));
    // The bytes 20 29 are U+2029 in big-endian order, so k stands on a line of its own.
    writeFile(root + "/utf16be.c", QByteArray("\xFE\xFF\0a\0b\x20\x29\0k\0\n", 12));
    // The mark of little-endian UTF-32 begins with the two bytes of the UTF-16 mark.
    writeFile(root + "/utf32.c", QByteArray("\xFF\xFE\0\0f\0\0\0o\0\0\0o\0\0\0\n\0\0\0", 20));
    writeFile(root + "/nofinal.c", "foo\nlast ab");
    writeFile(root + "/only-cr.c", "\r\r");
    writeFile(root + "/MixedCase.C", "Foo AB\n\u00C4rger \u212A \u017F\n");
    writeFile(root + "/.hidden/inside.c", "ab foo\n");
    writeFile(root + "/sub/.dot.c", "ab foo\n");
    writeFile(root + "/sub/deeper/ok.c", "ab foo\nfoo.bar_x_end xd xabbd\n");
    // Names that are not valid UTF-8 name no path that the hits could carry.
    // QTemporaryDir cannot remove them, having no path for them either.
    const auto removeBadNames = qScopeGuard([native = QFile::encodeName(root)] {
        // The file inside the folder has to go before rmdir, which removes only empty folders. The
        // guard is set up before the entries exist, so it also cleans up when a check below fails,
        // and names not yet created just make unlink fail.
        for (const char *name : {"/bad\xFF\xFE.c", "/sub/caf\xE9.c", "/bad\xC0\xAF/inside.c"})
            ::unlink((native + name).constData());
        ::rmdir((native + "/bad\xC0\xAF").constData());
    });
    // The folder is made and filled under a valid name and gets its invalid one by rename at the
    // end, since writeFile takes a QString, which cannot carry those bytes.
    QVERIFY(QDir(root).mkdir(QStringLiteral("badname")));
    writeFile(root + "/badname/inside.c", "ab foo\n");
    for (const char *name : {"/bad\xFF\xFE.c", "/sub/caf\xE9.c"}) {
        const QByteArray path = QFile::encodeName(root) + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "ab foo\n", 7), 7);
        ::close(fd);
    }
    QCOMPARE(::rename(QFile::encodeName(root + "/badname").constData(),
                      (QFile::encodeName(root) + "/bad\xC0\xAF").constData()),
             0);

    // The first line alone is longer than 256 KiB, so its hit comes long after the start of the
    // line. The second has its few letters behind 20000 spaces.
    QByteArray longLines;
    longLines += QByteArray(300000, 'x') + " ab foo\n";
    longLines += QByteArray(20000, ' ')
        + "a\xC3\xA4"
          "b\n";
    longLines += QByteArray(70000, 'k');
    longLines += QByteArray(300000, '\r') + "ab";
    writeFile(root + "/long.c", longLines);

    // This checks the reference itself: splitIntoBlocks has to agree with a real document on each
    // small file before the search is measured against it. The long file is left out because of
    // the document's speed.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = decodeAsTheEditorDoes(it.next());
        if (text.size() < 10000)
            QCOMPARE(splitIntoBlocks(text), documentBlocks(text));
    }

    const Options options {caseSensitive, wholeWord, useRegex, {}};
    const QList<Match> expected = scanSequentially(root, term, options);
    const QList<Match> found = search(root, term, options);
    // For ^$ the long file alone has more hits than are shown, so the reference is cut to the
    // length at which the search stops.
    QCOMPARE(firstDifference(found, expected.mid(0, shownMatchLimit + 1)), QString());
    // A path that lost bytes of an invalid name in conversion would lead to no file and fail here.
    for (const Match &match : found)
        QVERIFY2(QFileInfo(match.filePath).isFile(), qPrintable(match.filePath));
}

void TestSearchInFiles::matchesTheSequentialScanOnRandomTrees()
{
    // Pieces that are awkward for a reader of raw bytes, in random order and at random places
    // relative to the chunks it reads, in files spread over a random tree of folders, so that
    // the threads finish them in any order.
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
                                 "\xC5\xBF",
                                 "\xE2\x80\xA9",
                                 "\xE2\x80\xA8",
                                 "\xEF\xB7\x90",
                                 "\xEF\xBB\xBF",
                                 "\xFF",
                                 "\xFE",
                                 QByteArray(1, '\0'),
                                 "\xC3\xA4",
                                 "\xF0\x9F",
                                 " ",
                                 "_"};
    const quint32 seed = qEnvironmentVariableIsSet("QUELLTOR_SEED")
        ? quint32(qEnvironmentVariableIntValue("QUELLTOR_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("seed %u (set QUELLTOR_SEED to repeat)", seed);
    QRandomGenerator generator(seed);

    // Each round builds a new tree from the same generator, so the second one depends on all
    // numbers drawn in the first.
    for (int round = 0; round < 2; ++round) {
        QTemporaryDir dir;
        // The empty string stands for the root. The other entries begin with a slash and are
        // appended to the path of the temporary folder.
        QStringList folders {QString()};
        for (int i = 0; i < 40; ++i) {
            // The parent can be any folder made so far, which gives trees of random depth.
            // Whatever lands below a hidden folder is hidden from the scan as well.
            const QString parent = folders.at(int(generator.bounded(int(folders.size()))));
            const QString name = generator.bounded(10) == 0 ? QStringLiteral(".hidden%1").arg(i)
                                                            : QStringLiteral("d%1").arg(i);
            folders << parent + u'/' + name;
            QVERIFY(QDir().mkpath(dir.path() + folders.last()));
        }
        for (int i = 0; i < 160; ++i) {
            const QString folder = folders.at(int(generator.bounded(int(folders.size()))));
            // The multiples of 3 get fewer than 60 bytes and may be empty. Of the others, 1, 26,
            // 76, 101 and 151 leave the remainder 1 modulo 25 and get at least 270000 bytes, which
            // is more than 262144.
            const int size
                // Some larger than the scanner's first chunk of 256 KiB.
                = i % 3 == 0  ? int(generator.bounded(60))
                : i % 25 == 1 ? int(generator.bounded(270000, 600000))
                              : int(generator.bounded(1, 30000));
            QByteArray data;
            // About one file in thirty starts with a UTF-16 mark, after which its random bytes
            // pair up into 16-bit units.
            if (generator.bounded(30) == 0)
                data += generator.bounded(2) ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            while (data.size() < size) {
                // Now and then a run of up to 3999 equal bytes is added, which makes either a long
                // stretch of one line or thousands of empty lines.
                if (generator.bounded(60) == 0)
                    data += QByteArray(int(generator.bounded(1, 4000)),
                                       generator.bounded(2) ? 'x' : '\r');
                else
                    data += pieces[generator.bounded(int(std::size(pieces)))];
            }
            const QString name = generator.bounded(20) == 0 ? QStringLiteral(".f%1.c").arg(i)
                                                            : QStringLiteral("f%1.c").arg(i);
            writeFile(dir.path() + folder + u'/' + name, data);
        }
        // The files behind this link must not be reported a second time under its name.
        QVERIFY(QFile::link(dir.path() + folders.last(), dir.path() + "/link-to-folder"));
        QVERIFY(QFile::link(dir.path() + "/nowhere", dir.path() + "/dangling.c"));

        // The capital K is searched with case and must skip the Kelvin sign, which the plain k
        // finds. The empty expression matches every line and so tests numbering and decoding on
        // all of them.
        const QList<std::pair<QString, Options>> searches {
            {"ab", {}},
            {"k", {}},
            {"s", {}},
            {"K", {true, false, false, {}}},
            {"ab", {false, true, false, {}}},
            {"b$|^a", {false, false, true, {}}},
            {"a[b_]+k", {false, false, true, {"*.c"}}},
            {"", {false, false, true, {}}},
        };
        for (const auto &[term, options] : searches) {
            const QList<Match> expected = scanSequentially(dir.path(), term, options);
            QCOMPARE(firstDifference(search(dir.path(), term, options),
                                     expected.mid(0, shownMatchLimit + 1)),
                     QString());
        }
    }
}

QUELLTOR_TEST_MAIN(TestSearchInFiles)
#include "tst_searchinfiles.moc"
