// The schema editor sheet driven through its widgets against the real server: a new table in a
// database whose name holds a backtick, an existing table's metadata, an ALTER TABLE with its
// reload, a rename and a drop whose reload cannot find the table, two statements in one text, no
// profile, the confirmation's Cancel, texts that reach the server exactly as the editor holds
// them, a copy of the CREATE text exactly as shown, and the look of a disabled "Execute DDL…".
#include "schema_editor/schema_editor_controller.h"
#include "schema_editor/schema_grid.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"
#include "widgets/result_grid.h"
#include "wire/native_mysql_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace velmora;

namespace {

using test::admin;
using test::id;

template <typename T>
T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

bool shown(const QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

QStringList headers(const SchemaGrid *grid)
{
    QStringList names;
    const QAbstractItemModel *model = grid->grid()->model();
    for (int i = 0; i < model->columnCount(); ++i) names << model->headerData(i, Qt::Horizontal).toString();
    return names;
}

class SchemaEditorSheet : public ::testing::Test {
protected:
    // Tests run in parallel processes against one server: every database name is unique, and
    // this one holds a backtick.
    const QString database = QStringLiteral("vm_ddl_%1_a`b").arg(QString::fromStdString(Uuid::random().toString().substr(0, 8)));
    const ConnectionProfile profile = test::fixtureProfile("Fixture");

    void SetUp() override
    {
        admin("CREATE DATABASE " + id(database));
        admin("CREATE TABLE " + id(database) + ".orders (id INT PRIMARY KEY, customer INT, KEY by_customer (customer))");
    }

    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        admin("DROP DATABASE IF EXISTS " + id(database));
    }

    bool tableExists(const QString &table)
    {
        const QueryResult found = admin("SHOW TABLES FROM " + id(database) + " LIKE '" + table.toStdString() + "'");
        return !found.rows.empty();
    }

    std::vector<std::string> columnNames(const QString &table)
    {
        std::vector<std::string> names;
        for (const ResultRow row : admin("SHOW COLUMNS FROM " + id(database) + "." + id(table)).rows)
            names.emplace_back(row[0]);
        return names;
    }

    static void waitIdle(const VelmoraSchemaEditorView &sheet)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.controller().busy(); }, 20000));
    }

    // Presses "Execute DDL…" and answers the confirmation with the button named.
    static void execute(VelmoraSchemaEditorView &sheet, const char *answer)
    {
        child<QPushButton>(&sheet, "executeButton")->click();
        QMessageBox *confirmation = sheet.confirmation();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->text(), "Execute schema modification?");
        EXPECT_EQ(confirmation->informativeText(), "This SQL changes the database schema and may implicitly commit. "
                                                   "Verify the statement and take a backup first.");
        child<QPushButton>(confirmation, answer)->click();
        QCoreApplication::processEvents();
    }
};

