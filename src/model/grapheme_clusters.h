#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace velmora {

// The user-perceived characters (extended grapheme clusters) of a UTF-8 (`char`) or UTF-16
// (`char16_t`) text, found without segmenting all of it.
//
// A character below U+0300 (or in another range that never joins a neighbour) followed by the
// end or by another such character is a character of its own; that covers nearly every character
// of real SQL, comments and names in the common scripts included. ICU's character break iterator
// (root rules, no locale tailoring) decides everywhere else. Ill-formed UTF-8 reads as one U+FFFD
// per maximal ill-formed subsequence; a lone surrogate in UTF-16 is a code point of its own.
//
// QTextBoundaryFinder is not used: Qt tailors grapheme breaks by script run, so in "$/\u0903" the
// slash and the sign are two characters and in "a/\u0903" one; a character's class would then
// depend on text far before it, and no local shortcut could agree with it.
template <typename Char>
class GraphemeClusters {
    static_assert(std::is_same_v<Char, char> || std::is_same_v<Char, char16_t>, "UTF-8 or UTF-16 text");

public:
    struct CodePoint {
        char32_t value;
        std::size_t length;  // code units
    };

    // ICU counts in 32 bits, so it is shown at most `window` code units at a time; tests make the
    // window small to reach its seams with short texts.
    static constexpr std::size_t defaultWindow = std::size_t(1) << 30;

    GraphemeClusters(const Char *text, std::size_t size, std::size_t window = defaultWindow);
    ~GraphemeClusters();
    GraphemeClusters(const GraphemeClusters &) = delete;
    GraphemeClusters &operator=(const GraphemeClusters &) = delete;

    // The end of the character that starts at `i`, which must be a character boundary below the
    // size of the text.
    std::size_t end(std::size_t i)
    {
        const std::uint32_t c = unit(i);
        if (c == '\r')
            return i + 1 < n_ && s_[i + 1] == '\n' ? i + 2 : i + 1;
        if constexpr (std::is_same_v<Char, char16_t>) {
            if (isPlainUnit(c) && (i + 1 == n_ || isPlainUnit(unit(i + 1))))
                return i + 1;
        } else {
            if (c < 0x80 && (i + 1 == n_ || joinsNothingBefore(i + 1)))
                return i + 1;
        }
        return endBeyondShortcut(i);
    }

    // Whether the code unit at `k` (a code point start) begins a character below U+0300: such a
    // character joins nothing before it, so an ASCII character other than CR before it is whole.
    bool joinsNothingBefore(std::size_t k) const { return joinsNothingBeforeUnit(s_[k]); }

    static constexpr bool joinsNothingBeforeUnit(Char unit)
    {
        if constexpr (std::is_same_v<Char, char16_t>)
            return unit < 0x300;
        else
            return static_cast<unsigned char>(unit) < 0x80
                || (static_cast<unsigned char>(unit) >= 0xC2 && static_cast<unsigned char>(unit) < 0xCC);
    }

    // Whether the character at `at` is exactly the single code unit `c`.
    bool isChar(std::size_t at, Char c) { return at < n_ && s_[at] == c && end(at) == at + 1; }

    // The code point at `i`, a code point boundary below the size of the text.
    CodePoint codePoint(std::size_t i) const
    {
        const std::uint32_t c = unit(i);
        if (c < 0x80)
            return {c, 1};
        return codePointBeyondAscii(i);
    }

    char32_t firstCodePoint(std::size_t i) const { return codePoint(i).value; }

    std::uint32_t unit(std::size_t i) const
    {
        if constexpr (std::is_same_v<Char, char16_t>)
            return s_[i];
        else
            return static_cast<unsigned char>(s_[i]);
    }

private:
    // Code points between any two of which the break rules always break, except in CR LF:
    // everything below U+0300, Greek, Cyrillic without its combining marks, kana without the
    // voicing marks, CJK ideographs and Hangul syllables. Each is of break class Other, Control,
    // CR, LF, LV or LVT, takes part in no emoji or conjunct sequence, and none joins a following
    // one (a syllable joins only jamo). None is a surrogate.
    static constexpr bool isPlainUnit(char32_t c)
    {
        return c < 0x300 || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530) || (c >= 0x3041 && c < 0x3097)
            || (c >= 0x30A1 && c < 0x30FB) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4);
    }

    std::size_t endBeyondShortcut(std::size_t i);
    CodePoint codePointBeyondAscii(std::size_t i) const;
    std::size_t following(std::size_t i);
    void openWindow(std::size_t start);

    struct Breaks;

    const Char *s_;
    std::size_t n_;
    std::size_t window_;
    std::size_t windowStart_ = 0;
    std::size_t windowEnd_ = 0;
    std::unique_ptr<Breaks> breaks_;  // opened on the first character the shortcut cannot settle
};

extern template class GraphemeClusters<char>;
extern template class GraphemeClusters<char16_t>;

}  // namespace velmora
