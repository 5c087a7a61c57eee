#include "model/settings_store.h"

#include "model/atomic_file_writer.h"
#include "model/ini_document.h"
#include "model/settings_queue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace velmora::SettingsStore {

namespace {

// The file holds the query history and the saved queries: like the keyring that holds the
// passwords, it is the user's alone. A write replaces it through the atomic writer, which gives
// the new file the permissions of the one it replaces, so a file made private before its first
// write stays private.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Takes from an existing file every access but its owner's (a file left by an older version).
void tighten(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (permissions & othersAccess) QFile::setPermissions(path, permissions & ~othersAccess);
}

// Before a write: a missing file is made, empty and readable by the user only, so it never
// exists with wider access. A failure here is left to the write, which then reports it.
void preparePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path)) {
        tighten(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
}

WriteResult cannotBeWritten(const QString &path)
{
    return WriteResult::failure(QCoreApplication::translate("SettingsStore", "%1 cannot be written").arg(path));
}

// Which file the path names and when it last changed: a replacement (a new inode), a rewrite in
// place (the size or the change time) and a removal all show.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const struct stat &status)
    {
        return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }

    static FileStamp of(const QString &path)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
        return of(status);
    }

    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        const auto same = [](const timespec &x, const timespec &y) {
            return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
        };
        if (a.exists != b.exists) return false;
        if (!a.exists) return true;
        return a.device == b.device && a.inode == b.inode && a.size == b.size && same(a.modified, b.modified)
               && same(a.changed, b.changed);
    }
};

// An older version of the program reads the file through QSettings, which takes the file to be
// the one it last read while its size and its modification time, to the millisecond, are
// unchanged. Two writes within one millisecond that
// leave the file its size would then look like none to another instance, which would change a
// value it no longer holds. Every write under the change lock therefore moves the time on by at
// least a millisecond from the file it replaced.
void markChanged(const QString &path, const FileStamp &before)
{
    const FileStamp after = FileStamp::of(path);
    if (!before.exists || !after.exists) return;
    const auto milliseconds = [](const timespec &t) { return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    const std::int64_t next = milliseconds(before.modified) + 1;
    if (milliseconds(after.modified) >= next) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(next / 1000), long(next % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// What the file held when it was read, and which file that was.
struct DiskText {
    bool readable = true;
    FileStamp stamp;
    QByteArray bytes;
};

// No file, or no folder, is an empty store. The stamp is the opened file's own, taken before it
// is read: a change that lands meanwhile shows at the next comparison.
DiskText readDisk(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const bool absent = errno == ENOENT || errno == ENOTDIR;
        return {absent, FileStamp::of(path), {}};
    }
    DiskText disk;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return {false, FileStamp::of(path), {}};
    }
    disk.stamp = FileStamp::of(status);
    disk.bytes.reserve(qsizetype(status.st_size) + 1);
    constexpr qsizetype chunk = 1 << 20;
    for (;;) {
        const qsizetype at = disk.bytes.size();
        disk.bytes.resize(at + chunk);
        const ssize_t got = ::read(fd, disk.bytes.data() + at, size_t(chunk));
        disk.bytes.resize(at + std::max<ssize_t>(got, 0));
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) disk.readable = false;
        break;
    }
    ::close(fd);
    if (!disk.readable) disk.bytes.clear();
    return disk;
}

using Values = QHash<QString, QVariant>;

// The copy of each settings file this process reads from: the values the disk held when it was
// last read or written (`values`, with the file's stamp then), and over them the values this
// process has set and not yet written (`pending`). The mutex is held for lookups and swaps only,
// never while a file is read or parsed, except for the very first read of a file.
class Mirror {
public:
    static Mirror &instance()
    {
        static Mirror mirror;
        return mirror;
    }

