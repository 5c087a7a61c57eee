#pragma once

#include <QString>
#include <QStringView>

namespace velmora {

// Whether a text holds nothing but white space as the server reads it (space, tab, LF, VT, FF
// and CR): such a text is never sent. A text of no-break spaces or line separators is not blank;
// the server reads it as a name.
bool isBlankStatement(QStringView text);

// One statement as the sheets that send a single statement take it from an editor: white space
// trimmed from both ends (the server's white space, as above: a no-break space or a line
// separator at an end is part of a name and stays), one final ";" dropped, and trimmed again.
// Only one ";" goes: a text ending in ";;" keeps one.
QString trimmedStatement(const QString &text);

} // namespace velmora
