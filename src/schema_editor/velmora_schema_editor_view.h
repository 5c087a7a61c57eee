#pragma once

#include "schema_editor/schema_editor_target.h"
#include "wire/connection_profile.h"

#include <QDialog>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QTabWidget;

namespace velmora {

class ExactTextView;
class SchemaEditorController;
class SchemaGrid;

// The table schema editor, shown as a sheet for one target: a table's columns, indexes and
// CREATE TABLE text, or a creation template for a new table; one statement written in its
// editor and run after a confirmation. It loads when first shown; its "Close" button dismisses
// it. It reports nothing back: the main window reloads its own schema lists when it closes.
class VelmoraSchemaEditorView : public QDialog {
    Q_OBJECT

public:
    VelmoraSchemaEditorView(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                            QWidget *parent = nullptr);
    ~VelmoraSchemaEditorView() override;

    const std::optional<ConnectionProfile> &profile() const;
    const SchemaEditorTarget &target() const;
    SchemaEditorController &controller() const { return *controller_; }

    // The confirmation in front of every execution; null while none is shown.
    QMessageBox *confirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildOutcomeLine();
    QWidget *buildTabs();
    QWidget *buildEditor();
    QWidget *buildButtons();
    void confirmExecution();

    void syncOutcome();
    void syncMetadata();
    void syncEditor();
    // What "Execute DDL…" sends: exactly what the editor holds.
    QString editorStatement() const;
    void syncButtons();

    SchemaEditorController *controller_;
    bool firstShown_ = false;

    QWidget *outcome_ = nullptr;
    QLabel *outcomeSymbol_ = nullptr;
    QLabel *outcomeText_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    SchemaGrid *columns_ = nullptr;
    SchemaGrid *indexes_ = nullptr;
    // Both copy exactly the characters they show.
    ExactTextView *ddl_ = nullptr;
    ExactTextView *editor_ = nullptr;
    QPushButton *reload_ = nullptr;
    QPushButton *execute_ = nullptr;
    QMessageBox *confirmation_ = nullptr;
    // The text the controller put in last, and the document's reading of it.
    QString shownStatement_;
    QString shownText_;
};

} // namespace velmora
