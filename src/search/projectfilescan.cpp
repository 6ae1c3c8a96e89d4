#include "search/projectfilescan.h"

#include "search/textfilescanner.h"

#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Match = FileSearchPanel::Match;

constexpr std::size_t filesPerTurn = 8;

struct Folder;

// A name that is not valid UTF-8 has no QString that leads back to the file: a hit in such a
// file could not be opened by its path, and such a folder could not be entered by its path,
// so these entries are left out, as a scan of QDirIterator's paths leaves them out.
bool hasStringName(const QByteArray &name)
{
    for (const char byte : name) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return QFile::encodeName(QFile::decodeName(name)) == name;
    }
    return true;
}

struct FileSlot
{
    const Folder *folder = nullptr;
    // The file's name in the folder's names; the paths are put together only when the file
    // is read, which spares two allocations for each of many thousands of files.
    qsizetype nameBegin = 0;
    qsizetype nameSize = 0;
    QList<Match> matches;
    qsizetype found = 0;
    bool done = false;
};

struct Folder
{
    struct Entry
    {
        FileSlot file;
        std::unique_ptr<Folder> folder; // set for a subfolder, whose entries come in its place
    };

    QString path; // ends with a slash
    QByteArray nativePath; // ends with a slash
    QByteArray names;
    // Kept, and never resized once listed, until the scan ends: the file slots in it are
    // those that the sequence points to.
    std::vector<Entry> entries;
    bool listed = false;
};

class Scan
{
public:
    explicit Scan(const ProjectFileScan::Setup &setup);
    QList<Match> run();

private:
    enum class Job { None, List, Read, Stop };

    void work();
    void list(Folder *folder, const QList<QRegularExpression> &nameExpressions);
    void read(std::size_t first, const std::vector<FileSlot *> &taken, qsizetype allowed,
              TextFileScanner &scanner);
    // Both with the mutex held.
    void sequence();
    void merge();
    void setFound(FileSlot &slot, qsizetype found);
    qsizetype recordsAllowed(qsizetype index) const;
    bool canceled() const;

    const ProjectFileScan::Setup &setup;
    const qsizetype keep; // records collected: one more than shown tells that there were more

    mutable std::mutex mutex;
    std::condition_variable changed;
    Folder root;
    std::vector<Folder *> unlisted;
    std::vector<std::pair<Folder *, std::size_t>> walk; // pre-order position of the sequencing
    std::vector<FileSlot *> files; // in the order of a sequential scan
    std::size_t nextFile = 0;
    std::size_t mergedFiles = 0;
    qsizetype unmergedFound = 0; // the sum of found over the slots not yet merged
    QList<Match> result;
    std::atomic<bool> enough = false;
};

Scan::Scan(const ProjectFileScan::Setup &setup)
    : setup(setup)
    , keep(setup.recordLimit)
{
    root.path = setup.root.endsWith(u'/') ? setup.root : setup.root + u'/';
    root.nativePath = QFile::encodeName(root.path);
    unlisted.push_back(&root);
    walk.emplace_back(&root, 0);
}

bool Scan::canceled() const
{
    return setup.isCanceled();
}

QList<Match> Scan::run()
{
    QThreadPool pool;
    const int helpers = std::max(0, setup.threads - 1);
    pool.setMaxThreadCount(std::max(1, helpers));
    for (int i = 0; i < helpers; ++i)
        pool.start([this] { work(); });
    work();
    pool.waitForDone();
    return std::move(result);
}

void Scan::work()
{
    QList<QRegularExpression> nameExpressions;
    // None stands for "*", which fits every name.
    if (!setup.namePatterns.isEmpty() && !setup.namePatterns.contains(QStringLiteral("*"))) {
        for (const QString &pattern : setup.namePatterns)
            nameExpressions << QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    }
    // A compiled expression of this thread's own, so that no two threads share one.
    TextFileScanner scanner(QRegularExpression(setup.pattern, setup.patternOptions), setup.finder);

    for (;;) {
        Job job = Job::None;
        Folder *folder = nullptr;
        std::size_t first = 0;
        std::vector<FileSlot *> taken;
        qsizetype allowed = 0;
        {
            std::unique_lock lock(mutex);
            while (job == Job::None) {
                if (enough || canceled()) {
                    job = Job::Stop;
                } else if (!unlisted.empty()) {
                    // Folders first: the files are put in order only as far as the folders
                    // before them have been listed.
                    folder = unlisted.back();
                    unlisted.pop_back();
                    job = Job::List;
                } else if (nextFile < files.size()) {
                    // A few files at a time, so that the threads meet at the lock less often.
                    first = nextFile;
                    nextFile = std::min(files.size(), first + filesPerTurn);
                    // Taken here: the sequence may grow under another thread's hands later.
                    for (std::size_t index = first; index < nextFile; ++index)
                        taken.push_back(files[index]);
                    // No file from here on has been read yet, so all that the files not
                    // yet merged have found comes before these.
                    allowed = keep - result.size() - unmergedFound;
                    job = Job::Read;
                } else if (walk.empty()) {
                    job = Job::Stop;
                } else {
                    // Cancellation wakes nobody, so the wait is short.
                    changed.wait_for(lock, std::chrono::milliseconds(5));
                }
            }
        }
        switch (job) {
        case Job::List:
            list(folder, nameExpressions);
            break;
        case Job::Read:
            read(first, taken, allowed, scanner);
            break;
        case Job::None:
        case Job::Stop:
            changed.notify_all();
            return;
        }
    }
}

