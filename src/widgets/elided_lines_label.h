#pragma once

#include <QLabel>
#include <QString>

namespace velmora {

// A label for a few lines of data (a name, an SQL preview) in a row that has other widgets
// beside it: each line is cut at its end with an ellipsis to the width the label is given, and
// cut again whenever that width changes, so text never runs under a neighbour or stops in the
// middle of a character. The text is plain text, never markup; the label asks for no width of
// its own. Until the label is first laid out it shows the lines whole.
class ElidedLinesLabel : public QLabel {
    Q_OBJECT

public:
    // `lines` holds the lines to show, separated by line feeds.
    explicit ElidedLinesLabel(QString lines, QWidget *parent = nullptr);

    // The lines as given, before any were cut.
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString full_;
};

} // namespace velmora
