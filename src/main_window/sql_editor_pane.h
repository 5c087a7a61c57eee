#pragma once

#include "main_window/sql_text_view.h" // complete, so the text view converts to its QPlainTextEdit
#include "wire/uuid.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace velmora {

class DatabaseModel;
class LineNumberGutter;
class MainView;

// The upper half of the SQL workspace: a red banner with the error of the last failed run, over
// the editor row of line numbers (when the preference asks for them) and the SQL text view,
// which is bound both ways to the model's editor text and reports its selection to the main
// view's `selectedSQL`. The pane keeps no state of its own beyond what the text view shows.
class SQLEditorPane : public QWidget {
    Q_OBJECT

public:
    SQLEditorPane(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    SQLTextView *textView() const { return text_; }
    LineNumberGutter *lineNumbers() const { return gutter_; }
    QWidget *errorBanner() const { return banner_; }
    QLabel *errorMessage() const { return message_; }

    // What completion offers besides the SQL words: the table and view names of every database
    // the model has listed, and the column names of the selected database.
    static QStringList completionNames(const DatabaseModel &model);

private:
    void showModelText();
    void refreshBanner();
    void refreshGutter();
    void refreshCompletions();

    MainView &view_;
    DatabaseModel &model_;
    QWidget *banner_ = nullptr;
    QLabel *message_ = nullptr;
    LineNumberGutter *gutter_ = nullptr;
    QWidget *gutterLine_ = nullptr;
    SQLTextView *text_ = nullptr;
    // The tab whose text the editor took last: text from another tab starts a new undo history.
    std::optional<Uuid> shownTab_;
};

} // namespace velmora