    QVariant value(const QString &path, const QString &key)
    {
        bool readAgain = false;
        QVariant result;
        {
            QMutexLocker lock(&mutex_);
            Entry &entry = entries_[path];
            if (!entry.loaded) {
                const DiskText disk = readDisk(path);
                entry.values = IniDocument(disk.bytes).values();
                entry.stamp = disk.stamp;
                entry.loaded = true;
            } else if (entry.queued == 0 && !entry.readingAgain && FileStamp::of(path) != entry.stamp) {
                entry.readingAgain = true;
                readAgain = true;
            }
            const auto pending = entry.pending.constFind(key);
            result = pending != entry.pending.cend() ? pending->value : entry.values.value(key);
        }
        // Outside the lock: queueing the work counts it against this very entry.
        if (readAgain)
            SettingsQueue::run(
                path, [path] { Mirror::instance().readAgain(path); }, nullptr, nullptr);
        return result;
    }

    // What the disk held under `key` when it had the stamp `now`, when the copy holds that.
    std::optional<QVariant> valueOnDisk(const QString &path, const FileStamp &now, const QString &key)
    {
        QMutexLocker lock(&mutex_);
        const auto found = entries_.constFind(path);
        if (found == entries_.cend() || !found->loaded || found->stamp != now) return std::nullopt;
        return found->values.value(key);
    }

    quint64 version(const QString &path)
    {
        QMutexLocker lock(&mutex_);
        return entries_[path].version;
    }

    // Values read from the disk, unless a write was recorded since `version` was asked: the copy
    // then holds something newer than the read.
    void adopt(const QString &path, const FileStamp &stamp, Values values, quint64 version)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        if (entry.version != version) return;
        entry.loaded = true;
        entry.stamp = stamp;
        entry.values = std::move(values);
    }

    quint64 preview(const QString &path, const QString &key, const QVariant &value)
    {
        QMutexLocker lock(&mutex_);
        const quint64 ticket = ++lastTicket_;
        entries_[path].pending.insert(key, {value, ticket});
        return ticket;
    }

    void endPreview(const QString &path, const QString &key, quint64 ticket)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        const auto pending = entry.pending.find(key);
        if (pending != entry.pending.end() && pending->ticket == ticket) entry.pending.erase(pending);
    }

    void beginQueued(const QString &path)
    {
        QMutexLocker lock(&mutex_);
        ++entries_[path].queued;
    }

    void endQueued(const QString &path)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        if (entry.queued > 0) --entry.queued;
    }

    // Reads the file from the disk and brings the copy up to it, unless a write recorded
    // meanwhile left the copy newer than the read.
    IniDocument reload(const QString &path)
    {
        const quint64 before = version(path);
        const DiskText disk = readDisk(path);
        IniDocument document(disk.bytes);
        adopt(path, disk.stamp, document.values(), before);
        return document;
    }

    // After a write of `key` that left the file holding `text`: when the copy held the file as
    // it was before the write, the one change brings it up to date; otherwise something else
    // changed the file too, and the copy takes the whole text, parsed outside the lock.
    void recordWrite(const QString &path, const FileStamp &before, const FileStamp &after, const QString &key,
                     const Update &update, const QByteArray &text)
    {
        quint64 version = 0;
        {
            QMutexLocker lock(&mutex_);
            Entry &entry = entries_[path];
            version = ++entry.version;
            if (!entry.loaded) return; // loaded at its first read
            if (entry.stamp == before) {
                if (update.kind == Update::Kind::write)
                    entry.values.insert(key, update.value);
                else
                    entry.values.remove(key);
                entry.stamp = after;
                return;
            }
        }
        adopt(path, after, IniDocument(text).values(), version);
    }

private:
    struct Pending {
        QVariant value;
        quint64 ticket = 0;
    };
    struct Entry {
        bool loaded = false;
        bool readingAgain = false;
        int queued = 0;
        quint64 version = 0; // counts the writes recorded
        FileStamp stamp;
        Values values;
        QHash<QString, Pending> pending;
    };

    // On the settings thread.
    void readAgain(const QString &path)
    {
        (void)reload(path);
        QMutexLocker lock(&mutex_);
        entries_[path].readingAgain = false;
    }

    QMutex mutex_;
    QHash<QString, Entry> entries_;
    quint64 lastTicket_ = 0;
};

