/*
 * Escapes the text as HTML and wraps it in a paragraph whose pre-wrap style keeps its spaces and
 * line breaks.
 */
#include "widgets/plain_tool_tip.h"

namespace velmora {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty()) return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velmora
