// Kills saves at random moments and counts what they leave: for each road of the save
// (replacing the file; writing into it because of a hard link; writing into it because
// another user owns it, as root only), it writes a 20 MB file, starts a save of 12 MB
// in a child process, kills the child with SIGKILL after a random time between 0 and
// 1.2 times a save's duration, and looks at the file. Every outcome must be the old
// file, the new file, or a mixed file with the whole old content in the copy beside
// it; "lost" counts mixed files without that copy.
//
//   save_kill_loop [--saves N] [--folder DIR]      (defaults: 200, a new folder here)

#include "editor/textfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Road { Replace, HardLink, OtherOwner };

const char *nameOf(Road road)
{
    switch (road) {
    case Road::Replace:
        return "replacing save";
    case Road::HardLink:
        return "in place, hard link";
    case Road::OtherOwner:
        return "in place, other owner";
    }
    return "";
}

QByteArray lines(char letter, qsizetype size)
{
    QByteArray line(63, letter);
    line.append('\n');
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(line);
    bytes.truncate(size);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool prepare(const QString &path, Road road, const QByteArray &old)
{
    const QString link = path + QStringLiteral(".link");
    QFile::remove(path);
    QFile::remove(link);
    QFile::remove(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName()
                  + QStringLiteral(".quelltor-old"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
        return false;
    file.close();
    const QByteArray native = QFile::encodeName(path);
    if (road == Road::HardLink)
        return ::link(native.constData(), QFile::encodeName(link).constData()) == 0;
    if (road == Road::OtherOwner)
        return ::chown(native.constData(), 54321, 54321) == 0;
    return true;
}

// Runs one save in a child; kills it after `delayMicroseconds` unless negative.
void save(const QString &path, const QString &text, qint64 delayMicroseconds)
{
    const pid_t child = ::fork();
    if (child == 0) {
        TextFile file(path);
        ::_exit(file.write(text) ? 0 : 1);
    }
    if (delayMicroseconds >= 0) {
        ::usleep(useconds_t(delayMicroseconds));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int saves = 200;
    QString folderPath;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--saves"))
            saves = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QLatin1String("--folder"))
            folderPath = arguments.at(i + 1);
    }
    QTemporaryDir made(QDir::current().filePath(QStringLiteral("save-kill-XXXXXX")));
    if (folderPath.isEmpty())
        folderPath = made.path();
    const QString path = QDir(folderPath).filePath(QStringLiteral("file.txt"));
    const QString copyName = QStringLiteral(".file.txt.quelltor-old");

    const QByteArray old = lines('o', 20 * 1000 * 1000);
    const QByteArray fresh = lines('n', 12 * 1000 * 1000);
    const QString text = QString::fromLatin1(fresh);
    QRandomGenerator random(20270102);

    std::printf("%-24s %6s %6s %6s %8s %6s %7s %12s\n", "road", "saves", "old", "new", "mixed",
                "lost", "copies", "save (ms)");
    for (const Road road : {Road::Replace, Road::HardLink, Road::OtherOwner}) {
        if (road == Road::OtherOwner && ::geteuid() != 0) {
            std::printf("%-24s skipped: only root can give the file to another user\n",
                        nameOf(road));
            continue;
        }
        qint64 durations[3];
        for (qint64 &duration : durations) {
            if (!prepare(path, road, old))
                return 1;
            QElapsedTimer timer;
            timer.start();
            save(path, text, -1);
            duration = timer.nsecsElapsed() / 1000;
            if (readAll(path) != fresh) {
                std::printf("%s: an uninterrupted save did not write the file\n", nameOf(road));
                return 1;
            }
        }
        std::sort(std::begin(durations), std::end(durations));
        const qint64 duration = durations[1];

        int oldCount = 0, newCount = 0, mixedCount = 0, lostCount = 0, copiesLeft = 0;
        for (int i = 0; i < saves; ++i) {
            if (!prepare(path, road, old))
                return 1;
            save(path, text, qint64(random.bounded(double(duration) * 1.2)));
            const QByteArray now = readAll(path);
            const QString copy = QDir(folderPath).filePath(copyName);
            const bool copyHoldsOld = QFile::exists(copy) && readAll(copy) == old;
            copiesLeft += QFile::exists(copy) ? 1 : 0;
            if (now == old) {
                ++oldCount;
            } else if (now == fresh) {
                ++newCount;
            } else {
                ++mixedCount;
                lostCount += copyHoldsOld ? 0 : 1;
            }
        }
        std::printf("%-24s %6d %6d %6d %8d %6d %7d %12.1f\n", nameOf(road), saves, oldCount,
                    newCount, mixedCount, lostCount, copiesLeft, double(duration) / 1000);
    }
    return 0;
}
