#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace velmora {

// What a view shows in place of content that is empty, failed or not there yet: a large symbol
// in the secondary colour, a title, an optional description and an optional action button,
// centred in whatever space the view is given. Title and description are plain text, never
// markup: an error message from the server is shown exactly as it came.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString &symbol, const QString &title, const QString &description = {},
                           QWidget *parent = nullptr);

    // A symbol name of the icon map; an unknown or empty one shows no symbol.
    QString symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);

    QString title() const;
    void setTitle(const QString &title);

    // An empty description hides its line.
    QString description() const;
    void setDescription(const QString &description);

    // Shows a button captioned `text` that runs `action` when pressed; an empty text hides it.
    // The action may replace the action, or delete this view.
    void setAction(const QString &text, std::function<void()> action);
    QPushButton *actionButton() const { return action_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintSymbol();
    void applySecondaryColour();

    QString symbol_;
    std::function<void()> run_;
    QLabel *symbolLabel_;
    QLabel *title_;
    QLabel *description_;
    QPushButton *action_;
};

} // namespace velmora
