#pragma once

#include "admin/velmora_admin_page.h"
#include "wire/connection_profile.h"

#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QStackedWidget;
class QToolButton;

namespace velmora {

class ConnectionList;
class DatabaseModel;
class MainView;
class SchemaTree;

// The left column of the main window. A two-way switch at its top, bound to the main view's
// `navigatorMode`, chooses between the list of administration pages and the schema browser
// (the schema tree above the saved connections). The switch only changes which list shows: the
// workspace follows `administrationPage` alone, which an administration row sets.
class Navigator : public QWidget {
    Q_OBJECT

public:
    static constexpr int pickerPadding = 8;
    static constexpr int schemasHeaderHeight = 34;
    static constexpr int sectionHeaderHeight = 30;

    // The administration pages as the navigator lists them: by section, not in declaration order.
    struct Section {
        const char *title;
        std::vector<VelmoraAdminPage> pages;
    };
    static const std::array<Section, 2> &administrationSections();

    Navigator(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QWidget *picker() const { return picker_; }
    QAbstractButton *administrationModeButton() const { return administrationMode_; }
    QAbstractButton *schemasModeButton() const { return schemasMode_; }
    // Exactly one of the two lists is visible, as `navigatorMode` says.
    QWidget *administrationNavigator() const { return administrationNavigator_; }
    QWidget *schemasNavigator() const { return schemasNavigator_; }

    QToolButton *refreshButton() const { return refresh_; }
    SchemaTree *schemaTree() const { return schemaTree_; }
    ConnectionList *connectionList() const { return connectionList_; }
    QAbstractButton *administrationRow(VelmoraAdminPage page) const;

    // Opens the connection editor on a copy of `profile` and the password stored for it.
    void edit(const ConnectionProfile &profile);

private:
    QWidget *buildSchemasNavigator();
    QWidget *buildAdministrationNavigator();
    void syncMode();
    void syncAdministrationRows();

    MainView &view_;
    DatabaseModel &model_;
    QWidget *picker_ = nullptr;
    QAbstractButton *administrationMode_ = nullptr;
    QAbstractButton *schemasMode_ = nullptr;
    QStackedWidget *lists_ = nullptr;
    QWidget *administrationNavigator_ = nullptr;
    QWidget *schemasNavigator_ = nullptr;
    QToolButton *refresh_ = nullptr;
    SchemaTree *schemaTree_ = nullptr;
    ConnectionList *connectionList_ = nullptr;
    std::array<QAbstractButton *, VelmoraAdminPage::caseCount> administrationRows_{};
};

} // namespace velmora
