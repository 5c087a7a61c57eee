#pragma once

namespace velmora {

class TransferController;

// "Verify Backup…": asks for a dump and checks it against its SHA-256 checksum file.
void beginBackupVerification(TransferController &controller);

} // namespace velmora