void Scan::list(Folder *folder, const QList<QRegularExpression> &nameExpressions)
{
    // The usual "*" fits every name: no need to decode the names and match them.
    const bool everyName = nameExpressions.isEmpty();
    const auto matchesName = [&nameExpressions](const QString &name) {
        for (const QRegularExpression &expression : nameExpressions) {
            if (expression.match(name).hasMatch())
                return true;
        }
        return false;
    };

    std::vector<Folder::Entry> entries;
    QByteArray names;
    if (DIR *directory = ::opendir(folder->nativePath.constData())) {
        while (const dirent *entry = ::readdir(directory)) {
            // Hidden entries, "." and ".." included, are neither listed nor entered.
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray name
                = QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name)));
            if (!hasStringName(name))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR
                    : S_ISREG(status.st_mode)  ? DT_REG
                    : S_ISLNK(status.st_mode)  ? DT_LNK
                                               : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                auto subfolder = std::make_unique<Folder>();
                subfolder->path = folder->path + QFile::decodeName(name) + u'/';
                subfolder->nativePath = folder->nativePath + name + '/';
                entries.push_back({{}, std::move(subfolder)});
                continue;
            }
            if (type != DT_REG && type != DT_LNK)
                continue;
            if (!everyName && !matchesName(QFile::decodeName(name)))
                continue;
            // Links are not followed into folders, but a link to a file is searched as that
            // file; links to anything else (a FIFO could block the read) are left out.
            if (type == DT_LNK) {
                struct stat status;
                if (::fstatat(::dirfd(directory), entry->d_name, &status, 0) != 0
                    || !S_ISREG(status.st_mode))
                    continue;
            }
            entries.push_back({{folder, names.size(), name.size(), {}, 0, false}, nullptr});
            names += name;
        }
        ::closedir(directory);
    }

    std::lock_guard lock(mutex);
    folder->entries = std::move(entries);
    folder->names = std::move(names);
    folder->listed = true;
    // The last pushed is listed first: the subfolders in their order, as the sequencing
    // needs them.
    for (auto it = folder->entries.rbegin(); it != folder->entries.rend(); ++it) {
        if (it->folder)
            unlisted.push_back(it->folder.get());
    }
    sequence();
    changed.notify_all();
}

void Scan::sequence()
{
    while (!walk.empty()) {
        Folder *folder = walk.back().first;
        if (!folder->listed)
            return;
        const std::size_t position = walk.back().second;
        if (position == folder->entries.size()) {
            walk.pop_back();
            continue;
        }
        ++walk.back().second;
        Folder::Entry &entry = folder->entries[position];
        if (entry.folder)
            walk.emplace_back(entry.folder.get(), 0);
        else
            files.push_back(&entry.file);
    }
}

qsizetype Scan::recordsAllowed(qsizetype index) const
{
    // The records of the files before this one that are known so far; more may come, but
    // these alone already bound what is of use.
    qsizetype before = result.size();
    for (std::size_t i = mergedFiles; i < std::size_t(index); ++i)
        before += files[i]->found;
    return keep - before;
}

void Scan::read(std::size_t first, const std::vector<FileSlot *> &taken, qsizetype allowed,
                TextFileScanner &scanner)
{
    std::vector<QList<Match>> found(taken.size());
    std::string nativePath;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // The slot stays in place, and its folder is not touched before the scan ends.
        FileSlot &slot = *taken[i];
        QList<Match> &matches = found[i];
        const QByteArray name = QByteArray::fromRawData(
            slot.folder->names.constData() + slot.nameBegin, slot.nameSize);
        nativePath.assign(slot.folder->nativePath.constData(),
                          std::size_t(slot.folder->nativePath.size()));
        nativePath.append(name.constData(), std::size_t(name.size()));
        const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const QString filePath = slot.folder->path + QFile::decodeName(name);
        const qsizetype index = qsizetype(first + i);
        const TextFileScanner::Control control {[this] { return enough || canceled(); }, allowed,
                                                [this, &slot, index, &matches] {
                                                    std::lock_guard lock(mutex);
                                                    setFound(slot, matches.size());
                                                    return recordsAllowed(index);
                                                }};
        scanner.scan(fd, filePath, matches, control);
        ::close(fd);
        // Files later in the turn come after these records.
        allowed -= matches.size();
    }

    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        FileSlot &slot = *taken[i];
        slot.matches = std::move(found[i]);
        setFound(slot, slot.matches.size());
        slot.done = true;
    }
    merge();
}

void Scan::setFound(FileSlot &slot, qsizetype found)
{
    unmergedFound += found - slot.found;
    slot.found = found;
}

void Scan::merge()
{
    while (mergedFiles < files.size() && files[mergedFiles]->done) {
        FileSlot &slot = *files[mergedFiles++];
        const qsizetype room = keep - result.size();
        if (slot.matches.size() > room)
            slot.matches.resize(room);
        result.append(std::move(slot.matches));
        slot.matches = {};
        setFound(slot, 0);
        if (result.size() >= keep) {
            enough = true;
            changed.notify_all();
            return;
        }
    }
}

} // namespace

QList<Match> ProjectFileScan::run(const Setup &setup)
{
    Scan scan(setup);
    return scan.run();
}