TEST_F(SchemaEditorSheet, ANewTableIsCreatedOnlyOnceConfirmed)
{
    VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, std::nullopt));
    sheet.show();
    EXPECT_EQ(child<QLabel>(&sheet, "titleLabel")->text(), "Create Table");
    EXPECT_EQ(child<QLabel>(&sheet, "databaseLabel")->text(), database);
    EXPECT_EQ(sheet.findChild<QTabWidget *>(), nullptr);
    const QString quoted = QString::fromStdString(id(database));
    EXPECT_EQ(child<QPlainTextEdit>(&sheet, "ddlEditor")->toPlainText(),
              "CREATE TABLE " + quoted + ".`new_table` (\n    id BIGINT NOT NULL AUTO_INCREMENT,\n"
                                         "    PRIMARY KEY (id)\n) ENGINE=InnoDB;");
    EXPECT_TRUE(child<QPushButton>(&sheet, "reloadButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&sheet, "executeButton")->isEnabled());
    EXPECT_FALSE(shown(child<QWidget>(&sheet, "outcomeLine")));

    // Cancel sends nothing.
    execute(sheet, "cancelButton");
    EXPECT_FALSE(sheet.controller().busy());
    EXPECT_FALSE(tableExists("new_table"));

    execute(sheet, "executeSQLButton");
    waitIdle(sheet);
    EXPECT_TRUE(tableExists("new_table"));
    EXPECT_TRUE(shown(child<QWidget>(&sheet, "outcomeLine")));
    auto *outcome = child<QLabel>(&sheet, "outcomeLabel");
    EXPECT_EQ(outcome->text(), "Schema statement executed successfully.");
    EXPECT_EQ(outcome->palette().color(QPalette::WindowText), systemGreen());
    // The sheet stays in its creation mode: the same text again fails with the server's words.
    EXPECT_EQ(child<QLabel>(&sheet, "titleLabel")->text(), "Create Table");
    execute(sheet, "executeSQLButton");
    waitIdle(sheet);
    EXPECT_TRUE(outcome->text().startsWith("MySQL error: #42S01")) << outcome->text().toStdString();
    EXPECT_EQ(outcome->palette().color(QPalette::WindowText), systemRed());
}

TEST_F(SchemaEditorSheet, AnExistingTableAndAnAlterationWithItsReload)
{
    VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, QStringLiteral("orders")));
    // While the first load runs both actions wait and the grids have nothing yet; read as the
    // load starts, since a fast server may answer before show() returns.
    std::optional<std::array<bool, 3>> whileLoading;
    QObject::connect(&sheet.controller(), &SchemaEditorController::busyChanged, &sheet, [&] {
        if (!whileLoading && sheet.controller().busy())
            whileLoading = {child<QPushButton>(&sheet, "reloadButton")->isEnabled(),
                            child<QPushButton>(&sheet, "executeButton")->isEnabled(),
                            child<SchemaGrid>(&sheet, "columnsGrid")->showsGrid()};
    });
    sheet.show();
    EXPECT_EQ(child<QLabel>(&sheet, "titleLabel")->text(), "Table Schema Editor");
    waitIdle(sheet);
    ASSERT_TRUE(whileLoading.has_value());
    EXPECT_EQ(*whileLoading, (std::array<bool, 3>{false, false, false}));

    auto *columns = child<SchemaGrid>(&sheet, "columnsGrid");
    EXPECT_EQ(headers(columns), (QStringList{"Field", "Type", "Collation", "Null", "Key", "Default", "Extra",
                                             "Privileges", "Comment"}));
    EXPECT_EQ(columns->grid()->model()->rowCount(), 2);
    auto *indexes = child<SchemaGrid>(&sheet, "indexesGrid");
    QStringList expectedIndexHeaders;
    for (const std::string &name : admin("SHOW INDEX FROM " + id(database) + ".orders").columns)
        expectedIndexHeaders << QString::fromStdString(name);
    EXPECT_EQ(headers(indexes), expectedIndexHeaders);
    EXPECT_EQ(indexes->grid()->model()->rowCount(), 2);
    EXPECT_TRUE(child<QPlainTextEdit>(&sheet, "originalDDLView")->toPlainText().startsWith("CREATE TABLE `orders`"));
    auto *editor = child<QPlainTextEdit>(&sheet, "ddlEditor");
    EXPECT_TRUE(editor->toPlainText().startsWith("-- Enter ALTER TABLE statements here.\nALTER TABLE "));

    const QString alter = "ALTER TABLE " + QString::fromStdString(id(database)) + ".orders ADD COLUMN note TEXT;;";
    editor->setPlainText(alter);
    execute(sheet, "executeSQLButton");
    waitIdle(sheet);
    EXPECT_EQ(columnNames("orders"), (std::vector<std::string>{"id", "customer", "note"}));
    EXPECT_EQ(columns->grid()->model()->rowCount(), 3) << "reloaded";
    EXPECT_TRUE(child<QPlainTextEdit>(&sheet, "originalDDLView")->toPlainText().contains("`note` text"));
    EXPECT_EQ(editor->toPlainText(), alter);
    EXPECT_EQ(child<QLabel>(&sheet, "outcomeLabel")->text(), "Schema statement executed successfully.");
    EXPECT_TRUE(shown(child<QWidget>(&sheet, "outcomeLine")));

    // Two statements in one text: the server refuses the whole text, nothing changes.
    editor->setPlainText("ALTER TABLE " + QString::fromStdString(id(database)) +
                         ".orders ADD COLUMN a INT; ALTER TABLE " + QString::fromStdString(id(database)) +
                         ".orders ADD COLUMN b INT");
    execute(sheet, "executeSQLButton");
    waitIdle(sheet);
    auto *outcome = child<QLabel>(&sheet, "outcomeLabel");
    EXPECT_TRUE(outcome->text().startsWith("MySQL error: #42000")) << outcome->text().toStdString();
    EXPECT_EQ(outcome->palette().color(QPalette::WindowText), systemRed());
    EXPECT_EQ(columnNames("orders"), (std::vector<std::string>{"id", "customer", "note"}));

    // Blanks alone disable Execute; Reload with an empty editor brings the template back.
    editor->setPlainText(QStringLiteral(" \n\t"));
    EXPECT_FALSE(child<QPushButton>(&sheet, "executeButton")->isEnabled());
    editor->setPlainText(QString());
    child<QPushButton>(&sheet, "reloadButton")->click();
    waitIdle(sheet);
    EXPECT_TRUE(editor->toPlainText().startsWith("-- Enter ALTER TABLE statements here."));
    EXPECT_FALSE(shown(child<QWidget>(&sheet, "outcomeLine"))) << "a successful load clears the line";
}

