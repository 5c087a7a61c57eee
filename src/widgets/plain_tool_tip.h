#pragma once

#include <QString>

namespace velmora {

// A tooltip that shows `text` exactly as it stands, for tooltips that carry data (names, SQL,
// server messages). Qt reads any tooltip that looks like markup as rich text, so a database
// named <img src=x> would show a broken image; this one is markup that shows the characters,
// spaces and line breaks literally. An empty text gives an empty tooltip, which shows none.
QString plainToolTip(const QString &text);

} // namespace velmora
