#include "main_window/plain_editor_undo.h"

#include "main_window/editor_text.h"

#include <algorithm>

// The rules below are Qt's own (QTextDocumentPrivate: appendUndoItem, QTextUndoCommand::tryMerge,
// undoRedo and the edits of QTextCursor), kept for a document that holds no characters.
namespace velmora {
namespace {

// The lines and breaks of a text as QTextCursor::insertText splits it: the offset and length of each line in
// the text, a break after every line but the last.
struct Line {
    qsizetype offset;
    qsizetype length;
};

std::vector<Line> linesOf(QStringView text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        EditorText::LineBreak kind;
        const qsizetype length = EditorText::breakAt(text, i, &kind);
        if (length == 0) continue;
        lines.push_back({start, i - start});
        i += length - 1;
        start = i + 1;
    }
    lines.push_back({start, text.size() - start});
    return lines;
}

qsizetype unitsOf(const std::vector<Line> &lines)
{
    qsizetype units = qsizetype(lines.size()) - 1;
    for (const Line &line : lines) units += line.length;
    return units;
}

} // namespace

void PlainEditorUndo::reset(qsizetype length, qsizetype lineBreaks)
{
    text_.clear();
    if (length > 0) text_.push_back({0, length});
    length_ = length;
    // Qt writes a loaded text whole and then a separator for each of its breaks: what is typed next is
    // written right after the text's last character only when it has no break.
    bufferEnd_ = length + (lineBreaks > 0 ? 1 : 0);
    items_.clear();
    undoState_ = 0;
    modifiedState_ = 0;
    modified_ = false;
    editBlock_ = 0;
    editBlockCursor_ = -1;
}

void PlainEditorUndo::clear()
{
    items_.clear();
    undoState_ = 0;
}

// --- the units and where they were written ---------------------------------------------------------------

std::size_t PlainEditorUndo::runAt(qsizetype position)
{
    qsizetype at = 0;
    std::size_t index = 0;
    while (index < text_.size() && at + text_[index].length <= position) at += text_[index++].length;
    if (index < text_.size() && at < position) {
        // The place is inside this run: it is split there.
        const qsizetype head = position - at;
        Run &run = text_[index];
        const Run rest{run.start + head, run.length - head};
        run.length = head;
        text_.insert(text_.begin() + std::ptrdiff_t(++index), rest);
    }
    return index;
}

void PlainEditorUndo::uniteAround(qsizetype from, qsizetype to)
{
    // QTextDocumentPrivate::setCharFormat: the fragment before the span with the span's first, and the
    // fragment after the span with the one after that.
    unite(std::ptrdiff_t(runAt(from)) - 1);
    unite(std::ptrdiff_t(runAt(to)));
}

void PlainEditorUndo::unite(std::ptrdiff_t index)
{
    if (index < 0 || std::size_t(index) + 1 >= text_.size()) return;
    Run &before = text_[std::size_t(index)];
    const Run &after = text_[std::size_t(index) + 1];
    if (before.end() != after.start) return;
    before.length += after.length;
    text_.erase(text_.begin() + index + 1);
}

std::vector<PlainEditorUndo::Run> PlainEditorUndo::take(qsizetype from, qsizetype count)
{
    const auto first = std::ptrdiff_t(runAt(from));
    const auto last = std::ptrdiff_t(runAt(from + count));
    std::vector<Run> taken(text_.begin() + first, text_.begin() + last);
    text_.erase(text_.begin() + first, text_.begin() + last);
    // Qt makes one fragment of the two that come together, when written next to each other.
    unite(first - 1);
    return taken;
}

void PlainEditorUndo::put(qsizetype at, const std::vector<Run> &runs)
{
    // Qt makes one fragment of each one put in and the one before it, when written next to each other,
    // but not of the last one and the one after it.
    const auto index = std::ptrdiff_t(runAt(at));
    text_.insert(text_.begin() + index, runs.cbegin(), runs.cend());
    for (auto i = index + std::ptrdiff_t(runs.size()) - 1; i >= index; --i) unite(i - 1);
}

// --- Qt's record of the edits ------------------------------------------------------------------------------

