#pragma once

#include <QWidget>

class QAction;
class QLabel;

namespace velmora {

class DatabaseModel;
class GiveWayRow;
class MainView;

// The bar of editor actions between the tab strip and the editor: Execute, Run Selection,
// Explain and Format; the history and saved-query sheets and saving the editor text as a saved
// query; and the default schema statements run in. It keeps no state: its actions call the
// model or set the main view's fields. None has a keyboard shortcut.
//
// When the workspace is narrow the bar gives way in this order: the "SQL Editor" title elides
// away, the schema name elides down to a short width, the titled buttons drop their titles (their
// help texts stay as tooltips), and last the schema caption and name elide further.
class QueryToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 30;

    QueryToolbar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QAction *executeAction() const { return execute_; }
    QAction *runSelectionAction() const { return runSelection_; }
    QAction *explainAction() const { return explain_; }
    QAction *formatAction() const { return format_; }
    QAction *historyAction() const { return history_; }
    QAction *savedAction() const { return saved_; }
    QAction *saveQueryAction() const { return saveQuery_; }
    QLabel *schemaName() const { return schemaName_; }

private:
    QAction *addButton(const QString &title, const QString &symbol, const QString &help, const char *objectName,
                       bool showTitle, const QColor &tint = QColor());
    void addDivider();
    void refreshRunSelection();
    void refreshExplain();
    void refreshSchema();

    MainView &view_;
    DatabaseModel &model_;
    GiveWayRow *row_ = nullptr;
    QAction *execute_ = nullptr;
    QAction *runSelection_ = nullptr;
    QAction *explain_ = nullptr;
    QAction *format_ = nullptr;
    QAction *history_ = nullptr;
    QAction *saved_ = nullptr;
    QAction *saveQuery_ = nullptr;
    QLabel *schemaName_ = nullptr;
};

} // namespace velmora
