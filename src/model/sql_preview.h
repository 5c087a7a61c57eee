#pragma once

#include <QString>

namespace velmora {

// The first `lines` lines of an SQL text for a list row, each cut to a length a row can show,
// with an ellipsis where anything was left out. A multi-megabyte statement costs no more to
// show than a short one: only what is kept is copied.
QString sqlPreview(const QString &sql, int lines);

} // namespace velmora
