#pragma once

namespace velmora {

class TransferController;

// "Verify Backup…": asks for a dump and checks it against its SHA-256 checksum file as the
// dialog's one operation. Cancel or Close stops the hashing within one chunk, whatever the dump's
// size; the outcome replaces whatever a Cancel wrote meanwhile. It leaves the validation's report
// alone.
void beginBackupVerification(TransferController &controller);

} // namespace velmora