// A statement that takes the table away succeeds, and the reload after it cannot find the table:
// the line says both, in the success colour, and the tabs no longer show the old definition.
TEST_F(SchemaEditorSheet, AStatementThatTakesTheTableAwayIsStillReportedAsRun)
{
    struct Case {
        const char *name;
        QString statement;
        bool archived;
    };
    const QString table = QString::fromStdString(id(database)) + ".orders";
    const Case cases[] = {
        {"rename", "ALTER TABLE " + table + " RENAME TO " + QString::fromStdString(id(database)) + ".orders_archive",
         true},
        {"drop", "DROP TABLE " + table, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        admin("DROP TABLE IF EXISTS " + id(database) + ".orders_archive");
        admin("CREATE TABLE IF NOT EXISTS " + id(database) + ".orders (id INT PRIMARY KEY)");
        VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, QStringLiteral("orders")));
        sheet.show();
        waitIdle(sheet);
        auto *ddl = child<QPlainTextEdit>(&sheet, "originalDDLView");
        ASSERT_TRUE(ddl->toPlainText().startsWith("CREATE TABLE `orders`"));
        auto *editor = child<QPlainTextEdit>(&sheet, "ddlEditor");
        editor->setPlainText(c.statement);
        execute(sheet, "executeSQLButton");
        waitIdle(sheet);

        EXPECT_FALSE(tableExists("orders"));
        EXPECT_EQ(tableExists("orders_archive"), c.archived);
        auto *outcome = child<QLabel>(&sheet, "outcomeLabel");
        const QString done = QStringLiteral("Schema statement executed successfully. The table could not be "
                                            "reloaded: MySQL error: #42S02");
        EXPECT_TRUE(outcome->text().startsWith(done)) << outcome->text().toStdString();
        EXPECT_TRUE(outcome->text().endsWith("doesn't exist")) << outcome->text().toStdString();
        EXPECT_EQ(outcome->palette().color(QPalette::WindowText), systemGreen());
        EXPECT_TRUE(sheet.controller().successful());
        // Nothing of the table as it was is shown as its definition.
        EXPECT_FALSE(child<SchemaGrid>(&sheet, "columnsGrid")->showsGrid());
        EXPECT_FALSE(child<SchemaGrid>(&sheet, "indexesGrid")->showsGrid());
        EXPECT_TRUE(ddl->toPlainText().isEmpty());
        EXPECT_EQ(editor->toPlainText(), c.statement);
        EXPECT_TRUE(child<QPushButton>(&sheet, "reloadButton")->isEnabled());
    }
}

// What Select All and Copy take from "Original DDL" is the CREATE text the server sent, every
// character as it came: no-break spaces, line and paragraph separators and tabs included.
TEST_F(SchemaEditorSheet, CopyingTheOriginalDDLGivesItsTextExactly)
{
    const QString c = "DEFAULT 'x" + QString(QChar(0x00A0)) + "y" + QString(QChar(0x2028)) + "z' COMMENT 'a"
                      + QString(QChar(0x00A0)) + "b'";
    const QString d = "DEFAULT 'p" + QString(QChar(0x2029)) + "q\tr'";
    admin("ALTER TABLE " + id(database) + ".orders ADD COLUMN c VARCHAR(10) " + c.toStdString()
          + ", ADD COLUMN d VARCHAR(10) " + d.toStdString());
    VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, QStringLiteral("orders")));
    sheet.show();
    waitIdle(sheet);
    const QString original = sheet.controller().originalDDL();
    ASSERT_TRUE(original.contains(c)) << original.toStdString();
    ASSERT_TRUE(original.contains(d)) << original.toStdString();

    auto *ddl = child<QPlainTextEdit>(&sheet, "originalDDLView");
    ddl->selectAll();
    QApplication::clipboard()->clear();
    QTest::keySequence(ddl, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), original);
}

