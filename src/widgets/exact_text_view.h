#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <vector>

class QMimeData;

namespace velmora {

// A plain-text view whose copies (Copy, Select All and Copy, a drag, the selection clipboard)
// hold exactly the characters it shows. QPlainTextEdit's own copy would turn a no-break space
// into a space, U+2028 into a line feed, and every line break (CR LF, a lone CR, U+2029) into a
// line feed. A part of the text put in through setExactText() is copied as it was put in, line
// breaks included; once the document changes otherwise (typing, setPlainText()), the selection
// is copied as documentText() reads a document.
class ExactTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ExactTextView(QWidget *parent = nullptr);

    // Shows `text` in place of what the view held.
    void setExactText(const QString &text);
    // The text last put in through setExactText().
    const QString &exactText() const { return text_; }

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    qsizetype textPosition(int documentPosition) const;

    QString text_;
    // Where each of the document's blocks begins in text_; empty while the document does not
    // show text_.
    std::vector<qsizetype> blockStarts_;
};

} // namespace velmora
