#include "model/script_file.h"

#include "model/atomic_file_writer.h"
#include "model/regular_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <new>

namespace velmora::ScriptFile {
namespace {

Version versionOfBytes(QByteArrayView bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

} // namespace

std::optional<Script> load(const QString &path)
{
    // A FIFO or a device would block the GUI thread or never end.
    RegularFile opened(path);
    if (!opened.isOpen() || opened.size() > maxBytes) return std::nullopt;
    QFile file;
    if (!file.open(opened.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return std::nullopt;
    opened.release(); // the QFile closes it now
    // In pieces, and up to one byte past the limit: the file may have grown since, and a single
    // read(maxBytes + 1) would allocate the whole limit for every script however small.
    constexpr qint64 piece = 1 << 20;
    QByteArray bytes;
    bytes.reserve(file.size());
    while (bytes.size() <= maxBytes) {
        const QByteArray next = file.read(std::min(piece, maxBytes + 1 - bytes.size()));
        if (next.isEmpty()) break;
        bytes += next;
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) return std::nullopt;
    // Stateless, so a sequence cut off at the end of the file counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return Script{std::move(text), versionOfBytes(bytes)};
}

WriteResult write(const QString &path, const QString &text)
{
    AtomicFileWriter file(path);
    const QByteArray bytes = text.toUtf8();
    if (file.open() && file.write(std::string_view(bytes.constData(), std::size_t(bytes.size())))) file.commit();
    return file.result();
}

Version versionOf(const QString &text)
{
    return versionOfBytes(text.toUtf8());
}

bool changedSince(const QString &path, const Version &version)
{
    RegularFile opened(path);
    if (!opened.isOpen()) return opened.error() != ENOENT;
    if (opened.size() != version.size) return true;
    QFile file;
    if (!file.open(opened.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    opened.release();
    // Only as many bytes as the version has: a file that grew meanwhile differs anyway.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 left = version.size;
    constexpr qint64 piece = 1 << 20;
    while (left > 0) {
        const QByteArray next = file.read(std::min(piece, left));
        if (next.isEmpty()) return true;
        digest.addData(next);
        left -= next.size();
    }
    return !file.read(1).isEmpty() || file.error() != QFileDevice::NoError || digest.result() != version.digest;
}

Saved save(const Place &before, const QString &text, const std::optional<QString> &destination)
{
    Saved saved;
    saved.after = before;
    if (!destination && !before.path) return saved;
    try {
        saved.path = QFileInfo(destination ? *destination : *before.path).absoluteFilePath();
        // Another program (or another tab) may have written to the file since the tab read or
        // wrote it: a plain save would put this text over theirs without a word.
        if (!destination && before.version && changedSince(saved.path, *before.version)) {
            saved.ending = Saved::Ending::changedOnDisk;
            return saved;
        }
        const QByteArray bytes = text.toUtf8();
        AtomicFileWriter file(saved.path);
        if (file.open() && file.write(std::string_view(bytes.constData(), std::size_t(bytes.size())))) file.commit();
        saved.written = file.result();
        if (saved.written) saved.after = {saved.path, versionOfBytes(bytes)};
    } catch (const std::bad_alloc &) {
        // No memory for a copy of a large script: the file stays as it was.
        saved.written = WriteResult::failure(qt_error_string(ENOMEM));
    }
    saved.ending = saved.written ? Saved::Ending::written : Saved::Ending::failed;
    return saved;
}

} // namespace velmora::ScriptFile
