#include "model/schema_listing.h"

#include "model/utf8_qstring.h"
#include "wire/sql_quoting.h"

#include <QList>

#include <map>

namespace velmora::SchemaListing {

std::string tableListingStatement(const QString &database)
{
    return "SHOW FULL TABLES FROM " + quoteIdentifier(database.toStdString());
}

std::string columnListingStatement(const QString &database)
{
    // Backslashes are doubled as well as apostrophes: under the server's default SQL mode a name
    // ending in a backslash would otherwise escape the closing quote.
    return "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
        + quoteStringLiteral(database.toStdString()) + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
}

QString tablePreviewStatement(const QString &database, const QString &table, qint64 rowLimit)
{
    return QStringLiteral("SELECT * FROM %1.%2 LIMIT %3;")
        .arg(QString::fromStdString(quoteIdentifier(database.toStdString())),
             QString::fromStdString(quoteIdentifier(table.toStdString())), QString::number(rowLimit));
}

Tables splitTableListing(const ResultRows &rows)
{
    Tables out;
    for (const ResultRow row : rows) {
        if (row.empty()) continue;
        const QString name = utf8QString(row[0]);
        if (row.size() >= 2 && row[1] == "VIEW")
            out.views.push_back(name);
        else
            out.tables.push_back(name);
    }
    return out;
}

QStringList columnCompletions(const ResultRows &rows)
{
    // Keyed by the composed form's code points: UTF-16 order would put characters beyond the
    // Basic Multilingual Plane before U+E000…U+FFFF.
    std::map<QList<uint>, QString> byKey;
    const auto add = [&byKey](const QString &text) {
        byKey.try_emplace(text.normalized(QString::NormalizationForm_C).toUcs4(), text);
    };
    for (const ResultRow row : rows) {
        if (row.size() < 2) continue;
        const QString table = utf8QString(row[0]);
        const QString column = utf8QString(row[1]);
        add(column);
        add(table + QLatin1Char('.') + column);
    }
    QStringList out;
    out.reserve(qsizetype(byKey.size()));
    for (auto &[key, text] : byKey) out.push_back(std::move(text));
    return out;
}

} // namespace velmora::SchemaListing
