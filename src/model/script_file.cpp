#include "model/script_file.h"

#include "model/atomic_file_writer.h"
#include "model/regular_file.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace velmora::ScriptFile {

std::optional<QString> read(const QString &path)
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
    return text;
}

WriteResult write(const QString &path, const QString &text)
{
    AtomicFileWriter file(path);
    const QByteArray bytes = text.toUtf8();
    if (file.open() && file.write(std::string_view(bytes.constData(), std::size_t(bytes.size())))) file.commit();
    return file.result();
}

} // namespace velmora::ScriptFile
