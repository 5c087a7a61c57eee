#pragma once

// A small shop on the scratch server for the plan tests: customers and orders joined by a keyed
// column, in a database of its own, with a model whose only profile has it as default database.

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fixture_profile.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora::test {

class ShopOnServer : public ::testing::Test {
protected:
    ScratchSettings settings;
    // Tests run in parallel processes against one server: every database name is unique.
    const std::string database = "vm_plan_" + Uuid::random().toString().substr(0, 8);
    ConnectionProfile profile = fixtureProfile("Fixture");
    std::unique_ptr<DatabaseModel> model;

    void SetUp() override
    {
        const std::string db = id(QString::fromStdString(database));
        admin("CREATE DATABASE " + db);
        admin("CREATE TABLE " + db + ".customers (id INT PRIMARY KEY, name VARCHAR(40))");
        admin("CREATE TABLE " + db + ".orders (id INT PRIMARY KEY, customer_id INT, total INT, KEY (customer_id))");
        admin("INSERT INTO " + db + ".customers VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        admin("INSERT INTO " + db + ".orders VALUES (1, 1, 10), (2, 1, 20), (3, 2, 30), (4, 3, 5)");
        profile.database = database;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
    }

    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        admin("DROP DATABASE IF EXISTS " + id(QString::fromStdString(database)));
    }
};

} // namespace velmora::test
