#pragma once

#include "search/filesearchpanel.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <vector>

class QFile;

// Finds the lines of one file that an expression matches. The lines and their texts are exactly
// those that a file opened in text mode and read with a UTF-8 QTextStream's readLine() yields, but
// the file is read in large raw chunks and split here; for a plain ASCII term only the lines that
// can contain it are decoded and matched.
class TextFileScanner
{
public:
    // literalTerm is the term when it is to be matched literally, otherwise empty.
    TextFileScanner(const QRegularExpression &expression, const QString &literalTerm,
                    bool caseSensitive);

    // Appends a record for every matching line of file, which must be open for reading in text
    // mode. Returns false when isCanceled said so before the file was read to its end.
    bool scan(QFile &file, const QString &filePath, QList<FileSearchPanel::Match> &matches,
              const std::function<bool()> &isCanceled);

private:
    struct Position
    {
        qint64 fileOffset = 0; // offset of the first byte in the buffer
        int linesBefore = 0; // line feeds before that byte
    };

    enum class ChunkScan { Finished, Canceled, NeedsTextStream };

    ChunkScan scanInChunks(QFile &file, const QString &filePath,
                           QList<FileSearchPanel::Match> &matches,
                           const std::function<bool()> &isCanceled);
    bool scanThroughTextStream(QFile &file, const QString &filePath,
                               QList<FileSearchPanel::Match> &matches,
                               const std::function<bool()> &isCanceled);
    int scanEveryLine(const char *begin, const char *end, const Position &position,
                      const QString &filePath, QList<FileSearchPanel::Match> &matches);
    // Both return the number of line feeds before end; scanCandidateLines() only when
    // moreFollows, that is when the file goes on after end.
    int scanCandidateLines(const char *begin, const char *end, const Position &position,
                           bool moreFollows, const QString &filePath,
                           QList<FileSearchPanel::Match> &matches);
    // A line runs from begin to the line feed at end.
    void matchLine(const char *begin, const char *end, bool firstInFile, int lineNumber,
                   const QString &filePath, QList<FileSearchPanel::Match> &matches);
    QString decodeLine(const char *begin, const char *end, bool firstInFile, bool terminated);
    const char *nextLiteral(const char *from, const char *begin, const char *end) const;

    QRegularExpression expression;
    QByteArray needle; // empty when every line has to be matched
    bool foldCase;
    QStringDecoder decoder;
    std::vector<char> buffer;
    std::vector<char> foldedBuffer;
};
