#include "widgets/document_text.h"

#include <QTextDocument>

namespace velmora {

QString documentText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace velmora
