#include "widgets/document_text.h"

#include <QTextCursor>
#include <QTextDocument>

namespace velmora {

QString documentText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString selectedDocumentText(const QTextCursor &cursor)
{
    // Raw, as toRawText(); only the breaks between blocks come as U+2029.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace velmora
