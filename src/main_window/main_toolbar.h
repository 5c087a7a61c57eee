#pragma once

#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace velmora {

class DatabaseModel;
class MainView;

// The bar across the top of the main window: the product title, the six most used actions as
// icon-over-title buttons, and a caption naming the selected connection and default schema.
// It keeps no state; its actions write the main view's fields or call the model.
class MainToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 46;
    static constexpr int buttonMinimumWidth = 65;

    MainToolbar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QAction *dashboardAction() const { return dashboard_; }
    QAction *newConnectionAction() const { return newConnection_; }
    QAction *importExportAction() const { return importExport_; }
    QAction *refreshAction() const { return refresh_; }
    // Carries Ctrl+Return for the whole window.
    QAction *executeAction() const { return execute_; }
    QAction *formatSQLAction() const { return formatSQL_; }

    QLabel *connectionCaption() const { return connectionCaption_; }
    QLabel *schemaCaption() const { return schemaCaption_; }

private:
    QAction *addButton(const QString &title, const QString &symbol, const char *objectName);
    void refreshCaption();

    MainView &view_;
    DatabaseModel &model_;
    QHBoxLayout *row_ = nullptr;
    QAction *dashboard_ = nullptr;
    QAction *newConnection_ = nullptr;
    QAction *importExport_ = nullptr;
    QAction *refresh_ = nullptr;
    QAction *execute_ = nullptr;
    QAction *formatSQL_ = nullptr;
    QLabel *connectionCaption_ = nullptr;
    QLabel *schemaCaption_ = nullptr;
};

} // namespace velmora
