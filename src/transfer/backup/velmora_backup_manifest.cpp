/*
 * Writes and reads the "<dump>.manifest.json" file that lists what a backup holds: the database
 * name, routines, tables with optional row counts, triggers, views and a version. encoded() drives
 * PrettyJson, a small streaming writer, one member at a time in sorted key order. decoded() parses
 * with QJsonDocument and checks each member in that same order, throwing a VelmoraTransferError
 * that names the faulty member. write() and read() connect these to SidecarFile, and read() also
 * refuses any version other than 1. routineKeyword() decides which routine kinds may appear in
 * SQL.
 */
#include "transfer/backup/velmora_backup_manifest.h"

#include "model/json_fields.h"
#include "transfer/backup/sidecar_file.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/ascii_case.h"
#include "wire/utf8.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cstdio>
#include <utility>

namespace velmora {
namespace {

// The manifest's layout: two-space indentation, " : " after a key, a blank line inside an empty
// array, "/" escaped, no line feed at the end. The layout of common pretty-printing encoders with
// sorted keys, so that a manifest does not change when a different writer writes the same record.
class PrettyJson {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Sets afterKey_ so that the value that follows is written on this line and does not start a
    // new element.
    void key(std::string_view name)
    {
        element();
        quoted(name);
        out_ += " : ";
        afterKey_ = true;
    }

    void string(std::string_view utf8)
    {
        element();
        quoted(utf8);
    }

    void integer(std::int64_t value)
    {
        element();
        out_ += std::to_string(value);
    }

    QByteArray bytes() const { return QByteArray::fromStdString(out_); }

private:
    void quoted(std::string_view utf8)
    {
        out_ += '"';
        // Names come from the server and are UTF-8 there, but a file must be valid UTF-8 whatever
        // reaches it.
        for (const char c : decodeUtf8Lossy(asBytes(utf8))) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out_ += escaped;
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    // Every member and element starts a line of its own, after a comma unless it is the first;
    // a value right after its key stays on the key's line.
    void element()
    {
        // A value directly after its key gets no comma, newline or indentation.
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        // The root value has nothing before it.
        if (depth_ == 0) return;
        if (!firstInLevel_) out_ += ',';
        firstInLevel_ = false;
        out_ += '\n';
        indent(depth_);
    }

    void open(char bracket)
    {
        element();
        out_ += bracket;
        ++depth_;
        firstInLevel_ = true;
    }

    // An empty container still spans three lines, the middle one blank.
    void close(char bracket)
    {
        // Example: an empty "triggers" array at depth 1 writes "[", a newline, another newline,
        // two spaces of indentation and "]", which leaves a blank line inside.
        if (firstInLevel_) out_ += '\n';
        --depth_;
        out_ += '\n';
        indent(depth_);
        out_ += bracket;
        // The closed container is now a finished element of its parent, so the next sibling is
        // preceded by a comma.
        firstInLevel_ = false;
    }

    // Two spaces per level of nesting.
    void indent(int depth) { out_.append(std::size_t(depth) * 2, ' '); }

    std::string out_;
    int depth_ = 0;
    bool firstInLevel_ = true;
    bool afterKey_ = false;
};

void textArray(PrettyJson &json, std::string_view key, const std::vector<std::string> &texts)
{
    json.key(key);
    json.beginArray();
    for (const std::string &text : texts) json.string(text);
    json.endArray();
}

[[noreturn]] void malformed(const std::string &where, const char *key, const char *expected)
{
    // Example: 'The backup manifest is not valid: table 2 of "tables": "rows" is missing or is not
    // an integer'.
    throw VelmoraTransferError("The backup manifest is not valid: " + where + "\"" + key + "\" is missing or is not "
                               + expected);
}

std::string textMember(const QJsonObject &object, const std::string &where, const char *key)
{
    auto value = json::requiredText(object, key);
    if (!value) malformed(where, key, "a string");
    return std::move(*value);
}

std::vector<std::string> textArrayMember(const QJsonObject &object, const char *key)
{
    auto value = json::requiredTextArray(object, key);
    // Top-level members pass an empty place, so the message names only the key.
    if (!value) malformed({}, key, "an array of strings");
    return std::move(*value);
}

// The objects of an array member, each decoded by `decodeElement` with its place for messages.
template <typename T, typename DecodeElement>
std::vector<T> objectArrayMember(const QJsonObject &object, const char *key, const char *elementName,
                                 DecodeElement decodeElement)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray()) malformed({}, key, (std::string("an array of ") + elementName + " objects").c_str());
    std::vector<T> decoded;
    const QJsonArray array = value.toArray();
    decoded.reserve(std::size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Positions are counted from 1, so the first element reads 'routine 1 of "routines": '.
        const std::string where = std::string(elementName) + " " + std::to_string(i + 1) + " of \"" + key + "\": ";
        if (!array[i].isObject())
            throw VelmoraTransferError("The backup manifest is not valid: " + where + "it is not an object");
        decoded.push_back(decodeElement(array[i].toObject(), where));
    }
    return decoded;
}

VelmoraBackupManifest::Table decodeTable(const QJsonObject &object, const std::string &where)
{
    VelmoraBackupManifest::Table table{textMember(object, where, "name"), std::nullopt};
    const QJsonValue rows = object.value(QLatin1String("rows"));
    // A missing or null rows leaves the count unknown; any other value must be an integer, or the
    // manifest is refused.
    if (!rows.isUndefined() && !rows.isNull()) {
        table.rows = json::requiredInteger(object, "rows");
        if (!table.rows) malformed(where, "rows", "an integer");
    }
    return table;
}

VelmoraBackupManifest::Routine decodeRoutine(const QJsonObject &object, const std::string &where)
{
    return {textMember(object, where, "name"), textMember(object, where, "kind")};
}

} // namespace

