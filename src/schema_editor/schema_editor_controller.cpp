/*
 * Holds the schema editor's state and runs its statements on the profile's aside session, emitting
 * a change signal after each field it assigns. load either puts the creation template in the
 * editor without contacting the server, or sets busy and awaits loadTable, which runs three SHOW
 * queries in turn. executeDDL sends the statement and, for an existing table, reloads through the
 * same loadTable. Only load and executeDDL set the outcome and busy. Each coroutine keeps a
 * QPointer to the controller and stops after an await once it has been destroyed.
 */
#include "schema_editor/schema_editor_controller.h"

#include "model/failure_text.h"
#include "model/statement_run.h"
#include "model/statement_text.h"
#include "model/utf8_qstring.h"
#include "wire/sql_quoting.h"

#include <QPointer>

#include <utility>

namespace velmora {

SchemaEditorController::SchemaEditorController(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                                               QObject *parent)
    : QObject(parent), profile_(std::move(profile)), target_(std::move(target))
{
}

SchemaEditorController::~SchemaEditorController() = default;

std::string SchemaEditorController::qualifiedName() const
{
    // A target without a table names the placeholder "new_table", which also ends up in the
    // creation template.
    const QString table = target_.table.value_or(QStringLiteral("new_table"));
    return quoteQualifiedName(target_.database.toStdString(), table.toStdString());
}

QString SchemaEditorController::creationText(const std::string &qualifiedName)
{
    return QStringLiteral("CREATE TABLE %1 (\n"
                          "    id BIGINT NOT NULL AUTO_INCREMENT,\n"
                          "    PRIMARY KEY (id)\n"
                          ") ENGINE=InnoDB;")
        .arg(QString::fromStdString(qualifiedName));
}

QString SchemaEditorController::alterationText(const std::string &qualifiedName)
{
    return QStringLiteral("-- Enter ALTER TABLE statements here.\n"
                          "ALTER TABLE %1\n"
                          "    ADD COLUMN new_column VARCHAR(255) NULL;")
        .arg(QString::fromStdString(qualifiedName));
}

void SchemaEditorController::setProposedSQL(const QString &sql)
{
    proposedSQL_ = sql;
    emit proposedSQLChanged();
}

bool SchemaEditorController::hasStatement() const
{
    return !proposedSQL_.trimmed().isEmpty();
}

void SchemaEditorController::setBusy(bool busy)
{
    busy_ = busy;
    emit busyChanged();
}

void SchemaEditorController::setOutcome(std::optional<QString> message, bool successful)
{
    // Both are assigned before either signal goes out, so a view never sees a success text
    // with the failure colour.
    message_ = std::move(message);
    successful_ = successful;
    emit messageChanged();
    emit successfulChanged();
}

QString SchemaEditorController::createStatement(const QueryResult &result)
{
    // Only the first row is read; without one, or with an empty one, the answer is the empty
    // string.
    if (result.rows.empty()) return {};
    const ResultRow row = result.rows[0];
    if (row.empty()) return {};
    // A view answers View, Create View, character_set_client, collation_connection: its last
    // cell is a collation, not its definition.
    for (std::size_t i = 0; i < result.columns.size() && i < row.size(); ++i) {
        // Names match case-insensitively, and only columns the row actually has a cell for are
        // searched.
        const QString name = QString::fromStdString(result.columns[i]);
        if (name.compare(QLatin1String("Create Table"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Create View"), Qt::CaseInsensitive) == 0) {
            const std::string_view cell = row[i];
            return utf8QString(cell);
        }
    }
    // Fallback when neither name appears; the row is known to be non-empty, so this index is in
    // range.
    const std::string_view last = row[row.size() - 1];
    return utf8QString(last);
}

// --- operations --------------------------------------------------------------------------------

QCoro::Task<QueryResult> SchemaEditorController::query(std::string sql)
{
    // Thrown inside the coroutine, so the caller meets it on co_await, the same way as a runner
    // error.
    if (!profile_) throw SchemaEditorError(tr("Connect to MySQL first.").toStdString());
    QCoro::Task<StatementOutcome> run =
        runStatement(*profile_, target_.database.toStdString(), std::move(sql), ProfileSession::aside);
    StatementOutcome outcome = co_await run;
    co_return std::move(outcome).take();
}

QCoro::Task<> SchemaEditorController::load()
{
    // A new table needs no query, so busy never turns on and the outcome line keeps whatever it
    // showed.
    if (!target_.table) {
        setProposedSQL(creationText(qualifiedName()));
        co_return;
    }
    // The coroutine frame can outlive the controller; the QPointer turns null on destruction, so
    // every access after an await checks it first.
    QPointer<SchemaEditorController> self(this);
    setBusy(true);
    QCoro::Task<std::optional<QString>> loading = loadTable();
    const std::optional<QString> failure = co_await loading;
    if (!self) co_return; // the sheet closed while the server worked
    // A successful load clears the message, which hides the outcome line, and keeps the previous
    // success flag; a failure shows its text with the failure flag.
    setOutcome(failure, failure ? false : successful_);
    setBusy(false);
}

QCoro::Task<std::optional<QString>> SchemaEditorController::loadTable()
{
    QPointer<SchemaEditorController> self(this);
    const std::string name = qualifiedName();
    try {
        // Each query awaits the one before, so they run strictly in order; a throw skips the rest
        // and leaves the results already stored in place.
        QueryResult columns = co_await query("SHOW FULL COLUMNS FROM " + name);
        if (!self) co_return std::nullopt;
        columns_ = std::move(columns);
        emit columnsChanged();
        QueryResult indexes = co_await query("SHOW INDEX FROM " + name);
        if (!self) co_return std::nullopt;
        indexes_ = std::move(indexes);
        emit indexesChanged();
        QueryResult create = co_await query("SHOW CREATE TABLE " + name);
        if (!self) co_return std::nullopt;
        originalDDL_ = createStatement(create);
        emit originalDDLChanged();
        // Only an empty editor gets the template, so Reload and the reload after Execute keep what
        // the user typed.
        if (proposedSQL_.isEmpty()) setProposedSQL(alterationText(name));
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    co_return std::nullopt;
}

void SchemaEditorController::forgetMetadata()
{
    // An empty result has no column names, which is what makes each SchemaGrid show its
    // placeholder.
    columns_ = QueryResult();
    emit columnsChanged();
    indexes_ = QueryResult();
    emit indexesChanged();
    originalDDL_.clear();
    emit originalDDLChanged();
}

QCoro::Task<> SchemaEditorController::executeDDL()
{
    // Blank text returns here before busy is set, so nothing on screen changes.
    const QString statement = trimmedStatement(proposedSQL_);
    if (statement.isEmpty()) co_return;
    QPointer<SchemaEditorController> self(this);
    setBusy(true);
    std::optional<QString> failure;
    try {
        co_await query(statement.toStdString());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        setOutcome(failure, false);
        setBusy(false);
        co_return;
    }
    // Kept so a failed reload can extend it, e.g. "Schema statement executed successfully. The
    // table could not be reloaded: <error>".
    const QString done = tr("Schema statement executed successfully.");
    setOutcome(done, true);
    // A new table is not reloaded, because the target still names no table; the executed text
    // stays in the editor.
    if (target_.table) {
        // The reload keeps the success line; when it fails, the line says both. The statement
        // may be why (a rename or a drop takes the table away), and what was shown before it is
        // no longer the table's definition, so it goes.
        QCoro::Task<std::optional<QString>> reloading = loadTable();
        const std::optional<QString> reloadFailure = co_await reloading;
        if (!self) co_return;
        if (reloadFailure) {
            forgetMetadata();
            setOutcome(done + u' ' + tr("The table could not be reloaded: %1").arg(*reloadFailure), true);
        }
    }
    // Busy is cleared only after the reload, so Reload and Execute stay disabled through every
    // query.
    setBusy(false);
}

} // namespace velmora
