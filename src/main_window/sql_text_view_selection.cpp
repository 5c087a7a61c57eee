// The SQL text view's selection as others read it: the main window's selected SQL, copies, drags
// and the selection clipboard. None of them builds the selected text when the selection changes;
// they read it when they need it, from the editor while it still shows what was selected, or
// from the copy each takes just before the editor's text changes.
#include "main_window/sql_text_view.h"

#include "model/statement_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>

#include <functional>
#include <optional>

namespace velmora {
namespace {

const QString plainText = QStringLiteral("text/plain");

} // namespace

// What the main window holds as the editor's selection: what the editor selects now, or once
// the editor has gone, what it selected last.
class SQLTextView::SelectionSource : public EditorSelection::Source {
public:
    explicit SelectionSource(const SQLTextView *view) : view_(view) {}

    QString text() const override { return view_ ? view_->selectedText() : kept_; }

    bool isBlank() const override
    {
        if (!view_) return isBlankStatement(kept_);
        const QTextCursor cursor = view_->textCursor();
        return view_->text_.isBlank(cursor.selectionStart(), cursor.selectionEnd());
    }

    // The editor goes: its last selection is kept for whoever still holds this.
    void keepLast(bool held)
    {
        if (view_ && held) kept_ = view_->selectedText();
        view_ = nullptr;
    }

private:
    const SQLTextView *view_;
    QString kept_;
};

// The selection a copy or a drag was made of.
class SQLTextView::SelectionSnapshot {
public:
    SelectionSnapshot(const SQLTextView *view, int from, int to, int blockNumber)
        : view_(view), from_(from), to_(to), blockNumber_(blockNumber)
    {
    }

    QString text() const
    {
        if (!text_) text_ = view_->text_.text(from_, to_, blockNumber_);
        return *text_;
    }

    // The editor's text is about to change, or the editor to go.
    void keep()
    {
        text();
        view_ = nullptr;
    }

private:
    const SQLTextView *view_;
    int from_;
    int to_;
    int blockNumber_;
    mutable std::optional<QString> text_;
};

namespace {

// Plain text whose characters are read only when someone asks for them.
class SelectionMimeData : public QMimeData {
public:
    explicit SelectionMimeData(std::function<QString()> read) : read_(std::move(read)) {}

    QStringList formats() const override { return {plainText}; }
    bool hasFormat(const QString &mimeType) const override { return mimeType == plainText; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == plainText) return read_();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::function<QString()> read_;
};

} // namespace

void SQLTextView::startSelectionReports()
{
    selectionSource_ = std::make_shared<SelectionSource>(this);
}

void SQLTextView::endSelectionReports()
{
    keepSnapshots();
    selectionSource_->keepLast(selectionSource_.use_count() > 1);
}

QString SQLTextView::selectedText() const
{
    // Read from what the editor selects now, every time: nothing kept beside Qt's own cursor can go
    // stale.
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return {};
    return text_.text(cursor.selectionStart(), cursor.selectionEnd());
}

void SQLTextView::reportSelection()
{
    if (applyingBoundText_ || !selectionSource_) return;
    const QTextCursor cursor = textCursor();
    const ReportedSelection now{cursor.anchor(), cursor.position(), text_.revision()};
    const bool ours = selectedSQL_.get().source() == selectionSource_.get();
    if (ours) {
        const bool wasEmpty = reported_.anchor == reported_.position;
        // Nothing selected before or now: typing tells nobody.
        if (wasEmpty && !cursor.hasSelection()) {
            reported_ = now;
            return;
        }
        if (reported_.anchor == now.anchor && reported_.position == now.position && reported_.revision == now.revision)
            return;
    }
    reported_ = now;
    selectedSQL_.set(EditorSelection(selectionSource_));
}

void SQLTextView::noteSelectionReadable()
{
    // The text changed under the selection, or an undo is about to move the caret: told once the
    // change is over.
    runOnceLater(selectionReportQueued_, &SQLTextView::reportSelection);
}

void SQLTextView::keepSnapshots()
{
    for (const std::weak_ptr<SelectionSnapshot> &held : snapshots_)
        if (const std::shared_ptr<SelectionSnapshot> snapshot = held.lock()) snapshot->keep();
    snapshots_.clear();
}

QMimeData *SQLTextView::createMimeDataFromSelection() const
{
    // The characters as they stand, breaks included; the document's own copy would turn no-break
    // spaces into spaces and every break into a line feed. They are read when the copy is pasted
    // or the drag dropped: the selection clipboard takes a copy at every change of the selection.
    const QTextCursor cursor = textCursor();
    auto snapshot = std::make_shared<SelectionSnapshot>(this, cursor.selectionStart(), cursor.selectionEnd(),
                                                        cursor.document()->findBlock(cursor.selectionStart()).blockNumber());
    std::erase_if(snapshots_, [](const std::weak_ptr<SelectionSnapshot> &held) { return held.expired(); });
    snapshots_.push_back(snapshot);
    return new SelectionMimeData([snapshot] { return snapshot->text(); });
}

void SQLTextView::offerSelectionToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !textCursor().hasSelection()) return;
    clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

} // namespace velmora
