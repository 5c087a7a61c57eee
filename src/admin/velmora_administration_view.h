#pragma once

#include "admin/velmora_admin_page.h"
#include "wire/connection_profile.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace velmora {

class AdministrationController;
class CollapsibleButton;
class ContentUnavailableView;
class CounterGrid;
class NativeResultGrid;

// The administration screen, shown in place of the SQL workspace: a header with the page and the
// connection, the page's result or a placeholder, the page's guidance and sample bar, and a
// footer with the time of the last load and the row count. The page and the profile may change
// while the view is shown: they go to the same controller, which loads again and keeps the rest
// of its state. Its header button "SQL Editor" is the only thing that calls `close`.
class VelmoraAdministrationView : public QWidget {
    Q_OBJECT

public:
    VelmoraAdministrationView(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                              std::function<void()> close, QWidget *parent = nullptr);
    ~VelmoraAdministrationView() override;

    VelmoraAdminPage page() const;
    void setPage(VelmoraAdminPage page);
    const std::optional<ConnectionProfile> &profile() const;
    void setProfile(std::optional<ConnectionProfile> profile);

    AdministrationController *controller() const { return controller_; }
    QToolButton *sqlEditorButton() const;

    // What the region between the two dividers shows, the first whose condition holds.
    enum class MainArea { loading, failure, noData, counters, grid };
    MainArea mainArea() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildMainArea();
    QWidget *buildCounters();
    QWidget *buildSampleBar();
    QWidget *buildFooter();
    // The Client Connections page's session controls and their confirmation dialog.
    void attachSessionControls();
    // The Users and Privileges page's account row and the grants sheet.
    void attachAccountControls();

    void syncHeader();
    void syncMainArea();
    void syncBelowResult();
    void syncFooter();
    bool showsCounters() const;
    void startRefresh();
    // Presents the account manager while the controller asks for it; its closing reloads once.
    void attachAccountManager();
    // Presents the trends sheet while the controller asks for it, fed with every new sample.
    void attachTrendsSheet();

    AdministrationController *controller_;
    std::function<void()> close_;
    bool firstShown_ = false;

    QLabel *icon_ = nullptr;
    QLabel *connection_ = nullptr;
    QLabel *title_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QCheckBox *autoRefresh_ = nullptr;
    CollapsibleButton *refresh_ = nullptr;
    CollapsibleButton *sqlEditorButton_ = nullptr;

    QStackedWidget *mainStack_ = nullptr;
    QLabel *loadingLabel_ = nullptr;
    ContentUnavailableView *failure_ = nullptr;
    ContentUnavailableView *noData_ = nullptr;
    QScrollArea *countersScroll_ = nullptr;
    CounterGrid *counterGrid_ = nullptr;
    NativeResultGrid *resultGrid_ = nullptr;

    QLabel *guidance_ = nullptr;
    QWidget *sampleBar_ = nullptr;
    QLabel *sampleCount_ = nullptr;
    QWidget *processControlsSlot_ = nullptr;
    QWidget *accountControlsSlot_ = nullptr;
    QLabel *updated_ = nullptr;
    QLabel *rowCount_ = nullptr;
};

} // namespace velmora