int PlainEditorUndo::append(Item item)
{
    // A new edit drops what could be redone.
    items_.resize(std::size_t(undoState_));
    int steps = 0;
    const auto startsStep = [this](const Item &next) {
        return undoState_ == 0 || !(next.blockPart && items_[std::size_t(undoState_ - 1)].blockPart
                                    && !items_[std::size_t(undoState_ - 1)].blockEnd);
    };
    if (editBlock_ != 0 && editBlockCursor_ >= 0 && item.position != editBlockCursor_) {
        // The block began on a cursor elsewhere: an undo puts the caret back there.
        Item moved;
        moved.kind = Item::Kind::cursorMoved;
        moved.blockPart = true;
        moved.position = editBlockCursor_;
        steps += startsStep(moved);
        items_.push_back(moved);
        ++undoState_;
        editBlockCursor_ = -1;
    }
    if (undoState_ > 0 && modified_) {
        Item &last = items_[std::size_t(undoState_ - 1)];
        const bool mayMerge = (last.blockPart && item.blockPart && !last.blockEnd)
                              || (!item.blockPart && !last.blockPart)
                              || (item.kind == Item::Kind::inserted && last.kind == Item::Kind::inserted
                                  && last.blockPart && !item.blockPart);
        if (mayMerge && merge(last, item)) {
            stepsAdded_ += steps;
            return steps;
        }
    }
    if (modifiedState_ > undoState_) modifiedState_ = -1;
    steps += startsStep(item);
    items_.push_back(std::move(item));
    ++undoState_;
    stepsAdded_ += steps;
    return steps;
}

bool PlainEditorUndo::merge(Item &last, const Item &next)
{
    if (!last.mergeable || !next.mergeable || last.kind != next.kind) return false;
    Run &lastTail = last.runs.back();
    const Run &nextRun = next.runs.front();
    switch (last.kind) {
    case Item::Kind::inserted:
        // Typed on at the end of what was typed or pasted last.
        if (last.position + last.length != next.position || lastTail.end() != nextRun.start) return false;
        last.length += next.length;
        last.tail += next.length;
        lastTail.length += next.length;
        return true;
    case Item::Kind::removed: {
        // Delete: the units after the ones taken before, written right after them; Backspace: those
        // before them, written right before them.
        std::vector<Run> runs;
        if (last.position == next.position && lastTail.end() == nextRun.start) {
            runs = last.runs;
            runs.back().length += nextRun.length;
            runs.insert(runs.end(), next.runs.cbegin() + 1, next.runs.cend());
        } else if (next.position + next.length == last.position && next.runs.back().end() == last.runs.front().start) {
            runs = next.runs;
            runs.back().length += last.runs.front().length;
            runs.insert(runs.end(), last.runs.cbegin() + 1, last.runs.cend());
            last.position = next.position;
        } else {
            return false;
        }
        last.runs = std::move(runs);
        last.length += next.length;
        last.tail = last.length;
        return true;
    }
    default: return false;
    }
}

void PlainEditorUndo::settle()
{
    if (editBlock_ == 0) modified_ = modifiedState_ != undoState_;
}

// --- edits ------------------------------------------------------------------------------------------------------

int PlainEditorUndo::typed(qsizetype at, QStringView text)
{
    if (text.isEmpty()) return 0;
    Item item;
    item.blockPart = editBlock_ != 0;
    item.mergeable = true;
    item.position = at;
    item.length = item.tail = text.size();
    item.runs = {{bufferEnd_, text.size()}};
    bufferEnd_ += text.size();
    put(at, item.runs);
    length_ += text.size();
    const int steps = append(std::move(item));
    settle();
    return steps;
}

int PlainEditorUndo::deleted(qsizetype from, qsizetype length, bool lineBreak)
{
    if (length <= 0) return 0;
    // One record a run of the buffer, each made at `from` as the ones before it go.
    const std::vector<Run> runs = take(from, length);
    length_ -= length;
    int steps = 0;
    for (const Run &run : runs) {
        Item item;
        item.kind = Item::Kind::removed;
        item.blockPart = editBlock_ != 0;
        item.mergeable = !lineBreak;
        item.position = from;
        item.length = item.tail = run.length;
        item.runs = {run};
        steps += append(std::move(item));
    }
    settle();
    return steps;
}

void PlainEditorUndo::beginStep(std::optional<qsizetype> cursor)
{
    if (editBlock_++ == 0) {
        editBlockCursor_ = cursor.value_or(-1);
        stepsAdded_ = 0;
    }
}

