#pragma once

#include "wire/uuid.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the stored lists share: compact JSON arrays of objects whose keys are
// required and whose value types are strict, so that one malformed element makes the whole
// list unreadable.
namespace velmora::json {

QJsonValue text(const std::string &utf8);
QJsonValue identifier(const Uuid &id);
QJsonValue textArray(const std::vector<std::string> &utf8);
QJsonValue textTable(const std::vector<std::vector<std::string>> &utf8);
QByteArray compact(const QJsonArray &array);

std::optional<std::string> requiredText(const QJsonObject &object, const char *key);
std::optional<Uuid> requiredIdentifier(const QJsonObject &object, const char *key);
// A whole number within 64 bits. 3306.0 counts, as it does for any JSON reader that decodes
// numbers by value; 3306.5, 1e20 and "3306" do not.
std::optional<std::int64_t> requiredInteger(const QJsonObject &object, const char *key);
std::optional<double> requiredNumber(const QJsonObject &object, const char *key);
std::optional<bool> requiredBool(const QJsonObject &object, const char *key);
// An array of strings; one element of another type makes the whole value unreadable.
std::optional<std::vector<std::string>> requiredTextArray(const QJsonObject &object, const char *key);
// An array of arrays of strings, all or nothing in the same way.
std::optional<std::vector<std::vector<std::string>>> requiredTextTable(const QJsonObject &object, const char *key);

// All or nothing: the bytes must be one JSON array and `decodeElement` must accept every
// element of it.
template <typename T, typename DecodeElement>
std::optional<std::vector<T>> decodeArray(const QByteArray &bytes, DecodeElement decodeElement)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) return std::nullopt;
    const QJsonArray array = document.array();
    std::vector<T> decoded;
    decoded.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue &element : array) {
        if (!element.isObject()) return std::nullopt;
        std::optional<T> value = decodeElement(element.toObject());
        if (!value) return std::nullopt;
        decoded.push_back(std::move(*value));
    }
    return decoded;
}

} // namespace velmora::json
