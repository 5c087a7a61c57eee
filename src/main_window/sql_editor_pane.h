#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class DatabaseModel;
class MainView;

// The upper half of the SQL workspace. For now a plain text editor bound both ways to the
// model's editor text, reporting its selection to the main view's `selectedSQL`; highlighting,
// completion, line numbers and the error banner come later.
class SQLEditorPane : public QWidget {
    Q_OBJECT

public:
    SQLEditorPane(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QPlainTextEdit *textView() const { return text_; }

private:
    void showModelText();

    MainView &view_;
    DatabaseModel &model_;
    QPlainTextEdit *text_ = nullptr;
    bool updatingFromModel_ = false;
};

} // namespace velmora
