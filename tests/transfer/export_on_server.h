#pragma once

// What the export's tests against the scratch server share: a model holding the fixture's
// profile, databases with unique names dropped afterwards, and the dialog's controller on one of
// them, answering its file panels from `answers`.

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fixture_profile.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

class ExportOnServer : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    // Tests run in parallel processes against one server: every database name is unique.
    const std::string suffix = Uuid::random().toString().substr(0, 8);
    ConnectionProfile profile = fixtureProfile("Fixture");
    std::vector<std::string> created;
    std::unique_ptr<DatabaseModel> model;
    FileChooserAnswers answers;

    void SetUp() override
    {
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
    }

    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        for (const std::string &name : created) admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
    }

    // "vm_ex_<stem>_<suffix>", made with the statements run in order on one session of their own
    // (so that a SET holds for the statements after it) and dropped after the test.
    std::string makeDatabase(const std::string &stem, const std::vector<std::string> &statements = {})
    {
        const std::string name = "vm_ex_" + stem + "_" + suffix;
        admin("CREATE DATABASE " + quoteIdentifier(name) + " CHARACTER SET utf8mb4");
        created.push_back(name);
        const ConnectionProfile setup = passwordProfile("Setup");
        for (const std::string &sql : statements) {
            QFuture<QueryResult> run = NativeMySQLRunner::run(setup, name, mariadb().password, sql);
            run.waitForFinished();
            run.result();
        }
        NativeMySQLRunner::disconnect(setup.id);
        return name;
    }

    // A dialog on `database` with all its tables and views chosen.
    std::unique_ptr<TransferController> dialogOn(const std::string &database)
    {
        model->setSelectedDatabase(QString::fromStdString(database));
        auto controller = std::make_unique<TransferController>(*model);
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
        controller->start();
        const bool listed = QTest::qWaitFor(
            [&] { return !controller->loadingDatabases() && !controller->loadingTables(); }, 20000);
        EXPECT_TRUE(listed);
        return controller;
    }

    // Exports to `destination`; false when the export has not ended in time.
    bool exportTo(TransferController &controller, const QString &destination)
    {
        answers.destination = destination;
        controller.chooseExportDestination();
        return QTest::qWaitFor([&] { return !controller.operationRunning(); }, 120000);
    }

    // The last cell of the first row, or "<no row>".
    static std::string cell(const std::string &sql)
    {
        const QueryResult result = admin(sql);
        return result.rows.empty() ? "<no row>" : std::string(result.rows[0][result.rows[0].size() - 1]);
    }
};

} // namespace velmora::test
