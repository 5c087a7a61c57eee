#pragma once

#include "main_window/editor_selection.h"
#include "main_window/editor_text.h"
#include "main_window/plain_editor_undo.h"
#include "widgets/binding.h"

#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCompleter;
class QMouseEvent;
class QContextMenuEvent;
class QTextBlock;
class QTextCursor;
class QStringListModel;
class QTimer;
class QTimerEvent;

namespace velmora {

class SQLHighlighter;

// The SQL editor control: plain text bound both ways to the model's editor text, the selection
// reported to the main window, SQL keywords coloured, and word completion (Ctrl+Space) from a fixed
// list of SQL words plus the names its owner hands in. Fonts and colours exist only on screen; the
// text is never styled.
//
// The text reaches the binding exactly as it stands in the editor, each line with its own break
// (CR LF, LF, a lone CR or U+2029), and never through QPlainTextEdit's plain-text accessors: they
// turn a no-break space into a space and both Unicode line separators into line feeds, and reading
// the whole document on every keystroke costs tens of milliseconds for a large script. The view
// keeps the text in an EditorText, patched from each change the document reports; it is also the
// one map between the text and the document. A line break typed with Return takes the kind of the
// break that ends the line it splits (on the last line, which ends with none, the kind of the break
// before it; in a text without any break, a line feed); pasted text keeps the breaks it came with;
// and a CR LF is one break wherever it forms.
//
// A long line is held as segments joined by breaks of the view's own, which stand for nothing in
// the text (see LineSegments): the text, the selection, a copy and the line numbers know nothing of
// them, and keys, clicks, completion, input methods and drops take the line as one. Every edit that
// leaves a segment too long, empty, or cut in the wrong place is followed by joining and cutting
// the segments around it, as part of the same undo step. The view makes every edit of the text itself,
// and groups its undo steps as a plain editor holding the lines whole would (PlainEditorUndo): Ctrl+Z
// takes back what it would take back, and puts the caret where it would.
class SQLTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    // Where a visible line's number belongs: the line's number (from 1) and the rectangle of its
    // first row on screen, in this widget's coordinates.
    struct VisibleLine {
        int number;
        QRect firstRow;
    };

    SQLTextView(Binding<QString> text, Binding<EditorSelection> selectedSQL, QStringList completions = {},
                QWidget *parent = nullptr);
    ~SQLTextView() override;

    // The owner calls this whenever the bound text may have been changed from outside (formatting,
    // a tab switch, a file opened). When it differs from what the editor shows, the editor takes
    // it, the caret goes to where the selection began, or to the end of a shorter text, and
    // nothing is selected. `undoable` keeps the change on the undo stack as one step; a change
    // that brings in another tab's text is not undoable, since undoing it would put one tab's
    // text into another, and it starts the undo history afresh even when the texts are alike.
    void showBoundText(bool undoable = true);

    // The selected characters as the text has them; "" when nothing is selected.
    QString selectedText() const;

    // Names offered by completion besides the fixed SQL words; read at each completion request.
    void setCompletions(const QStringList &names);
    const QStringList &completions() const { return completions_; }

    // The run of letters, digits and underscores just before the caret.
    QString partialWord() const;
    // Ctrl+Space: offers the candidates for the partial word in a popup; nothing when the partial
    // word is empty or nothing matches.
    void requestCompletion();
    QCompleter *completer() const { return completer_; }
    // What the popup lists now.
    QStringList offeredCompletions() const;

    // Colouring of lines off screen, or preparing for the next edit, is still under way.
    bool hasIdleWork() const;

    // The lines on screen, top to bottom, for the line-number gutter: where a line starts on
    // screen, not the further rows of a wrapped one.
    QList<VisibleLine> visibleLines() const;
    // How many lines the text has.
    int lineCount() const;

    // The fixed completion words, in their given order.
    static const QStringList &completionWords();
    // The candidates for a partial word: the fixed words and `names` that begin with it in any
    // letter case, each exact text once, in code-point order; none for an empty partial word.
    static QStringList completionCandidates(const QString &partialWord, const QStringList &names);
    // The names sorted in code-point order, each exact text once.
    static QStringList inCodePointOrder(QStringList names);
    // Monospaced, regular, at "preferences.editorFontSize" as it is stored now.
    static QFont editorFont();

