#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What an SQL dump holds, stored as "<dump>.manifest.json" beside it: the export writes it from
// what it wrote, the restore validation reads it back. Names are plain (unquoted) UTF-8.
//
// The file is the JSON that a pretty-printing encoder with sorted keys writes: two-space
// indentation, " : " between key and value, an empty array as "[", a blank line and "]", "/"
// escaped, no line feed after the closing brace. Reading is strict about what is required and
// about types, and free about member order, whitespace and unknown members.
struct VelmoraBackupManifest {
    struct Table {
        std::string name;
        // Data rows written; absent when only the structure was exported.
        std::optional<std::int64_t> rows;
    };

    struct Routine {
        std::string name;
        // "PROCEDURE" or "FUNCTION" as the export writes it; a hand-edited file may hold anything,
        // so it reaches SQL only through routineKeyword().
        std::string kind;
    };

    std::int64_t version = 1;
    std::string database;
    std::vector<Table> tables;
    std::vector<std::string> views;
    std::vector<std::string> triggers;
    std::vector<Routine> routines;

    VelmoraBackupManifest(std::string database, std::vector<Table> tables, std::vector<std::string> views,
                          std::vector<std::string> triggers, std::vector<Routine> routines);

    // The file's bytes.
    QByteArray encoded() const;
    // The record of a manifest file's bytes, of any version; throws VelmoraTransferError with a
    // text naming the first member that is missing or of the wrong type.
    static VelmoraBackupManifest decoded(const QByteArray &bytes);

    // Writes sidecarURL(dump) in one atomic write; on failure throws VelmoraTransferError with
    // the system's reason, and an older manifest stays as it was.
    void write(const QString &dump) const;
    // "<dump>.manifest.json"; touches nothing on disk.
    static QString sidecarURL(const QString &dump);
    // Reads, decodes and checks the dump's manifest: a missing file, a file that cannot be read,
    // a malformed one and any version but 1 each throw with their own text.
    static VelmoraBackupManifest read(const QString &dump);

    // The object keyword for "SHOW CREATE <keyword>" of a routine kind from a manifest:
    // "PROCEDURE" or "FUNCTION" for those words in any letter case, nothing for anything else.
    // A manifest is a file anyone can edit, and its words must never become SQL of their own.
    static std::optional<std::string> routineKeyword(std::string_view kind);
};

} // namespace velmora
