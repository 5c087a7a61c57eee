#pragma once

#include "admin/velmora_admin_page.h"
#include "wire/connection_profile.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace velmora {

// One administration page, shown in place of the SQL workspace. The page and the profile may
// change while the view is shown: it reloads for them and keeps the rest of its own state.
// Its header button "SQL Editor" is the only thing that calls `close`.
class VelmoraAdministrationView : public QWidget {
    Q_OBJECT

public:
    VelmoraAdministrationView(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                              std::function<void()> close, QWidget *parent = nullptr);

    VelmoraAdminPage page() const { return page_; }
    void setPage(VelmoraAdminPage page);
    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    void setProfile(std::optional<ConnectionProfile> profile);

    QToolButton *sqlEditorButton() const { return sqlEditorButton_; }

private:
    void reload();

    VelmoraAdminPage page_;
    std::optional<ConnectionProfile> profile_;
    std::function<void()> close_;
    QLabel *icon_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *message_ = nullptr;
    QToolButton *sqlEditorButton_ = nullptr;
};

} // namespace velmora
