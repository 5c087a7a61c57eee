/*
 * Converts between the model's plain values (UTF-8 strings, identifiers, string lists and tables)
 * and Qt JSON, both ways. The writers build JSON values, and `compact` serialises an array with no
 * whitespace. Each `required*` reader returns nullopt unless the key holds exactly the expected
 * JSON type, so a caller can reject a whole element on one bad field. The anonymous `textsOf` is
 * shared by the one-level and two-level string-array readers, so both apply the same per-element
 * check.
 */
#include "model/json_fields.h"

#include <QCborValue>
#include <QLatin1String>
#include <QString>

namespace velmora::json {

QJsonValue text(const std::string &utf8)
{
    // The bytes are decoded as UTF-8.
    return QString::fromStdString(utf8);
}

QJsonValue identifier(const Uuid &id)
{
    return QString::fromStdString(id.toString());
}

QJsonValue textArray(const std::vector<std::string> &utf8)
{
    QJsonArray array;
    for (const std::string &element : utf8) array.append(text(element));
    return array;
}

QJsonValue textTable(const std::vector<std::vector<std::string>> &utf8)
{
    QJsonArray array;
    for (const std::vector<std::string> &row : utf8) array.append(textArray(row));
    return array;
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::string> requiredText(const QJsonObject &object, const char *key)
{
    // A missing key yields an undefined value, which fails the type check, so an absent key and a
    // mistyped one both give nullopt.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<Uuid> requiredIdentifier(const QJsonObject &object, const char *key)
{
    const auto textForm = requiredText(object, key);
    if (!textForm) return std::nullopt;
    return Uuid::parse(*textForm);
}

std::optional<std::int64_t> requiredInteger(const QJsonObject &object, const char *key)
{
    // QJsonValue reports every number as a double, but the parser keeps each integral number
    // that fits 64 bits as an integer underneath; its CBOR form tells the two apart without
    // rounding large values through a double.
    const QCborValue value = QCborValue::fromJsonValue(object.value(QLatin1String(key)));
    if (!value.isInteger()) return std::nullopt;
    return value.toInteger();
}

std::optional<double> requiredNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Any JSON number passes, whole or not: 3306 is returned as 3306.0.
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<bool> requiredBool(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Only JSON true and false are accepted; 0, 1 and "true" give nullopt.
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

namespace {

std::optional<std::vector<std::string>> textsOf(const QJsonValue &value)
{
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue &element : array) {
        // A single non-string element, as in ["a", 1], discards the whole list rather than being
        // skipped.
        if (!element.isString()) return std::nullopt;
        texts.push_back(element.toString().toStdString());
    }
    return texts;
}

} // namespace

std::optional<std::vector<std::string>> requiredTextArray(const QJsonObject &object, const char *key)
{
    return textsOf(object.value(QLatin1String(key)));
}

std::optional<std::vector<std::vector<std::string>>> requiredTextTable(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue &element : array) {
        // A row that is not an array, or has a non-string cell, as in [["a"], ["b", 2]], fails the
        // whole table; an empty outer array gives an empty table.
        auto row = textsOf(element);
        if (!row) return std::nullopt;
        rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace velmora::json
