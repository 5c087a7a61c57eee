#include "main_window/line_words.h"

#include "main_window/editor_text.h"

#include <QChar>

namespace velmora::line_words {
namespace {

// White space and the word separators as QTextLayout takes them (QTextEngine::atWordSeparator).
bool isSpace(int unit)
{
    return QChar::isSpace(char32_t(unit));
}

bool isSeparator(int unit)
{
    switch (unit) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
    case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

bool isWordUnit(int unit)
{
    return unit >= 0 && !isSpace(unit) && !isSeparator(unit);
}

bool isSeparatorUnit(int unit)
{
    return unit >= 0 && isSeparator(unit);
}

// A result at a cut is given as the start of the segment after it: where a wrapped line shows a
// place at the end of a row.
int atSegmentStart(const EditorText &text, int position)
{
    return text.isBeforeCut(position) ? text.acrossCut(position) : position;
}

// Over the rest of a word or of a run of separators, then over the white space after it.
int forwardOverWord(const EditorText &text, int position)
{
    if (isSeparatorUnit(text.unitAfter(position))) {
        do position = text.stepForward(position);
        while (isSeparatorUnit(text.unitAfter(position)));
    } else {
        while (isWordUnit(text.unitAfter(position))) position = text.stepForward(position);
    }
    while (text.unitAfter(position) >= 0 && isSpace(text.unitAfter(position))) position = text.stepForward(position);
    return position;
}

// Back over white space, then over a word or a run of separators.
int backOverWord(const EditorText &text, int position)
{
    while (text.unitBefore(position) >= 0 && isSpace(text.unitBefore(position)))
        position = text.stepBackward(position);
    if (isSeparatorUnit(text.unitBefore(position))) {
        do position = text.stepBackward(position);
        while (isSeparatorUnit(text.unitBefore(position)));
    } else {
        while (isWordUnit(text.unitBefore(position))) position = text.stepBackward(position);
    }
    return position;
}

} // namespace

Kind kindOf(char16_t unit)
{
    return isSpace(unit) ? Kind::space : isSeparator(unit) ? Kind::separator : Kind::word;
}

int nextWord(const EditorText &text, int position, int documentEnd)
{
    if (position >= documentEnd) return position;
    if (text.unitAfter(position) < 0) return position + 1;
    return atSegmentStart(text, forwardOverWord(text, position));
}

int previousWord(const EditorText &text, int position)
{
    if (position <= 0) return position;
    if (text.unitBefore(position) < 0) return position - 1;
    return atSegmentStart(text, backOverWord(text, position));
}

int startOfWord(const EditorText &text, int position)
{
    const int before = text.unitBefore(position);
    const int after = text.unitAfter(position);
    if (before < 0) return position;
    if (after < 0 && (isSpace(before) || isSeparator(before))) return position;
    // From one unit on, back over the word: a place just before a word's first character starts it.
    const int from = after < 0 ? position : text.stepForward(position);
    return atSegmentStart(text, backOverWord(text, from));
}

int endOfWord(const EditorText &text, int position)
{
    if (text.unitAfter(position) < 0) return position;
    int end = position;
    if (isSeparatorUnit(text.unitAfter(end))) {
        while (isSeparatorUnit(text.unitAfter(end))) end = text.stepForward(end);
    } else {
        while (isWordUnit(text.unitAfter(end))) end = text.stepForward(end);
    }
    return end == position ? end : atSegmentStart(text, end);
}

bool insideWord(const EditorText &text, int position)
{
    const int before = text.unitBefore(position);
    const int after = text.unitAfter(position);
    return (isWordUnit(before) && isWordUnit(after)) || (isSeparatorUnit(before) && isSeparatorUnit(after));
}

} // namespace velmora::line_words
