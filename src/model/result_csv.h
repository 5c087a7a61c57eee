#pragma once

#include "model/write_result.h"
#include "wire/query_result.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The CSV form of a result: UTF-8 after a byte order mark, every field in double quotes with
// inner double quotes doubled, fields joined by commas, every record ended by CR LF (the last
// one too). Nothing else is escaped: commas and line breaks stay inside the quotes.
namespace ResultCSV {

std::string csvField(std::string_view value);
// The record's bytes: one field per value, so a row gives as many fields as it has cells.
std::string csvRecord(const std::vector<std::string> &values);
std::string csvRecord(const ResultRow &row);

// Writes the header record of every column name, then one record per row of `rows` (indices
// into result.rows, in that order), through a hidden temporary file beside `path` that takes
// its place only once complete. A failure leaves `path` as it was and no temporary file behind.
// A value whose bytes were not UTF-8 (result.repairedCells) is refused, naming its column and
// its place among `rows`, before anything is written.
WriteResult write(const QString &path, const QueryResult &result, const std::vector<std::uint32_t> &rows);

} // namespace ResultCSV

} // namespace velmora
