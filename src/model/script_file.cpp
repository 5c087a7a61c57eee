#include "model/script_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace velmora::ScriptFile {

std::optional<QString> read(const QString &path)
{
    // A FIFO or a device would block the GUI thread or never end.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxBytes) return std::nullopt;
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
    return text;
}

std::optional<QString> write(const QString &path, const QString &text)
{
    // Unbuffered, and every write's count checked: Qt 6.4's QSaveFile ignores a short write when
    // it flushes its buffer in commit(), and would then put a truncated file in place of the old
    // one (a full disk or a file-size limit shows it). A short write is followed by another,
    // which fails with the reason in errorString().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    const QByteArray bytes = text.toUtf8();
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString error = file.errorString();
            file.cancelWriting(); // the destructor removes the temporary file
            return error;
        }
        done += written;
    }
    // commit() syncs to disk and renames; on failure it removes the temporary file.
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

} // namespace velmora::ScriptFile
