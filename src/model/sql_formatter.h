#pragma once

#include <QString>

namespace velmora::SQLFormatter {

// Returns `sql` with its SQL keywords in upper case and everything else exactly as written:
// string literals, quoted identifiers, comments, white space, line ends and every other word.
// Pure and total: it keeps no state between calls and accepts any text, malformed or not.
//
// The text is read as user-perceived characters (extended grapheme clusters), so a keyword
// followed by a combining mark is a different word, and a carriage return with its line feed is
// one character that is not a line feed: a "--" or "#" comment in CR LF text runs on to the next
// lone line feed or to the end.
QString uppercaseKeywords(const QString &sql);

}  // namespace velmora::SQLFormatter
