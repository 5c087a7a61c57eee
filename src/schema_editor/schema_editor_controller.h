#pragma once

#include "schema_editor/schema_editor_target.h"
#include "wire/connection_profile.h"
#include "wire/query_result.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The editor's own refusal: there is no connection to run a statement on.
class SchemaEditorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The schema editor's state and operations, without a window: the table's columns, indexes and
// CREATE TABLE text, the statement being written, and the outcome of the last load or statement.
// Every field has a change signal emitted on every assignment. It works on one target for one
// profile, and touches nothing of the workspace model.
class SchemaEditorController : public QObject {
    Q_OBJECT

public:
    SchemaEditorController(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                           QObject *parent = nullptr);
    ~SchemaEditorController() override;

    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    const SchemaEditorTarget &target() const { return target_; }

    // `database`.`table`, or `database`.`new_table` for a table still to be created, each name
    // quoted with its backticks doubled.
    std::string qualifiedName() const;
    // The two starting texts of the editor, exactly as the user sees them.
    static QString creationText(const std::string &qualifiedName);
    static QString alterationText(const std::string &qualifiedName);

    const QueryResult &columns() const { return columns_; }
    const QueryResult &indexes() const { return indexes_; }
    const QString &originalDDL() const { return originalDDL_; }
    const QString &proposedSQL() const { return proposedSQL_; }
    void setProposedSQL(const QString &sql);
    bool busy() const { return busy_; }
    const std::optional<QString> &message() const { return message_; }
    bool successful() const { return successful_; }
    // Whether the editor holds something to execute: text other than white space.
    bool hasStatement() const;

#ifndef Q_MOC_RUN
    // Runs one SQL text on the profile's second session (so the editor's stays where the window
    // says) in the target's database; throws
    // SchemaEditorError without a profile and passes the runner's errors on unchanged.
    QCoro::Task<QueryResult> query(std::string sql);
    // A new table: puts the creation text in the editor, sending nothing. An existing table:
    // lists its columns, indexes and CREATE TABLE text in that order, then gives an empty editor
    // the alteration text. A failure ends the load there and becomes the outcome line.
    QCoro::Task<> load();
    // Sends the editor's statement, trimmed and without one final ";", as one query text, and
    // reloads an existing table after it succeeded. A reload that fails then (the statement may
    // have renamed or dropped the table) empties the metadata, and the success line goes on to
    // say that the table could not be reloaded, and why. Does nothing for an empty statement.
    QCoro::Task<> executeDDL();
#endif

    // The CREATE text of a SHOW CREATE TABLE result: the "Create Table" (or, for a view,
    // "Create View") column by name, the last cell when neither is there, "" without a row.
    static QString createStatement(const QueryResult &result);

signals:
    void columnsChanged();
    void indexesChanged();
    void originalDDLChanged();
    void proposedSQLChanged();
    void busyChanged();
    void messageChanged();
    void successfulChanged();

private:
#ifndef Q_MOC_RUN
    // Lists the table's columns, indexes and CREATE text, storing each as it comes, and gives an
    // empty editor the alteration text; the failure that ended it early, if one did. Leaves the
    // outcome line and `busy` to its caller.
    QCoro::Task<std::optional<QString>> loadTable();
#endif
    // Empties the columns, the indexes and the CREATE text.
    void forgetMetadata();
    void setBusy(bool busy);
    void setOutcome(std::optional<QString> message, bool successful);

    const std::optional<ConnectionProfile> profile_;
    const SchemaEditorTarget target_;
    QueryResult columns_;
    QueryResult indexes_;
    QString originalDDL_;
    QString proposedSQL_;
    bool busy_ = false;
    std::optional<QString> message_;
    bool successful_ = false;
};

} // namespace velmora
