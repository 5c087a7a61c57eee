#pragma once

namespace velmora {

class EditorText;

// Word moves over the editor's text as Qt makes them within one block of a document (QTextLayout's
// word steps, QTextCursor's StartOfWord and EndOfWord), but over a whole line held in segments, so
// that a cut between two segments stops no move: a word is a run of characters that are neither
// white space nor one of Qt's word separators, or a run of separators. Positions are the
// document's; a position at a cut may be either side of it, and a result at a cut is the start of
// the segment after it, unless it is where the move began.
namespace line_words {

// How Qt's word steps see a UTF-16 unit.
enum class Kind { space, separator, word };
Kind kindOf(char16_t unit);

// Ctrl+Right: over the rest of the word or of the run of separators, then the white space after
// it; at the end of a line, to the start of the next.
int nextWord(const EditorText &text, int position, int documentEnd);
// Ctrl+Left: back over white space, then over a word or a run of separators; at the start of a
// line, to the end of the one before.
int previousWord(const EditorText &text, int position);
// The start and the end of the word a double click at `position` selects.
int startOfWord(const EditorText &text, int position);
int endOfWord(const EditorText &text, int position);
// Whether the characters on both sides of `position` are of one word, so that a cut there would
// split it.
bool insideWord(const EditorText &text, int position);

} // namespace line_words
} // namespace velmora
