#pragma once

namespace velmora {

// Gets libcrypto ready once per process: its configuration, its default provider and the
// algorithms Velmora uses (SHA-1 and SHA-256 for logins and backups, RSA for the password
// exchange, the random generator for identifiers). OpenSSL 3.0 builds its method store on first use, and two threads doing that first
// fetch together can leave parts of it unowned; every user of libcrypto calls this first, so the
// first one builds the store while any other waits. Cheap after the first call.
void prepareCryptoLibrary();

} // namespace velmora
