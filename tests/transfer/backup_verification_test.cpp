// The "Verify Backup…" outcome as the dialog shows it: one status line for success and one for
// every failure, the failure's own text after the prefix.
#include "transfer/backup/backup_verification.h"

#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "transfer/backup/velmora_backup_integrity.h"

#include <gtest/gtest.h>

#include <stop_token>

using namespace velmora;

namespace {

class BackupVerificationTest : public ::testing::Test, protected test::ScratchFiles {};

} // namespace

TEST_F(BackupVerificationTest, StatusLineForEachOutcome)
{
    // Both dumps hold the same bytes, but only shop.sql gets a checksum sidecar, so the first two
    // cases differ only in whether that sidecar exists.
    put(QStringLiteral("shop.sql"), "abc");
    ASSERT_NO_THROW(VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("shop.sql"))));
    put(QStringLiteral("lost.sql"), "abc");

    using Ending = TransferProgress::Ending;
    // Each row is checked twice, once through the synchronous of() and once through
    // inBackground()'s result, and both must agree on the flag, the status line and the ending.
    const struct {
        const char *name;
        QString dump;
        bool stopped;
        bool verified;
        QString status;
        Ending ending;
    } cases[] = {
        {"verified", QStringLiteral("shop.sql"), false, true, QStringLiteral("Verified SHA-256: shop.sql"),
         Ending::completed},
        {"no checksum file", QStringLiteral("lost.sql"), false, false,
         QStringLiteral("Verification failed: No checksum file found: lost.sql.sha256"), Ending::failed},
        {"stopped before the hashing began", QStringLiteral("shop.sql"), true, false,
         QStringLiteral("Verification cancelled"), Ending::stopped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        // The stop is requested before either call, and the case expects the cancelled line even
        // though shop.sql's sidecar matches.
        if (c.stopped) stop.request_stop();
        const BackupVerification now = BackupVerification::of(path(c.dump), stop.get_token());
        EXPECT_EQ(now.verified, c.verified);
        EXPECT_EQ(now.status, c.status);
        EXPECT_EQ(now.ending, c.ending);
        const BackupVerification later = BackupVerification::inBackground(path(c.dump), stop.get_token()).result();
        EXPECT_EQ(later.verified, c.verified);
        EXPECT_EQ(later.status, c.status);
        EXPECT_EQ(later.ending, c.ending);
    }

    // One byte changed after the sidecar was made ("abc" becomes "abd") must give the mismatch
    // text. of() is called here without a stop token.
    put(QStringLiteral("shop.sql"), "abd");
    const BackupVerification changed = BackupVerification::of(path(QStringLiteral("shop.sql")));
    EXPECT_FALSE(changed.verified);
    EXPECT_EQ(changed.status, QStringLiteral("Verification failed: SHA-256 mismatch: backup contents have changed"));
}
