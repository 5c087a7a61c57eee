#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// The undo history a QPlainTextEdit would keep of the SQL editor's text with every line one block: which
// edits one undo step holds, and where the caret goes on an undo or a redo. The editor's own document holds
// a long line in segments, so its own history of the same edits would differ from a plain editor's exactly
// where a cut or the joining and cutting of segments comes between two edits; the editor groups its steps as
// this history does instead.
//
// Qt decides whether an edit joins the step before it from the edits themselves and from where each
// character was written into the document's buffer: a character typed right after the characters typed
// before it joins their step, a Delete or a Backspace joins the one before it when the character it takes
// was written next to the one that went before, and nothing else joins anything. This keeps just that: no
// characters, only where each unit of the text (a line break is one) was written, and Qt's own record of each
// edit. Positions count the units of that text: the editor's document without the cuts between segments.
class PlainEditorUndo {
public:
    // A text of `length` units with `lineBreaks` line breaks among them, just loaded (setPlainText): no
    // history.
    void reset(qsizetype length, qsizetype lineBreaks);
    // The history goes; the text stays (QTextDocument::clearUndoRedoStacks).
    void clear();
    qsizetype length() const { return length_; }

    // --- edits QTextCursor makes outside an edit block ---------------------------------------------
    // Each returns how many undo steps it added: none when it joined the step before.

    // Text without line breaks typed where nothing is selected.
    int typed(qsizetype at, QStringView text);
    // Delete or Backspace where nothing is selected: `length` units from `from`, a line break when
    // `lineBreak`.
    int deleted(qsizetype from, qsizetype length, bool lineBreak);

    // --- everything else: one edit block ------------------------------------------------------------

    // Begins one as QTextCursor::beginEditBlock begins it on a cursor at `cursor`, or as the document begins
    // one of its own for removeSelectedText, insertText over a selection, insertBlock and insertFragment.
    void beginStep(std::optional<qsizetype> cursor = std::nullopt);
    // QTextCursor::joinPreviousEditBlock.
    void joinStep();
    // Ends it: how many undo steps it added.
    int endStep();
    // QTextCursor::removeSelectedText of that span. Qt joins a removal to one made just before in the
    // same edit block, next to it in the text and in the buffer, but never at a line break: `inLine`
    // says the span neither starts nor ends with one.
    void remove(qsizetype from, qsizetype to, bool inLine = false);
    // QTextCursor::insertText: the text with its line breaks as Qt reads them (LF, CR LF, CR, U+2029, and the
    // frame marks U+FDD0 and U+FDD1).
    void insertText(qsizetype at, QStringView text);
    // QTextCursor::insertFragment of QTextDocumentFragment::fromPlainText: a paste or a drop;
    // `firstLineLength` is how long the first line is then, which a paste at the very start changes the
    // format of.
    void insertFragment(qsizetype at, QStringView text, qsizetype firstLineLength);
    // QTextCursor::insertBlock.
    void insertBreak(qsizetype at);
    // QTextCursor::setBlockFormat on the lines from `from` on, `length` units with their breaks; and
    // QTextCursor::setCharFormat on the selection from `from` to `to`, the first of whose lines ends
    // at `lineEnd`. Return on an empty line makes both, changing nothing shown.
    // Each a step of its own: how many steps it added.
    int formatLines(qsizetype from, qsizetype length);
    int formatCharacters(qsizetype from, qsizetype to, qsizetype lineEnd);
    // QTextCursor::insertText over the span from `from` to `to` as a step of its own, begun as
    // beginStep begins one: how many steps it added.
    int replace(qsizetype from, qsizetype to, QStringView text, std::optional<qsizetype> cursor = std::nullopt,
                bool inLine = false);

    // --- undo and redo --------------------------------------------------------------------------------

    bool canUndo() const { return undoState_ > 0; }
    bool canRedo() const { return undoState_ < qsizetype(items_.size()); }
    // Undoes or redoes one step: where a plain editor puts the caret then, or nothing when it leaves it
    // where it is.
    std::optional<qsizetype> undo() { return replay(true); }
    std::optional<qsizetype> redo() { return replay(false); }

private:
    // A run of units written next to each other into the buffer, from `start` on: one of Qt's fragments.
    struct Run {
        qsizetype start;
        qsizetype length;
        qsizetype end() const { return start + length; }
    };
    // Qt's record of an edit (QTextUndoCommand), or of several that act alike on an undo and a redo: a
    // removal of several fragments, an insertion of several lines.
    struct Item {
        enum class Kind : std::uint8_t { inserted, removed, cursorMoved, linesFormatted, charactersFormatted };
        Kind kind = Kind::inserted;
        bool blockPart = false;
        bool blockEnd = false;
        // Whether the last of Qt's records this stands for is of text, one run in the buffer (runs.back()),
        // so that a later edit may merge with it; a line break's never does.
        bool mergeable = false;
        qsizetype position = 0;
        qsizetype length = 0;
        // The length of the last of those records, which places the caret after a redo of several lines;
        // of characters formatted, of the first.
        qsizetype tail = 0;
        std::vector<Run> runs;
    };
    // Where the caret goes: Qt's editPos and editLength, and where the change reaches in the text it leaves.
    struct Replay {
        qsizetype editPosition = -1;
        qsizetype editLength = -1;
        qsizetype changeFrom = -1;
        qsizetype changeLength = 0;
        void adjust(qsizetype from, qsizetype addedOrRemoved);
        void touch(qsizetype from, qsizetype length);
    };

    // The index of the run that starts at `position`, a run split there first when the place is inside it.
    std::size_t runAt(qsizetype position);
    // Makes one of the run at `index` and the next, when they were written next to each other.
    void unite(std::ptrdiff_t index);
    void uniteAround(qsizetype from, qsizetype to);
    std::vector<Run> take(qsizetype from, qsizetype count);
    void put(qsizetype at, const std::vector<Run> &runs);
    // Appends an edit Qt has made, merging it as Qt merges; how many undo steps it added.
    int append(Item item);
    static bool merge(Item &last, const Item &next);
    // After each edit outside a block and after each undo or redo, as Qt's contentsChanged.
    void settle();
    void apply(Item &item, Replay &replay, bool undo);
    std::optional<qsizetype> replay(bool undo);

    // The units of the text, in order, as runs of the buffer.
    std::vector<Run> text_;
    qsizetype length_ = 0;
    // Where the next unit written goes.
    qsizetype bufferEnd_ = 0;
    std::vector<Item> items_;
    qsizetype undoState_ = 0;
    qsizetype modifiedState_ = 0;
    bool modified_ = false;
    int editBlock_ = 0;
    qsizetype editBlockCursor_ = -1;
    int stepsAdded_ = 0;
};

} // namespace velmora