void PlainEditorUndo::joinStep()
{
    if (editBlock_++ == 0) stepsAdded_ = 0;
    if (undoState_ > 0) items_[std::size_t(undoState_ - 1)].blockEnd = false;
}

int PlainEditorUndo::endStep()
{
    if (--editBlock_ > 0) return 0;
    if (undoState_ > 0 && items_[std::size_t(undoState_ - 1)].blockPart)
        items_[std::size_t(undoState_ - 1)].blockEnd = true;
    editBlockCursor_ = -1;
    settle();
    return stepsAdded_;
}

void PlainEditorUndo::remove(qsizetype from, qsizetype to, bool inLine)
{
    if (to <= from) return;
    beginStep();
    Item item;
    item.kind = Item::Kind::removed;
    item.blockPart = true;
    item.mergeable = inLine;
    item.position = from;
    item.length = item.tail = to - from;
    item.runs = take(from, to - from);
    length_ -= to - from;
    append(std::move(item));
    endStep();
}

int PlainEditorUndo::replace(qsizetype from, qsizetype to, QStringView text, std::optional<qsizetype> cursor,
                             bool inLine)
{
    beginStep(cursor);
    remove(from, to, inLine);
    insertText(from, text);
    return endStep();
}

void PlainEditorUndo::insertText(qsizetype at, QStringView text)
{
    if (text.isEmpty()) return;
    const std::vector<Line> lines = linesOf(text);
    if (lines.size() == 1 && editBlock_ == 0) {
        typed(at, text);
        return;
    }
    beginStep();
    // The whole text goes into the buffer first, then each break as it is put in.
    const qsizetype textStart = bufferEnd_;
    bufferEnd_ += text.size();
    Item item;
    item.blockPart = true;
    item.position = at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) item.runs.push_back({bufferEnd_++, 1});
        if (lines[i].length > 0) item.runs.push_back({textStart + lines[i].offset, lines[i].length});
    }
    item.length = unitsOf(lines);
    item.tail = lines.back().length > 0 ? lines.back().length : 1;
    item.mergeable = lines.back().length > 0;
    put(at, item.runs);
    length_ += item.length;
    append(std::move(item));
    endStep();
}

void PlainEditorUndo::insertFragment(qsizetype at, QStringView text, qsizetype firstLineLength)
{
    if (text.isEmpty()) return;
    const std::vector<Line> lines = linesOf(text);
    beginStep();
    // Pasted at the very start, the first block takes the format of the pasted text's first block.
    if (at == 0 && lines.front().length > 0) formatLines(0, firstLineLength + 1);
    // Each line and each break is written as it is put in.
    Item item;
    item.blockPart = true;
    item.position = at;
    item.length = unitsOf(lines);
    item.tail = lines.back().length > 0 ? lines.back().length : 1;
    item.mergeable = lines.back().length > 0;
    item.runs = {{bufferEnd_, item.length}};
    bufferEnd_ += item.length;
    put(at, item.runs);
    length_ += item.length;
    append(std::move(item));
    endStep();
}

void PlainEditorUndo::insertBreak(qsizetype at)
{
    beginStep();
    Item item;
    item.blockPart = true;
    item.position = at;
    item.length = item.tail = 1;
    item.runs = {{bufferEnd_++, 1}};
    put(at, item.runs);
    ++length_;
    append(std::move(item));
    endStep();
}

int PlainEditorUndo::formatLines(qsizetype from, qsizetype length)
{
    beginStep();
    Item item;
    item.kind = Item::Kind::linesFormatted;
    item.blockPart = true;
    item.position = from;
    item.length = length;
    append(std::move(item));
    return endStep();
}

int PlainEditorUndo::formatCharacters(qsizetype from, qsizetype to, qsizetype lineEnd)
{
    if (to <= from) return 0;
    beginStep();
    // One record a fragment of the document: a line break is one of its own, and a run written at
    // one go ends one. Qt splits the fragments where the span starts and ends, and makes one of the
    // first and the one before it.
    const auto start = std::ptrdiff_t(runAt(from));
    const qsizetype runEnd = from + text_[std::size_t(start)].length;
    uniteAround(from, to);
    const qsizetype first = from == lineEnd ? from + 1 : std::min({lineEnd, to, runEnd});
    Item item;
    item.kind = Item::Kind::charactersFormatted;
    item.blockPart = true;
    item.position = from;
    item.length = to - from;
    item.tail = first - from;
    append(std::move(item));
    return endStep();
}