// The lock every instance of the program takes to change the settings file: an advisory lock on
// a file of its own beside it (the settings file itself is replaced on every write). The kernel
// releases it when the process ends. The folder is made first: two instances that both find
// none must not both go on unlocked. A lock that cannot be had (something else at its path, no
// descriptor left, no access) is not held, and nothing may then be written.
class ChangeLock {
public:
    explicit ChangeLock(const QString &settingsPath)
    {
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        const QByteArray lockPath = QFile::encodeName(settingsPath + QStringLiteral(".changes.lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        int locked;
        do locked = ::flock(fd_, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ChangeLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The new text in place of the file at once: readers see the old file or the new one, and a
// write that fails on the way (a full disk) leaves the old one as it was.
WriteResult replaceFile(const QString &path, const QByteArray &text)
{
    AtomicFileWriter writer(path);
    if (writer.open() && writer.write(std::string_view(text.constData(), std::size_t(text.size()))) && writer.commit())
        return WriteResult::success();
    return cannotBeWritten(path);
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Velmora/Velmora.conf");
}

QVariant value(const QString &key)
{
    return Mirror::instance().value(filePath(), key);
}

std::optional<QByteArray> dataValue(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    return stored.toByteArray();
}

std::optional<QByteArray> readData(const QString &key)
{
    return dataValue(value(key));
}

QVariant valueOnDisk(const QString &path, const QString &key)
{
    // The copy holds what the disk holds while the file is the one it was read from.
    if (auto known = Mirror::instance().valueOnDisk(path, FileStamp::of(path), key)) return *known;
    return Mirror::instance().reload(path).value(key);
}

std::optional<QByteArray> spellingOnDisk(const QString &path, const QString &key)
{
    const DiskText disk = readDisk(path);
    return IniDocument(disk.bytes).spelling(key);
}

WriteResult update(const QString &path, const QString &key, const Change &change)
{
    if (!IniDocument::isEditableKey(key)) return cannotBeWritten(path);
    const ChangeLock lock(path);
    if (!lock.held()) return cannotBeWritten(path);
    const DiskText disk = readDisk(path);
    if (!disk.readable) return cannotBeWritten(path);
    const IniDocument document(disk.bytes);
    const Update update = change(document.value(key));
    if (update.kind == Update::Kind::leave) return update.refusal;
    // Removing from a store that has no such key writes nothing, and makes no file.
    if (update.kind == Update::Kind::remove && !document.contains(key)) return WriteResult::success();

    QByteArray text;
    if (update.kind == Update::Kind::write) {
        preparePrivateFile(path);
        text = document.withValue(key, update.value);
    } else {
        tighten(path);
        text = document.without(key);
    }
    const WriteResult written = replaceFile(path, text);
    if (!written) return written;
    markChanged(path, disk.stamp);
    Mirror::instance().recordWrite(path, disk.stamp, FileStamp::of(path), key, update, text);
    return written;
}

WriteResult setValue(const QString &key, const QVariant &value)
{
    return update(filePath(), key, [&value](const QVariant &) { return Update::write(value); });
}

WriteResult writeData(const QString &key, const QByteArray &bytes)
{
    return setValue(key, QVariant(bytes));
}

WriteResult remove(const QString &key)
{
    return update(filePath(), key, [](const QVariant &) { return Update::erase(); });
}

void beginQueuedWork(const QString &path)
{
    Mirror::instance().beginQueued(path);
}

void endQueuedWork(const QString &path)
{
    Mirror::instance().endQueued(path);
}

quint64 preview(const QString &path, const QString &key, const QVariant &value)
{
    return Mirror::instance().preview(path, key, value);
}

void endPreview(const QString &path, const QString &key, quint64 ticket)
{
    Mirror::instance().endPreview(path, key, ticket);
}

} // namespace velmora::SettingsStore