    // What input methods read of the text around the caret. On a line held in segments they read
    // the line around the caret, never a cut; input methods ask through the second form when they
    // pass an argument.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    // The visible lines moved, changed or were renumbered.
    void visibleLinesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    using LineBreak = EditorText::LineBreak;
    class SelectionSource;
    class SelectionSnapshot;

    void documentChanged(int from, int removed, int added);
    void noteEdit(int from, int to);
    bool recordsItsBreak(const QTextBlock &block) const;
    void settleEdit();
    bool carriageReturnMeetsLineFeed(const QTextBlock &block) const;
    bool isComposing() const;

    // Edits, each one undo step or part of the one before (sql_text_view_edits.cpp).
    class StepMark;
    // What the marks on the document's undo steps reach the view through, gone with the view.
    struct HistoryLink {
        SQLTextView *view;
    };
    // Makes an edit of the document one undo step, or part of the step before it when a plain editor
    // joins the same edit to its step: `plain` makes the edit in the whole-line history and says how
    // many steps that added, `change` makes it on the document, from `undoCaret`, where an undo of the
    // step puts the caret back; the caret then stands where `change` leaves its cursor.
    void editStep(int undoCaret, const std::function<int(PlainEditorUndo &)> &plain,
                  const std::function<void(QTextCursor &)> &change, bool placeCaret = true);
    void resetHistory();
    void replayHistory(bool undo, std::uint64_t generation, int steps);
    void undoStep(bool undo);
    bool editKey(QKeyEvent *event);
    void typeText(const QString &typed);
    void deleteBackward();
    void deleteForward();
    // Replaces the span with `text` on the document, within an edit block.
    void replaceSpan(QTextCursor &edit, int from, int to, QStringView text);
    // Replaces the span with `text` as one step, as QTextCursor::insertText over a selection: an edit
    // block begun on a cursor at `blockCursor`, or the document's own without one.
    void replaceStep(int from, int to, QStringView text, int undoCaret, std::optional<int> blockCursor = std::nullopt);
    // A step that changes nothing shown, as a change of formats of a plain editor's; `undoCaret` is
    // where its undo puts the caret, in positions of the text held whole.
    void formatStep(const std::function<int(PlainEditorUndo &)> &plain, qsizetype undoCaret);
    // Removes the span as QTextCursor::removeSelectedText, or as Delete or Backspace (`single`).
    void removeStep(int from, int to, bool single, bool lineBreak, int undoCaret);
    void removeSelected();
    std::pair<int, int> endOfLineSpan() const;
    static bool acceptsAsTyped(const QKeyEvent *event);
    static bool inSegmentedLine(const QTextBlock &block);

    // Keys and input-method edits on a line held in segments, taken as on the line held whole
    // (sql_text_view_input.cpp).
    bool lineCommand(QKeyEvent *event);
    void stepOverSegmentCut(const QKeyEvent *event);
    void selectTo(int anchor, int position, bool scroll = true);

    // The mouse, as QWidgetTextControl handles it over the lines held whole (sql_text_view_mouse.cpp).
    void forgetClicks();
    // Selects the line that holds `position`, and its break, as a triple click does.
    void selectLineOf(int position);
    // Where the line that holds `position` ends, past its break when it has one.
    int lineEndWithBreak(int position) const;
    // Extends the selection to `position`, under the pointer, by the line of the last triple click or
    // by the word of the last double click; `x` is the pointer's.
    void extendByLines(int position);
    void extendByWords(int position, qreal x);
    std::pair<int, int> wordReachedAt(int position) const;
    void endComposition();
    void startDrag();
    void autoScrollStep();
    // Moves the caret or the anchor off the middle of a surrogate pair, and ends a selection that
    // runs only across a cut; `from` is where the caret was.
    void keepWholeCodePoints(int from);
    void offerSelectionToClipboard();
    // An input method's attributes with its selection counted in places of the document.
    QList<QInputMethodEvent::Attribute> lineAttributes(const QInputMethodEvent &event) const;
    // Hands Qt an input method's composition and caret once the view has made its change of the text.
    void inputMethodRest(const QInputMethodEvent &event);
    // Puts text in as one step: pasted over the selection, or dropped at `dropAt`, the selection moved
    // there when `move`.
    void insertText(const QString &text, std::optional<int> dropAt = std::nullopt, bool move = false);
    // Where the surrounding text given to input methods starts and ends.
    std::pair<int, int> inputWindow() const;

