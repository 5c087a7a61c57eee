#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace velmora {

// A titled section that opens and closes: a flat control with an arrow (right while closed,
// down while open) and the title, the whole of it clickable and focusable (Space toggles it),
// above a content widget that is shown only while the group is expanded. It starts collapsed.
// The title is shown literally: an ampersand in it is no shortcut.
class DisclosureGroup : public QWidget {
    Q_OBJECT

public:
    explicit DisclosureGroup(const QString &title, QWidget *parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString &title);

    bool isExpanded() const { return expanded_; }
    // Emits expandedChanged when the state changes, whether set here or by the control. A
    // handler may remove the group; it should delete it later, not from inside the handler.
    void setExpanded(bool expanded);

    // The group takes `content` and deletes the one it held before (later, so that a content
    // widget may replace itself from one of its own signals). Null leaves the group empty.
    void setContent(QWidget *content);
    QWidget *content() const { return content_; }

    QToolButton *toggleButton() const { return toggle_; }

signals:
    void expandedChanged(bool expanded);

private:
    void showState();

    QString title_;
    bool expanded_ = false;
    QToolButton *toggle_;
    QVBoxLayout *contentRow_;
    QPointer<QWidget> content_;
};

} // namespace velmora
