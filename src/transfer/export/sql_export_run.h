#pragma once

#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/export/dump_file.h"
#include "wire/connection_profile.h"
#include "wire/query_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TransferProgress;

// Everything the user chose for one export, copied when it starts, so that changing the dialog
// while the export works changes nothing of it.
struct ExportRequest {
    struct Options {
        bool structure = true;
        bool data = true;
        bool drop = false;
        bool views = true;
        bool triggers = false;
        bool routines = false;
    };

    std::string database;
    // The selected profile with an identifier of its own: a server session that nothing else uses.
    ConnectionProfile profile;
    std::string password;
    Options options;
    std::vector<std::string> tables;
    std::vector<std::string> views;
    QString destination;
};

// Exports `request.database` to `request.destination` on the request's own session: the dump,
// its checksum file and manifest, progress and every outcome through `progress`, then the
// session ended. Stops at its checkpoints once `stop` is requested. Failures end in the status;
// never throws them.
QCoro::Task<> exportDatabase(ExportRequest request, TransferProgress &progress, std::stop_token stop);

// One export under way: its request, where it reports, and what it has collected so far.
struct SqlExportRun {
    const ExportRequest &request;
    TransferProgress &progress;
    std::stop_token stop;
    std::shared_ptr<DumpFile> file;

    std::vector<VelmoraBackupManifest::Table> manifestTables;
    std::vector<VelmoraBackupManifest::Routine> routines;
    std::vector<std::string> triggers;
    // The rows of every table written so far: the export's own count, which the dialog's counter
    // only shows.
    std::int64_t rows = 0;

    // The denominator of every progress value: tables and views, at least 1.
    double total() const
    {
        return double(std::max<std::size_t>(request.tables.size() + request.views.size(), 1));
    }

    // Runs one statement on the export's session, in the exported database.
    QCoro::Task<QueryResult> statement(std::string sql) const;
    // Appends to the temporary dump.
    void write(std::string_view text) const { file->append(text); }
    // Raises OperationCancelled once Cancel or Close has asked the export to stop.
    void checkCancellation() const;
};

// The data of table `index` of the request's tables (the structure, if any, is already written):
// the snapshot comment, one INSERT line per row, the row counters, the manifest entry.
QCoro::Task<> exportTableData(SqlExportRun &run, std::size_t index);

// The view, routine and trigger sections that follow the tables.
QCoro::Task<> exportSchemaObjects(SqlExportRun &run);

} // namespace velmora
