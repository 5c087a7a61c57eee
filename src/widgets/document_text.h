#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

namespace velmora {

// A text document's text exactly as it was typed or put in, for a statement that must reach the
// server unchanged. QTextDocument::toPlainText() will not do: it turns a no-break space into a
// space and U+2028 into a line feed. The raw text keeps both; only the separators the document
// puts between its blocks (U+2029) become the line feeds they stand for.
QString documentText(const QTextDocument &document);

// The cursor's selection read the same way.
QString selectedDocumentText(const QTextCursor &cursor);

} // namespace velmora
