// A profile saved where no Secret Service answers: the profile is kept and the lost password is
// reported. Its own binary, because the session bus is picked once per process.
#include "model/database_model.h"
#include "model/settings_store.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ModelWithoutKeyring, SavesTheProfileAndSaysThePasswordWasNotSaved)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
    test::ScratchSettings settings;
    DatabaseModel model;
    ConnectionProfile profile;
    profile.name = "No keyring";
    model.save(profile, "secret");
    EXPECT_EQ(model.status(), "Password not saved: no system keyring is available");
    EXPECT_TRUE(model.statusIsFailure());
    EXPECT_EQ(model.selectedID(), profile.id);
    ASSERT_EQ(model.profiles().size(), 2u);
    test::settleSettings();
    EXPECT_TRUE(SettingsStore::readData(DatabaseModel::storageKey).has_value());

    model.setStatus("Not connected");
    model.save(profile, ""); // nothing to store, nothing to report
    EXPECT_EQ(model.status(), "Not connected");
    EXPECT_FALSE(model.statusIsFailure());
}