    void writeBinding();
    void startSelectionReports();
    // The editor goes: whoever still holds its selection keeps it as it was.
    void endSelectionReports();
    void reportSelection();
    void noteSelectionReadable();
    // Copies and drags still reading from the editor take their text now.
    void keepSnapshots();
    void loadText(const QString &text, const EditorText::Split &split);
    void replaceChangedSpan(const QString &shownNow, const QString &text);
    void breakLine();
    void applyEditorFont();
    void colourVisibleLines();
    void scheduleIdleWork();
    void idleWork();
    void scheduleFontCheck();
    // Runs `work` once the event loop is done with what it does now, once however often asked
    // meanwhile; `queued` tells whether it is asked already.
    void runOnceLater(bool &queued, void (SQLTextView::*work)());
    void refreshCompletion();
    void insertCompletion(const QString &candidate);
    int partialWordStart() const;

    Binding<QString> boundText_;
    Binding<EditorSelection> selectedSQL_;
    QStringList completions_;
    SQLHighlighter *highlighter_ = nullptr;
    QCompleter *completer_ = nullptr;
    QTimer *idle_ = nullptr;
    QStringListModel *candidates_ = nullptr;

    // The text, and the one map between it and the document.
    EditorText text_;
    // The binding is handed a copy of the text after every edit. Two buffers take turns: while
    // the model holds one, the other is filled, so a keystroke copies into memory already in use
    // instead of mapping fresh pages for a whole new text.
    std::array<QString, 2> handedOut_;
    std::size_t nextHandout_ = 0;
    bool writingBinding_ = false;
    bool applyingBoundText_ = false;
    bool fontCheckQueued_ = false;
    bool repairingSegments_ = false;
    // Where edits since the segments were last repaired reach; null when there are none.
    QTextCursor unsettled_;
    // The breaks a CR and a line feed meeting made one, as settling the edit of a step found them, in
    // positions of the text held whole.
    std::vector<qsizetype> meetings_;
    bool settlingStep_ = false;

    // The undo history a plain editor would keep of the same edits, and what ties it to the document's.
    PlainEditorUndo history_;
    std::shared_ptr<HistoryLink> historyLink_;
    std::uint64_t historyGeneration_ = 0;
    // A change the view did not make: the history starts afresh before the next edit.
    bool historyInvalid_ = false;
    bool editing_ = false;
    // An undo or a redo just replayed the history, and where a plain editor puts the caret then.
    bool replayed_ = false;
    std::optional<qsizetype> replayedCaret_;
    // Steps left of making the edit buffers ready for the text shown last (see idleWork).
    int buffersToPrepare_ = 0;

    // The selection as the main window reads it, and what was last reported of it.
    std::shared_ptr<SelectionSource> selectionSource_;
    struct ReportedSelection {
        int anchor = 0;
        int position = 0;
        std::uint64_t revision = 0;
    } reported_;
    bool selectionReportQueued_ = false;
    // Copies and drags of a selection that still read their text from the editor: each takes its
    // text before the editor's text changes.
    mutable std::vector<std::weak_ptr<SelectionSnapshot>> snapshots_;

    // What the last double and triple click selected, for the line held whole (QWidgetTextControl's
    // selectedWordOnDoubleClick and selectedBlockOnTrippleClick): forgotten when a press puts the caret
    // down, and, being cursors, left selecting nothing when what they select goes.
    QTextCursor clickedWord_;
    QTextCursor clickedLine_;
    struct MouseState {
        // The button went down on the text, and a move selects to the pointer.
        bool pressed = false;
        // The press was on the selection: a move drags it rather than selecting.
        bool mightStartDrag = false;
        QPoint pressPoint;
        // A press near the point of a double click, while this runs, is a triple click.
        QBasicTimer tripleClick;
        QPointF tripleClickPoint;
        // Scrolls towards the pointer held beyond the view.
        QBasicTimer autoScroll;
    } mouse_;
};

} // namespace velmora