// --- undo and redo ------------------------------------------------------------------------------------------

void PlainEditorUndo::Replay::adjust(qsizetype from, qsizetype addedOrRemoved)
{
    if (changeFrom < 0) {
        changeFrom = from;
        changeLength = std::max<qsizetype>(0, addedOrRemoved);
        return;
    }
    const qsizetype added = std::max<qsizetype>(0, addedOrRemoved);
    const qsizetype removed = std::max<qsizetype>(0, -addedOrRemoved);
    qsizetype gap = 0;
    if (from + removed < changeFrom)
        gap = changeFrom - from - removed;
    else if (from > changeFrom + changeLength)
        gap = from - (changeFrom + changeLength);
    const qsizetype overlapStart = std::max(from, changeFrom);
    const qsizetype overlapEnd = std::min(from + removed, changeFrom + changeLength);
    const qsizetype removedInside = std::max<qsizetype>(0, overlapEnd - overlapStart);
    changeFrom = std::min(changeFrom, from);
    changeLength += added - removedInside + gap;
}

void PlainEditorUndo::Replay::touch(qsizetype from, qsizetype length)
{
    if (changeFrom < 0) {
        changeFrom = from;
        changeLength = length;
        return;
    }
    const qsizetype start = std::min(from, changeFrom);
    const qsizetype end = std::max(from + length, changeFrom + changeLength);
    const qsizetype grown = std::max<qsizetype>(0, end - start - changeLength);
    changeFrom = start;
    changeLength += grown;
}

void PlainEditorUndo::apply(Item &item, Replay &replay, bool undo)
{
    switch (item.kind) {
    case Item::Kind::inserted:
        take(item.position, item.length);
        length_ -= item.length;
        replay.adjust(item.position, -item.length);
        item.kind = Item::Kind::removed;
        replay.editPosition = item.position;
        replay.editLength = 0;
        break;
    case Item::Kind::removed:
        put(item.position, item.runs);
        length_ += item.length;
        replay.adjust(item.position, item.length);
        item.kind = Item::Kind::inserted;
        if (item.tail == item.length) {
            if (replay.editPosition != item.position) replay.editLength = 0;
            replay.editPosition = item.position;
            replay.editLength += item.length;
        } else {
            // Several lines put back: the caret follows the last of them.
            replay.editPosition = item.position + item.length - item.tail;
            replay.editLength = item.tail;
        }
        break;
    case Item::Kind::cursorMoved:
        replay.editPosition = item.position;
        replay.editLength = 0;
        break;
    case Item::Kind::linesFormatted:
        replay.editPosition = -1;
        replay.touch(item.position, item.length);
        break;
    case Item::Kind::charactersFormatted:
        // Fragment by fragment, back to the first on an undo, on to the last on a redo; each one
        // formatted again is made one with the one before it where they were written next to each other.
        replay.editPosition = undo ? item.position : item.position + item.length;
        replay.editLength = undo ? item.tail : 0;
        for (qsizetype at = item.position + item.length; at > item.position;) {
            const auto index = std::ptrdiff_t(runAt(at)) - 1;
            at -= text_[std::size_t(index)].length;
            unite(index - 1);
        }
        break;
    }
}

std::optional<qsizetype> PlainEditorUndo::replay(bool undo)
{
    if (undo ? !canUndo() : !canRedo()) return std::nullopt;
    Replay replay;
    const auto size = qsizetype(items_.size());
    for (;;) {
        if (undo) --undoState_;
        apply(items_[std::size_t(undoState_)], replay, undo);
        if (!undo) ++undoState_;
        const bool inBlock = undoState_ > 0 && undoState_ < size && items_[std::size_t(undoState_)].blockPart
                             && items_[std::size_t(undoState_ - 1)].blockPart
                             && !items_[std::size_t(undoState_ - 1)].blockEnd;
        if (!inBlock) break;
    }
    if (undoState_ > 0 && items_[std::size_t(undoState_ - 1)].blockPart)
        items_[std::size_t(undoState_ - 1)].blockEnd = true;
    settle();
    if (replay.editPosition >= 0) return replay.editPosition + replay.editLength;
    if (replay.changeFrom >= 0) return std::min(replay.changeFrom + replay.changeLength, length_);
    return std::nullopt;
}


} // namespace velmora
