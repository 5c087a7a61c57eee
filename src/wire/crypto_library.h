#pragma once

namespace velmora {

// Gets libcrypto ready once per process: its configuration, its default provider and the
// algorithms Velmora uses (SHA-1 and SHA-256 for logins and backups, RSA for the password
// exchange, the random generator for identifiers). OpenSSL 3.0 builds its method store on first use, and two threads doing that first
// fetch together can leave parts of it unowned; every user of libcrypto calls this first, so the
// first one builds the store while any other waits. Cheap after the first call.
void prepareCryptoLibrary();

// Releases what libcrypto keeps for the calling thread (its random generators, its error queue).
// A job on a pooled thread calls this last, since the thread outlives the job: at exit the pool's
// wait returns once the thread's last job has ended but before the thread has finished ending,
// and libcrypto's cleanup at exit retires the keys its per-thread state hangs on. A thread that
// ends after that cleanup drops its state unreleased, and with it the last references to the
// library's shared random generator and provider. Cheap when the thread used nothing of it.
void releaseCryptoThreadState();

} // namespace velmora
