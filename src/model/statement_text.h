#pragma once

#include <QString>

namespace velmora {

// One statement as the sheets that send a single statement take it from an editor: white space
// and line breaks trimmed from both ends (the Unicode set, tab included), one final ";"
// dropped, and trimmed again. Only one ";" goes: a text ending in ";;" keeps one.
QString trimmedStatement(const QString &text);

} // namespace velmora
