#pragma once

#include "widgets/binding.h"

#include <QList>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <array>
#include <cstdint>
#include <vector>

class QCompleter;
class QTextBlock;
class QTextCursor;
class QStringListModel;
class QTimer;

namespace velmora {

class SQLHighlighter;

// The SQL editor control: plain text bound both ways to the model's editor text, the selected
// characters reported to the main window, SQL keywords coloured, and word completion (Ctrl+Space)
// from a fixed list of SQL words plus the names its owner hands in. Fonts and colours exist only
// on screen; the text is never styled.
//
// The text reaches the binding exactly as it stands in the editor. QPlainTextEdit's own plain-text
// accessors would not do: they turn a no-break space into a space and both Unicode line separators
// into line feeds, and reading the whole document on every keystroke costs tens of milliseconds
// for a large script. So the view keeps its own copy of the text, patched from each change the
// document reports, and hands that copy to the binding.
//
// Each line keeps its own line break (CR LF, LF, a lone CR or U+2029) through typing, pasting,
// undo and redo, and only a break the user adds or removes changes the text's breaks. A document
// knows only one kind of break, so the kind rides on the block after the break as a block-format
// property (absent for the text's commonest kind): the document's own splits, joins and undo
// steps carry it along with the text. A line
// break typed with Return takes the kind of the break that ends the line it splits (on the last
// line, which ends with none, the kind of the break before it; in a text without any break, a
// line feed); pasted text keeps the breaks it came with.
//
// A long line is held as segments joined by breaks of the view's own, which stand for nothing in
// the text (see LineSegments): the text, the selection, a copy and the line numbers know nothing
// of them. Every edit that leaves a segment too long, empty, or cut in the wrong place is followed
// by joining and cutting the segments around it, as part of the same undo step.
class SQLTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    // Where a visible line's number belongs: the line's number (from 1) and the rectangle of its
    // first row on screen, in this widget's coordinates.
    struct VisibleLine {
        int number;
        QRect firstRow;
    };

    SQLTextView(Binding<QString> text, Binding<QString> selectedSQL, QStringList completions = {},
                QWidget *parent = nullptr);
    ~SQLTextView() override;

    // The owner calls this whenever the bound text may have been changed from outside (formatting,
    // a tab switch, a file opened). When it differs from what the editor shows, the editor takes
    // it, the caret goes to where the selection began, or to the end of a shorter text, and
    // nothing is selected. `undoable` keeps the change on the undo stack as one step; a change
    // that brings in another tab's text is not undoable, since undoing it would put one tab's
    // text into another.
    void showBoundText(bool undoable = true);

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

signals:
    // The visible lines moved, changed or were renumbered.
    void visibleLinesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // How a line ends in the bound text; `segment`, a cut between two segments of one line, ends none.
    enum class LineBreak : std::uint8_t {
        lineFeed,
        carriageReturnLineFeed,
        carriageReturn,
        paragraphSeparator,
        segment
    };
    struct SplitText;

    // The break that starts at `at` and its length in UTF-16 units; 0 when none does.
    static qsizetype breakAt(QStringView text, qsizetype at, LineBreak *kind);
    static SplitText splitLines(const QString &text);
    LineBreak breakBefore(const QTextBlock &block) const;
    // The format with the record of `kind` as the break before its block.
    QTextBlockFormat recording(QTextBlockFormat format, LineBreak kind) const;
    void insertBreak(QTextCursor &cursor, LineBreak kind) const;
    void insertWithBreaks(QTextCursor &cursor, QStringView text) const;
    void insertRun(QTextCursor &cursor, QStringView run) const;
    void insertSegments(QTextCursor &cursor, QStringView line) const;
    void documentChanged(int from, int removed, int added);
    void noteEdit(int from, int to);
    bool recordsItsBreak(const QTextBlock &block) const;
    void settleEdit();
    void stepOverSegmentCut(const QKeyEvent *event);
    qsizetype documentPositionOf(qsizetype bound) const;
    int lineNumberOf(int blockNumber) const;
    bool patchShownText(int from, int added);
    void takeDocumentText();
    static QStringView breakText(LineBreak kind);
    // `lines` with each `separator` turned back into the break of its line, from `firstLine` on.
    QString withOwnBreaks(QStringView lines, QChar separator, qsizetype firstLine) const;
    qsizetype boundSize() const;
    void breakLine();
    void writeBinding();
    void reportSelection();
    void loadText(const QString &text, const SplitText &split);
    void replaceChangedSpan(const QString &shownNow, const QString &text);
    void applyEditorFont();
    void colourVisibleLines();
    void scheduleIdleWork();
    void idleWork();
    void scheduleFontCheck();
    void refreshCompletion();
    void insertCompletion(const QString &candidate);
    int partialWordStart() const;

    Binding<QString> text_;
    Binding<QString> selectedSQL_;
    QStringList completions_;
    SQLHighlighter *highlighter_ = nullptr;
    QCompleter *completer_ = nullptr;
    QTimer *idle_ = nullptr;
    QStringListModel *candidates_ = nullptr;

    // The editor's text with line feeds between lines, kept equal to the document at all times.
    QString shown_;
    // The break that ends each block but the last, as the document's blocks record them, and
    // how many of them are cuts between segments of a line.
    std::vector<LineBreak> breaks_;
    qsizetype segments_ = 0;
    // The kind a block that records none stands for: the commonest in the text loaded last, so
    // a script of one kind loads without a mark on every line.
    LineBreak commonBreak_ = LineBreak::lineFeed;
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
    // Steps left of making the edit buffers ready for the text shown last (see idleWork).
    int buffersToPrepare_ = 0;
};

} // namespace velmora
