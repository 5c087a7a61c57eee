#pragma once

// A main view over a model of its own, each test with an empty settings store.
#include "main_window/main_view.h"
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::test {

class MainViewTest : public ::testing::Test {
protected:
    // Stores the profiles the next model loads at start-up: no keyring involved.
    static void storeProfiles(const std::vector<ConnectionProfile> &profiles)
    {
        ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::storageKey), *encodeProfileList(profiles)));
    }

    // The model starts with the stored profiles (or the default one). Unless told otherwise
    // no profile is selected, so nothing a test does opens a session to whatever server may
    // listen on this machine's usual port.
    DatabaseModel &makeModel(bool keepSelection = false)
    {
        model = std::make_unique<DatabaseModel>();
        if (!keepSelection) model->setSelectedID(std::nullopt);
        return *model;
    }

    MainView &makeView(bool keepSelection = false)
    {
        if (!model) makeModel(keepSelection);
        view = std::make_unique<MainView>(*model);
        return *view;
    }

    // Shown at the default window size and made the active window, as the application does.
    MainView &showView(bool keepSelection = false)
    {
        MainView &v = view ? *view : makeView(keepSelection);
        v.resize(1200, 800);
        v.show();
        v.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&v));
        return v;
    }

    // Deleted widgets, queued rebuilds and layout requests are handled only when the event loop
    // runs; a size change climbs one level of nested layouts per round.
    static void settle()
    {
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Leaves the start-up administration page for the SQL workspace.
    void showSqlWorkspace()
    {
        view->closeAdministration();
        settle();
        ASSERT_NE(view->sqlWorkspace(), nullptr);
    }

    template <typename T = QAbstractButton>
    static T *child(QWidget *parent, const char *name)
    {
        T *found = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(found, nullptr) << "no child named " << name;
        return found;
    }

    ScratchSettings settings;
    std::unique_ptr<DatabaseModel> model;
    std::unique_ptr<MainView> view; // after the model: destroyed first
};

} // namespace velmora::test
