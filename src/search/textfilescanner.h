#pragma once

#include "search/filesearchpanel.h"
#include "search/literalfinder.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Finds the lines of one file that an expression matches. The lines, their numbers and their
// texts are those of the editor's document for that file: the bytes decoded as UTF-8 (or as
// UTF-16 or UTF-32 after their byte order mark) and broken at LF, CR LF, a lone CR, U+2029 and
// the two frame marks U+FDD0 and U+FDD1; a break at the very end starts no further line. The
// file is read in large raw chunks and split here; with a literal finder only the lines that
// hold its bytes are decoded and matched.
class TextFileScanner
{
public:
    struct Control
    {
        // Asked for every chunk read and before every line that is matched.
        std::function<bool()> isCanceled;
        // How many records of this file are of use in all, at the start and as asked for
        // again after every 1024 records.
        qsizetype recordsAllowed = 0;
        std::function<qsizetype()> recordsAllowedNow;
    };

    TextFileScanner(const QRegularExpression &expression, std::optional<LiteralFinder> finder);

    // Appends a record for every matching line of the file open for reading as fd, until the
    // records allowed are there; anything but a regular file is left alone. Returns false when
    // it was canceled before the end.
    bool scan(int fd, const QString &filePath, QList<FileSearchPanel::Match> &matches,
              const Control &control);

private:
    struct Progress
    {
        qint64 chunkOffset = 0; // of the chunk's first byte in the file
        int lines = 0; // line breaks before the chunk
        qsizetype found = 0; // records of this file
        qsizetype allowed = 0;
        bool canceled = false;
        bool enough = false;
    };

    // Both scan [begin, end), which ends after a line break or at the end of the file, and
    // return false when the scan is to stop.
    bool scanEveryLine(const char *begin, const char *end, bool moreFollows, Progress &progress,
                       const QString &filePath, QList<FileSearchPanel::Match> &matches,
                       const Control &control);
    bool scanCandidateLines(const char *begin, const char *end, bool moreFollows,
                            Progress &progress, const QString &filePath,
                            QList<FileSearchPanel::Match> &matches, const Control &control);
    bool scanWideText(int fd, const char *head, qsizetype headSize,
                      QStringConverter::Encoding encoding, const QString &filePath,
                      QList<FileSearchPanel::Match> &matches, const Control &control);
    // Matches one line; false when the scan is to stop.
    bool matchLine(const QString &text, int lineNumber, Progress &progress, const QString &filePath,
                   QList<FileSearchPanel::Match> &matches, const Control &control);
    QString decodeLine(const char *begin, const char *end, bool atFileStart);

    QRegularExpression expression;
    std::optional<LiteralFinder> finder;
    QStringDecoder decoder;
    // Replaces the buffer by one of size bytes that begins with the first keep bytes of it.
    void resizeBuffer(std::size_t size, std::size_t keep);
    std::unique_ptr<char[]> buffer;
    std::size_t bufferSize = 0;
};
