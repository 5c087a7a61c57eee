#pragma once

#include <string>
#include <string_view>
#include <vector>

// The whole-text counterpart of VelmoraStreamingSQLReader, for a script already in memory: all of
// its statements at once, trimmed, without their delimiters and without line numbers. Quotes,
// comments and white space follow the reader's rules, read as the server reads them (ASCII signs,
// ASCII white space) with a backslash escaping inside '…' and "…" as in the server's default SQL
// mode; its own are the line ends (LF, CR or CR LF, each one line end), the DELIMITER directive
// (after spaces and tabs at a line start, the keyword in any ASCII letter case followed by white
// space, the value up to the line end), which may not stand inside an unfinished statement, and
// the end of the text, which must close every quote and comment and find the delimiter set back
// to ";". Ill-formed UTF-8 reads as U+FFFD.
namespace velmora::VelmoraSQLImportParser {

// The statements of `sql`, or VelmoraTransferError; a failure returns none of them.
std::vector<std::string> parse(std::string_view sql);

} // namespace velmora::VelmoraSQLImportParser
