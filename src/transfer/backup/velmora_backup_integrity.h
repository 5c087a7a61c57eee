#pragma once

#include "transfer/operation_task.h"

#include <QFuture>
#include <QString>

#include <cstddef>
#include <exception>
#include <stop_token>
#include <string>

namespace velmora {

// The SHA-256 checksum file kept beside a dump as "<dump>.sha256": one line, the 64 lowercase
// hexadecimal digits of the dump's digest, two spaces, the dump's file name and a line feed, the
// layout `sha256sum -c` reads.
//
// Every operation is synchronous and runs on its caller's thread; a digest of a large dump takes
// seconds, so the GUI thread uses the InBackground forms, which run on the global thread pool and
// complete their future with the same value or exception (its type kept). The program's own
// failures are VelmoraTransferError; a file that cannot be read is a std::system_error whose
// what() names the file and the system's reason (one that is no regular file, such as a FIFO, is
// refused before it is opened for reading); a file that cannot be written is a
// VelmoraTransferError carrying the writer's reason.
namespace VelmoraBackupIntegrity {

// Thrown by a digest whose stop token was triggered; the stop is looked at before each read, so
// a digest of any size ends within one chunk of the request. An operation that hashes with its own
// token takes it as one of its checkpoints.
struct DigestCancelled : OperationCancelled {};

// How much of the file one read takes: memory stays the same however large the dump is.
inline constexpr std::size_t chunkBytes = 1024 * 1024;

// A checksum file holds one line of a few dozen bytes; a larger one is refused unread.
inline constexpr qint64 checksumFileMaxBytes = 64 * 1024;

// "<dump>.sha256"; touches nothing on disk.
QString sidecar(const QString &dump);
// Whether a file or folder exists at sidecar(dump).
bool hasSidecar(const QString &dump);

// The 64 lowercase hexadecimal digits of the SHA-256 of the file's bytes.
std::string digest(const QString &path, std::stop_token stop = {});

// Writes the dump's checksum file in one atomic write, replacing an older one; on any failure
// nothing is written and an older file stays as it was.
void createSidecar(const QString &dump, std::stop_token stop = {});

// Returns when the dump's digest equals the one its checksum file records, and throws otherwise:
// "No checksum file found: <name>.sha256", "Invalid SHA-256 checksum file", "SHA-256 mismatch:
// backup contents have changed", or the error of reading either file; neither is read unless it
// is a regular file, and a checksum file larger than `checksumFileMaxBytes` is refused. Only the first 64
// characters after leading white space count, in either letter case; the file name in the line
// is not compared. A stop requested through `stop` ends the digest with DigestCancelled.
void verify(const QString &dump, std::stop_token stop = {});

QFuture<std::string> digestInBackground(const QString &path, std::stop_token stop = {});
QFuture<void> createSidecarInBackground(const QString &dump, std::stop_token stop = {});
QFuture<void> verifyInBackground(const QString &dump, std::stop_token stop = {});

} // namespace VelmoraBackupIntegrity

} // namespace velmora