VelmoraBackupManifest::VelmoraBackupManifest(std::string database, std::vector<Table> tables,
                                             std::vector<std::string> views, std::vector<std::string> triggers,
                                             std::vector<Routine> routines)
    : database(std::move(database)), tables(std::move(tables)), views(std::move(views)),
      triggers(std::move(triggers)), routines(std::move(routines))
{
}

QByteArray VelmoraBackupManifest::encoded() const
{
    // Members in ascending order of their keys, in every object.
    PrettyJson json;
    // Members are written in the order database, routines, tables, triggers, version, views;
    // inside each routine the order is kind then name, and inside each table it is name then rows.
    json.beginObject();
    json.key("database");
    json.string(database);
    json.key("routines");
    json.beginArray();
    for (const Routine &routine : routines) {
        json.beginObject();
        json.key("kind");
        json.string(routine.kind);
        json.key("name");
        json.string(routine.name);
        json.endObject();
    }
    json.endArray();
    json.key("tables");
    json.beginArray();
    for (const Table &table : tables) {
        json.beginObject();
        json.key("name");
        json.string(table.name);
        // An unknown count is left out entirely, and decodeTable reads it back as none.
        if (table.rows) {
            json.key("rows");
            json.integer(*table.rows);
        }
        json.endObject();
    }
    json.endArray();
    textArray(json, "triggers", triggers);
    json.key("version");
    json.integer(version);
    textArray(json, "views", views);
    json.endObject();
    return json.bytes();
}

VelmoraBackupManifest VelmoraBackupManifest::decoded(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The message adds Qt's reason and the byte offset at which parsing stopped.
    if (error.error != QJsonParseError::NoError)
        throw VelmoraTransferError("The backup manifest is not valid JSON: " + error.errorString().toStdString()
                                   + " at offset " + std::to_string(error.offset));
    if (!document.isObject()) throw VelmoraTransferError("The backup manifest is not a JSON object");
    const QJsonObject object = document.object();

    // One member after another in the file's order, so the first fault named is always the same.
    std::string database = textMember(object, {}, "database");
    // The element name and key are passed separately so that messages can name both the element's
    // position and its array.
    auto routines = objectArrayMember<Routine>(object, "routines", "routine", decodeRoutine);
    auto tables = objectArrayMember<Table>(object, "tables", "table", decodeTable);
    std::vector<std::string> triggers = textArrayMember(object, "triggers");
    const std::optional<std::int64_t> version = json::requiredInteger(object, "version");
    if (!version) malformed({}, "version", "an integer");
    std::vector<std::string> views = textArrayMember(object, "views");

    VelmoraBackupManifest manifest(std::move(database), std::move(tables), std::move(views), std::move(triggers),
                                   std::move(routines));
    // The version is set after construction because the constructor does not take it.
    manifest.version = *version;
    return manifest;
}

void VelmoraBackupManifest::write(const QString &dump) const
{
    // The file is replaced in one atomic step, so a failed write leaves an older manifest as it
    // was.
    SidecarFile::write(sidecarURL(dump), encoded());
}

QString VelmoraBackupManifest::sidecarURL(const QString &dump)
{
    return dump + QStringLiteral(".manifest.json");
}

VelmoraBackupManifest VelmoraBackupManifest::read(const QString &dump)
{
    const QString path = sidecarURL(dump);
    // A missing manifest gets its own message and does not surface as SidecarFile's generic read
    // error.
    if (!QFileInfo::exists(path))
        throw VelmoraTransferError("No .manifest.json sidecar found. Export a backup with Phase 12 first.");
    // Read with SidecarFile's default limit, then decoded in full.
    VelmoraBackupManifest manifest = decoded(SidecarFile::read(path));
    // Checked after decoding, so a malformed file is reported as malformed even when its version
    // is also wrong.
    if (manifest.version != 1)
        throw VelmoraTransferError("Unsupported backup manifest version " + std::to_string(manifest.version));
    return manifest;
}

std::optional<std::string> VelmoraBackupManifest::routineKeyword(std::string_view kind)
{
    // Compared ignoring ASCII case but returned in upper case, so a kind of "procedure" puts the
    // literal PROCEDURE into SQL and never the file's own text.
    for (const char *keyword : {"PROCEDURE", "FUNCTION"})
        if (equalsIgnoringAsciiCase(kind, keyword)) return std::string(keyword);
    return std::nullopt;
}

} // namespace velmora