TEST_F(SchemaEditorSheet, TheTemplateAltersTheTableNamedEvenWhenItsNameHoldsSeparatorsOrNoBreakSpaces)
{
    // Each table has a decoy whose name is what a plain-text reading of the editor would make of
    // it: the statement must reach the named table, and the decoy must stay as it was.
    struct Case {
        const char *name;
        QString table;
        QString decoy;
    };
    const Case cases[] = {
        {"a no-break space", QStringLiteral("a\u00a0b"), QStringLiteral("a b")},
        {"a line separator", QStringLiteral("c\u2028d"), QStringLiteral("c\nd")},
        {"a paragraph separator", QStringLiteral("e\u2029f"), QStringLiteral("e\nf")},
        {"a carriage return", QStringLiteral("g\rh"), QStringLiteral("g\nh")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &table : {c.table, c.decoy})
            admin("CREATE TABLE " + id(database) + "." + id(table) + " (id INT)");
        {
            VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, c.table));
            sheet.show();
            waitIdle(sheet);
            const QString expected = SchemaEditorController::alterationText(
                quoteIdentifier(database.toStdString()) + "." + quoteIdentifier(c.table.toStdString()));
            EXPECT_EQ(sheet.controller().proposedSQL(), expected);
            execute(sheet, "executeSQLButton");
            waitIdle(sheet);
            EXPECT_EQ(child<QLabel>(&sheet, "outcomeLabel")->text(), "Schema statement executed successfully.");
        }
        EXPECT_EQ(columnNames(c.table), (std::vector<std::string>{"id", "new_column"}));
        EXPECT_EQ(columnNames(c.decoy), (std::vector<std::string>{"id"}));
    }
}

TEST_F(SchemaEditorSheet, ADefaultHoldingNoBreakSpacesAndLineSeparatorsIsStoredExactly)
{
    VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, QStringLiteral("orders")));
    sheet.show();
    waitIdle(sheet);
    auto *editor = child<QPlainTextEdit>(&sheet, "ddlEditor");
    editor->clear();
    // Typed into the editor one key at a time, as the user would (QTest's own key clicks know
    // ASCII only).
    const QString typed = "ALTER TABLE " + QString::fromStdString(id(database)) +
                          ".orders ADD COLUMN note VARCHAR(20) DEFAULT 'x\u00a0y\u2028z'";
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
    EXPECT_TRUE(sheet.controller().proposedSQL().endsWith(QStringLiteral("'x\u00a0y\u2028z'")))
        << sheet.controller().proposedSQL().toStdString();
    execute(sheet, "executeSQLButton");
    waitIdle(sheet);
    EXPECT_EQ(child<QLabel>(&sheet, "outcomeLabel")->text(), "Schema statement executed successfully.");
    admin("INSERT INTO " + id(database) + ".orders (id) VALUES (1)");
    const QueryResult stored = admin("SELECT note FROM " + id(database) + ".orders");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][0], "x\u00a0y\u2028z");
}

TEST_F(SchemaEditorSheet, ExecuteLooksDifferentWhenItCannotBePressed)
{
    VelmoraSchemaEditorView sheet(profile, SchemaEditorTarget(database, std::nullopt));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto *button = child<QPushButton>(&sheet, "executeButton");
    ASSERT_TRUE(button->isEnabled());
    // A point of the fill, clear of the label and the rounded corners.
    const QPoint fill(6, button->height() / 2);
    const QColor enabled = button->grab().toImage().pixelColor(fill);
    child<QPlainTextEdit>(&sheet, "ddlEditor")->setPlainText(QStringLiteral("  "));
    ASSERT_FALSE(button->isEnabled());
    const QColor disabled = button->grab().toImage().pixelColor(fill);
    EXPECT_EQ(enabled, systemBlue());
    EXPECT_NE(disabled, enabled);
}

TEST_F(SchemaEditorSheet, WithoutAProfile)
{
    VelmoraSchemaEditorView sheet(std::nullopt, SchemaEditorTarget(database, QStringLiteral("orders")));
    sheet.show();
    waitIdle(sheet);
    EXPECT_EQ(child<QLabel>(&sheet, "outcomeLabel")->text(), "Connect to MySQL first.");
    EXPECT_TRUE(child<QPlainTextEdit>(&sheet, "ddlEditor")->toPlainText().isEmpty());
    EXPECT_FALSE(child<QPushButton>(&sheet, "executeButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&sheet, "reloadButton")->isEnabled());
}

} // namespace
