#include "model/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace velmora::SettingsStore {

namespace {

// The file holds the query history and the saved queries: like the keyring that holds the
// passwords, it is the user's alone. QSettings rewrites it through QSaveFile, which gives the new
// file the permissions of the one it replaces, so a file made private before its first write
// stays private.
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

// Destroying the QSettings syncs it, so the status must be read after an explicit sync.
WriteResult synced(QSettings &settings)
{
    settings.sync();
    const QString file = settings.fileName();
    if (QFileInfo::exists(file)) tighten(file);
    switch (settings.status()) {
    case QSettings::NoError:
        return WriteResult::success();
    case QSettings::FormatError:
        return WriteResult::failure(
            QCoreApplication::translate("SettingsStore", "%1 is not a readable settings file").arg(file));
    case QSettings::AccessError:
        break;
    }
    return WriteResult::failure(QCoreApplication::translate("SettingsStore", "%1 cannot be written").arg(file));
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

    static FileStamp of(const QString &path)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
        return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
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

// QSettings in each process takes the file to be the one it last read while its size and its
// modification time, to the millisecond, are unchanged. Two writes within one millisecond that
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

using Values = QHash<QString, QVariant>;

Values allValues(const QSettings &settings)
{
    Values values;
    for (const QString &key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}

// The copy of each settings file this process reads from. The settings thread holds no lock of
// QSettings while it takes this one, and a load here takes QSettings' locks only while no work
// of the settings thread is queued for the file, so neither ever waits for the other's I/O.
class Mirror {
public:
    static Mirror &instance()
    {
        static Mirror mirror;
        return mirror;
    }

    QVariant value(const QString &path, const QString &key)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        if (!entry.loaded || (entry.queued == 0 && !(FileStamp::of(path) == entry.stamp))) load(entry, path);
        return entry.values.value(key);
    }

    void preview(const QString &path, const QString &key, const QVariant &value)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        if (!entry.loaded) load(entry, path);
        entry.values.insert(key, value);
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

    bool isCurrent(const QString &path, const FileStamp &stamp)
    {
        QMutexLocker lock(&mutex_);
        const auto found = entries_.constFind(path);
        return found != entries_.cend() && found->loaded && found->stamp == stamp;
    }

    // After a write of `key` through `settings`: when the copy held the file as it was before the
    // write, the one change brings it up to date; otherwise something else changed the file too
    // and the copy is read again whole, outside the lock.
    void recordWrite(const QString &path, const FileStamp &before, const FileStamp &after, const QString &key,
                     const Update &update, const QSettings &settings)
    {
        {
            QMutexLocker lock(&mutex_);
            Entry &entry = entries_[path];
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
        replace(path, after, allValues(settings));
    }

    void replace(const QString &path, const FileStamp &stamp, Values values)
    {
        QMutexLocker lock(&mutex_);
        Entry &entry = entries_[path];
        entry.loaded = true;
        entry.stamp = stamp;
        entry.values = std::move(values);
    }

private:
    struct Entry {
        bool loaded = false;
        int queued = 0;
        FileStamp stamp;
        Values values;
    };

    static void load(Entry &entry, const QString &path)
    {
        // The stamp first: a change that lands while the file is read shows at the next read.
        entry.stamp = FileStamp::of(path);
        const QSettings settings(path, QSettings::IniFormat);
        entry.values = allValues(settings);
        entry.loaded = true;
    }

    QMutex mutex_;
    QHash<QString, Entry> entries_;
};

// The lock every instance of the program takes to change the settings file: an advisory lock on
// a file of its own beside it (QSettings replaces the settings file itself on every write, and
// keeps its own lock file only while it writes). The kernel releases it when the process ends.
// The folder is made first: two instances that both find none must not both go on unlocked.
class ChangeLock {
public:
    explicit ChangeLock(const QString &settingsPath)
    {
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        const QByteArray lockPath = QFile::encodeName(settingsPath + QStringLiteral(".changes.lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ChangeLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

private:
    int fd_ = -1;
};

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
    const FileStamp stamp = FileStamp::of(path);
    const QSettings settings(path, QSettings::IniFormat);
    // Read anyway, the copy in memory learns what another instance wrote.
    if (!Mirror::instance().isCurrent(path, stamp)) Mirror::instance().replace(path, stamp, allValues(settings));
    return settings.value(key);
}

WriteResult update(const QString &path, const QString &key, const Change &change)
{
    const ChangeLock lock(path);
    const Update update = change(valueOnDisk(path, key));
    if (update.kind == Update::Kind::leave) return update.refusal;

    const FileStamp before = FileStamp::of(path);
    if (update.kind == Update::Kind::write) {
        preparePrivateFile(path);
    } else if (QFileInfo::exists(path)) {
        tighten(path); // removing from a store that has no file makes none
    }
    QSettings settings(path, QSettings::IniFormat);
    if (update.kind == Update::Kind::write)
        settings.setValue(key, update.value);
    else
        settings.remove(key);
    const WriteResult written = synced(settings);
    if (written) markChanged(path, before);
    Mirror::instance().recordWrite(path, before, FileStamp::of(path), key, update, settings);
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

void preview(const QString &path, const QString &key, const QVariant &value)
{
    Mirror::instance().preview(path, key, value);
}

} // namespace velmora::SettingsStore
