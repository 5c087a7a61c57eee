/*
 * Wraps AtomicFileWriter for the export: the constructor opens its temporary file, and append,
 * place and discard pass through to it, turning a failed WriteResult into a VelmoraTransferError.
 */
#include "transfer/export/dump_file.h"

#include "transfer/velmora_transfer_error.h"

namespace velmora {
namespace {

[[noreturn]] void fail(const WriteResult &result)
{
    // The writer's reason follows a fixed prefix, so write and place failures share one message
    // form.
    throw VelmoraTransferError("Cannot write the export file: " + result.reason.toStdString());
}

} // namespace

DumpFile::DumpFile(const QString &destination) : writer_(destination, QStringLiteral(".sql.tmp"), bufferBytes)
{
    if (!writer_.open()) throw VelmoraTransferError("Cannot create temporary export file");
}

void DumpFile::append(std::string_view bytes)
{
    if (const WriteResult written = writer_.write(bytes); !written) fail(written);
}

void DumpFile::place()
{
    if (const WriteResult placed = writer_.commit(); !placed) fail(placed);
}

void DumpFile::discard() noexcept
{
    writer_.discard();
}

} // namespace velmora
