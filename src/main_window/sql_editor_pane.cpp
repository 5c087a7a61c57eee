#include "main_window/sql_editor_pane.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "model/preferences.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmora {

SQLEditorPane::SQLEditorPane(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("sqlEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("sqlTextView"));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A stored size outside what a font can take would make the editor unusable.
    font.setPixelSize(qBound(6, qRound(preference(PreferenceKeys::editorFontSize)), 96));
    text_->setFont(font);
    layout->addWidget(text_);

    showModelText();
    connect(&model_, &DatabaseModel::sqlChanged, this, &SQLEditorPane::showModelText);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        if (!updatingFromModel_) model_.setSql(text_->toPlainText());
    });
    connect(text_, &QPlainTextEdit::selectionChanged, this, [this] {
        // Blocks are separated by U+2029 in a selection; the model's text uses line feeds.
        QString selected = text_->textCursor().selectedText();
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (selected != view_.selectedSQL()) view_.setSelectedSQL(selected);
    });
}

void SQLEditorPane::showModelText()
{
    if (text_->toPlainText() == model_.sql()) return;
    updatingFromModel_ = true;
    text_->setPlainText(model_.sql());
    updatingFromModel_ = false;
}

} // namespace velmora
