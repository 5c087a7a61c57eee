#pragma once

#include <QWidget>

class QAction;
class QLabel;

namespace velmora {

class DatabaseModel;
class ElidedLabel;
class GiveWayRow;
class MainView;

// The bar across the top of the main window: the product title, the six most used actions as
// icon-over-title buttons, and a caption naming the selected connection and default schema.
// It keeps no state; its actions write the main view's fields or call the model.
//
// In a narrow window the bar gives way in this order: the caption elides down to a short width,
// then the buttons drop their titles and show only their symbols (the title stays the tooltip),
// then the caption elides further, and last the product title.
class MainToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 46;
    static constexpr int buttonMinimumWidth = 65;
    // The caption's width once it has given way before the buttons, and at the last.
    static constexpr int captionShortWidth = 90;
    static constexpr int captionNarrowestWidth = 40;

    MainToolbar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QAction *dashboardAction() const { return dashboard_; }
    QAction *newConnectionAction() const { return newConnection_; }
    QAction *importExportAction() const { return importExport_; }
    QAction *refreshAction() const { return refresh_; }
    // Carries Ctrl+Return for the whole window.
    QAction *executeAction() const { return execute_; }
    QAction *formatSQLAction() const { return formatSQL_; }

    QLabel *connectionCaption() const;
    QLabel *schemaCaption() const;

private:
    QAction *addButton(const QString &title, const QString &symbol, const char *objectName);
    void refreshCaption();

    MainView &view_;
    DatabaseModel &model_;
    GiveWayRow *row_ = nullptr;
    QAction *dashboard_ = nullptr;
    QAction *newConnection_ = nullptr;
    QAction *importExport_ = nullptr;
    QAction *refresh_ = nullptr;
    QAction *execute_ = nullptr;
    QAction *formatSQL_ = nullptr;
    ElidedLabel *connectionCaption_ = nullptr;
    ElidedLabel *schemaCaption_ = nullptr;
};

} // namespace velmora
