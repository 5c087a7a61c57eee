#include "widgets/exact_text_view.h"

#include "widgets/document_text.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace velmora {
namespace {

// Where each block of `document` begins in `text`, which the document was given as plain text:
// every line break of the text (CR LF counted as one) ended a block. Empty when the blocks do not
// follow the text that way.
std::vector<qsizetype> blockStartsIn(const QTextDocument &document, QStringView text)
{
    std::vector<qsizetype> starts;
    qsizetype at = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (text.mid(at, line.size()) != line) return {};
        starts.push_back(at);
        at += line.size();
        if (!block.next().isValid()) break;
        if (at >= text.size()) return {};
        at += text.mid(at, 2) == u"\r\n" ? 2 : 1;
    }
    if (at != text.size()) return {};
    return starts;
}

} // namespace

ExactTextView::ExactTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // A change of format alone (a document margin, a frame's format) reports its range as
        // removed and added again; the text shown may still be the one put in.
        if (removed == added && !blockStarts_.empty())
            blockStarts_ = blockStartsIn(*document(), text_);
        else
            blockStarts_.clear();
    });
}

void ExactTextView::setExactText(const QString &text)
{
    text_ = text;
    setPlainText(text);
    blockStarts_ = blockStartsIn(*document(), text_);
}

qsizetype ExactTextView::textPosition(int documentPosition) const
{
    const QTextBlock block = document()->findBlock(documentPosition);
    return blockStarts_[std::size_t(block.blockNumber())] + (documentPosition - block.position());
}

QMimeData *ExactTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    auto *data = new QMimeData;
    if (blockStarts_.empty()) {
        data->setText(selectedDocumentText(selection));
    } else {
        const qsizetype from = textPosition(selection.selectionStart());
        data->setText(text_.mid(from, textPosition(selection.selectionEnd()) - from));
    }
    return data;
}

} // namespace velmora
