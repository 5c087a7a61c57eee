#pragma once

#include <QString>

namespace velmora::SQLFormatter {

// Returns `sql` with its SQL keywords in upper case and everything else exactly as written:
// string literals, quoted identifiers, comments, white space, line ends and every other word.
// Pure and total: it keeps no state between calls and accepts any text, malformed or not.
//
// The text is read as the server reads it, so that nothing the server takes for a name, a
// literal or a comment changes: code units with ASCII rules (a quote or a dash next to a mark or
// a joiner is still a quote or a dash; "--" opens a comment only before a space, a control
// character or the end; only ASCII white space separates words), and keywords compared in ASCII
// letter case, so a word holding any character beyond ASCII or starting with a digit or "$" is a
// name and stays as written. A line comment ends at a line feed, the one of CR LF included.
QString uppercaseKeywords(const QString &sql);

}  // namespace velmora::SQLFormatter
