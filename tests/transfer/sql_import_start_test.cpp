// Starting the SQL file import without a server: what the open panel and the confirmation start.
#include "model/database_model.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/dialog/transfer_controller.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

TEST(ImportStart, TheOpenPanelsAnswerAndTheConfirmationsCancelStartNothing)
{
    test::ScratchSettings settings;
    DatabaseModel model;
    test::FileChooserAnswers answers;
    TransferController controller(model);
    controller.setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    const QString before = controller.status();

    // The user cancels the open panel.
    controller.chooseImportSource();
    EXPECT_EQ(answers.asked, QStringList{"open: Import MySQL SQL File"});
    EXPECT_FALSE(controller.pendingImportURL());
    EXPECT_FALSE(controller.showingImportConfirmation());

    // A file is chosen, then the confirmation is cancelled.
    answers.toOpen = QStringLiteral("/nowhere/dump.sql");
    controller.chooseImportSource();
    EXPECT_EQ(controller.pendingImportURL(), answers.toOpen);
    EXPECT_TRUE(controller.showingImportConfirmation());
    controller.cancelImportConfirmation();
    EXPECT_FALSE(controller.pendingImportURL());
    EXPECT_FALSE(controller.showingImportConfirmation());

    // With nothing pending, the confirmation's "Import SQL" does nothing either.
    controller.confirmImport();
    EXPECT_FALSE(controller.operationRunning());
    EXPECT_EQ(controller.operationTask(), nullptr);
    EXPECT_FALSE(controller.isWorking());
    EXPECT_EQ(controller.status(), before);
}

} // namespace
