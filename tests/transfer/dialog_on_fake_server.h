#pragma once

// What the dialog's tests against the scripted server share: a model holding one profile of that
// server, and the dialog's controller on its database "shop", answering its file panels from
// `answers`.

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/dialog/transfer_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace velmora::test {

class DialogOnFakeServer : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;
    FileChooserAnswers answers;

    std::unique_ptr<TransferController> controllerFor(std::int64_t port)
    {
        profile.name = "Fake";
        profile.port = port;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        auto controller = std::make_unique<TransferController>(*model);
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
        controller->setDatabase(QStringLiteral("shop"));
        return controller;
    }
};

} // namespace velmora::test
