/*
 * Computes SHA-256 digests of dumps and keeps them in "<dump>.sha256" checksum files. digest()
 * streams a file through OpenSSL in 1 MiB chunks into one page-aligned buffer, looking at the stop
 * token before every read. createSidecar() writes that digest with the file name as one line.
 * verify() reads the checksum file, extracts the recorded digest with recordedDigest() and
 * compares the two. The InBackground forms wrap each call in the program's inBackground helper.
 */
#include "transfer/backup/velmora_backup_integrity.h"

#include "model/grapheme_clusters.h"
#include "transfer/background_work.h"
#include "transfer/backup/sidecar_file.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/crypto_library.h"
#include "wire/utf8.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace velmora::VelmoraBackupIntegrity {
namespace {

constexpr std::size_t kDigestDigits = 64;

struct DigestContext {
    // The context may be null when allocation fails, which digest() checks before use; the
    // destructor frees it on every exit, including a throw.
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// Page-aligned, so the kernel can copy whole pages into it.
struct ChunkBuffer {
    static constexpr std::align_val_t alignment{4096};
    // Allocated once per digest and reused for every chunk; the delete must pass the same
    // alignment as the new.
    unsigned char *data = static_cast<unsigned char *>(::operator new(chunkBytes, alignment));
    ~ChunkBuffer() { ::operator delete(data, alignment); }
};

[[noreturn]] void digestFailed()
{
    throw VelmoraTransferError("SHA-256 computation failed");
}

// Example: byte 0x3c gives '3' from its high four bits and 'c' from its low four.
std::string hex(const unsigned char *bytes, unsigned length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(std::size_t(length) * 2);
    for (unsigned i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

// The digest a checksum file records: the first 64 user-perceived characters after white space
// at both ends is cut away, lower-cased; none when they are fewer or not all hexadecimal digits.
// Counting characters rather than code units matters only at the edge: a digit that a combining
// mark follows is one character that is not a digit.
std::optional<std::string> recordedDigest(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A leading byte-order mark is removed before trimming, because it is not white space and
    // trimmed() would keep it.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text = text.trimmed();
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    GraphemeClusters<char16_t> characters(units, std::size_t(text.size()));
    std::string digest;
    std::size_t at = 0;
    while (digest.size() < kDigestDigits) {
        // Only a character made of a single code unit is accepted; running out of text before 64
        // digits also gives none.
        if (at == std::size_t(text.size()) || characters.end(at) != at + 1) return std::nullopt;
        const char16_t c = units[at++];
        if (c >= '0' && c <= '9')
            digest += char(c);
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digest += char(c | 0x20);
        else
            return std::nullopt;
    }
    // Anything after the 64th digit, such as the two spaces and the file name, is never examined.
    return digest;
}

} // namespace

QString sidecar(const QString &dump)
{
    return dump + QStringLiteral(".sha256");
}

bool hasSidecar(const QString &dump)
{
    return QFileInfo::exists(sidecar(dump));
}

std::string digest(const QString &path, std::stop_token stop)
{
    const RegularFile file = SidecarFile::open(path);
    const int fd = file.descriptor();
    // Doubles the kernel's read-ahead; the dump is read once, front to back.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    prepareCryptoLibrary();
    DigestContext context;
    if (!context.ctx || EVP_DigestInit_ex(context.ctx, EVP_sha256(), nullptr) != 1) digestFailed();
    const ChunkBuffer buffer;
    for (;;) {
        // Looked at before each read, so a stop between chunks throws DigestCancelled without
        // reading further.
        if (stop.stop_requested()) throw DigestCancelled();
        const ssize_t n = ::read(fd, buffer.data, chunkBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            SidecarFile::throwReadError(path, errno);
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(context.ctx, buffer.data, std::size_t(n)) != 1) digestFailed();
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.ctx, value, &length) != 1) digestFailed();
    // For SHA-256, `length` is 32, which gives 64 hex digits.
    return hex(value, length);
}

void createSidecar(const QString &dump, std::stop_token stop)
{
    // The digest is computed before anything is written, so a failed or cancelled digest leaves an
    // older checksum file untouched.
    const std::string line = digest(dump, stop) + "  " + QFileInfo(dump).fileName().toStdString() + "\n";
    SidecarFile::write(sidecar(dump), QByteArray::fromStdString(line));
}

void verify(const QString &dump, std::stop_token stop)
{
    const QString path = sidecar(dump);
    if (!QFileInfo::exists(path))
        throw VelmoraTransferError("No checksum file found: " + QFileInfo(path).fileName().toStdString());
    // The 64 KiB checksum limit replaces SidecarFile's general maximum.
    const QByteArray bytes = SidecarFile::read(path, checksumFileMaxBytes);
    // Invalid UTF-8 is refused here, before fromUtf8 in recordedDigest could quietly replace it.
    if (!isValidUtf8(asBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())))))
        throw VelmoraTransferError("Cannot read \"" + QFileInfo(path).fileName().toStdString()
                                   + "\": the file is not UTF-8 text");
    const std::optional<std::string> expected = recordedDigest(bytes);
    if (!expected) throw VelmoraTransferError("Invalid SHA-256 checksum file");
    // The dump is hashed only after the checksum file has parsed, so a malformed checksum file
    // fails without reading the dump.
    if (digest(dump, std::move(stop)) != *expected)
        throw VelmoraTransferError("SHA-256 mismatch: backup contents have changed");
}

QFuture<std::string> digestInBackground(const QString &path, std::stop_token stop)
{
    // `path` and `stop` are captured by copy, so the pool task holds its own values.
    return inBackground<std::string>([path, stop] { return digest(path, stop); });
}

QFuture<void> createSidecarInBackground(const QString &dump, std::stop_token stop)
{
    return inBackground<void>([dump, stop] { createSidecar(dump, stop); });
}

QFuture<void> verifyInBackground(const QString &dump, std::stop_token stop)
{
    return inBackground<void>([dump, stop] { verify(dump, stop); });
}

} // namespace velmora::VelmoraBackupIntegrity
