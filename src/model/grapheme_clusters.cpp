#include "model/grapheme_clusters.h"

#include "wire/utf8.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>

namespace velmora {

template <typename Char>
struct GraphemeClusters<Char>::Breaks {
    UBreakIterator *iterator = nullptr;
    UText text = UTEXT_INITIALIZER;

    ~Breaks()
    {
        if (iterator)
            ubrk_close(iterator);
        utext_close(&text);
    }
};

template <typename Char>
GraphemeClusters<Char>::GraphemeClusters(const Char *text, std::size_t size, std::size_t window)
    : s_(text), n_(size), window_(std::max<std::size_t>(window, 1))
{
}

template <typename Char>
GraphemeClusters<Char>::~GraphemeClusters() = default;

template <typename Char>
typename GraphemeClusters<Char>::CodePoint GraphemeClusters<Char>::codePointBeyondAscii(std::size_t i) const
{
    if constexpr (std::is_same_v<Char, char16_t>) {
        const char16_t c = s_[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n_ && s_[i + 1] >= 0xDC00 && s_[i + 1] < 0xE000)
            return {0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s_[i + 1]) - 0xDC00), 2};
        return {c, 1};
    } else {
        const Utf8CodePoint cp = decodeUtf8CodePoint(
            ByteView(reinterpret_cast<const std::uint8_t *>(s_ + i), n_ - i));
        return {cp.value, cp.length};
    }
}

template <typename Char>
std::size_t GraphemeClusters<Char>::endBeyondShortcut(std::size_t i)
{
    if constexpr (std::is_same_v<Char, char>) {
        // The inline shortcut looks at ASCII only; here any code point of a plain range counts.
        const CodePoint first = codePoint(i);
        const std::size_t next = i + first.length;
        if (isPlainUnit(first.value) && (next == n_ || isPlainUnit(codePoint(next).value)))
            return next;
    }
    return following(i);
}

// The break rules look back only within a character, never across a boundary, so the breaks of a
// window that starts at a boundary are the whole text's; a break found at the window's end might
// not be one, and the window moves up to the query.
template <typename Char>
std::size_t GraphemeClusters<Char>::following(std::size_t i)
{
    for (;;) {
        if (!breaks_ || i < windowStart_ || i >= windowEnd_)
            openWindow(i);
        if (!breaks_->iterator)
            return i + codePoint(i).length;
        const int32_t next = ubrk_following(breaks_->iterator, int32_t(i - windowStart_));
        const std::size_t end = next == UBRK_DONE ? windowEnd_ : windowStart_ + std::size_t(next);
        if (end < windowEnd_ || windowEnd_ == n_ || i == windowStart_)
            return end;
        windowEnd_ = windowStart_;  // reopen at `i`
    }
}

template <typename Char>
void GraphemeClusters<Char>::openWindow(std::size_t start)
{
    if (!breaks_)
        breaks_ = std::make_unique<Breaks>();
    windowStart_ = start;
    windowEnd_ = start + std::min(n_ - start, window_);
    // A window that ended inside a code point would show ICU a broken one there and make it
    // break before a mark that belongs to the character before.
    std::size_t end = windowEnd_;
    auto inside = [&](std::size_t k) {
        if constexpr (std::is_same_v<Char, char16_t>)
            return s_[k] >= 0xDC00 && s_[k] < 0xE000 && s_[k - 1] >= 0xD800 && s_[k - 1] < 0xDC00;
        else
            return (unit(k) & 0xC0) == 0x80;
    };
    while (end < n_ && end > start && inside(end))
        --end;
    windowEnd_ = end > start ? end : start + codePoint(start).length;

    UErrorCode status = U_ZERO_ERROR;
    const auto length = int64_t(windowEnd_ - start);
    if constexpr (std::is_same_v<Char, char16_t>)
        utext_openUChars(&breaks_->text, reinterpret_cast<const UChar *>(s_ + start), length, &status);
    else
        utext_openUTF8(&breaks_->text, s_ + start, length, &status);
    if (U_SUCCESS(status) && !breaks_->iterator)
        breaks_->iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status))
        ubrk_setUText(breaks_->iterator, &breaks_->text, &status);
    // Without ICU's break data (never on a working install) each code point stands alone: the
    // text still comes out whole, only marks are no longer glued to their bases.
    if (U_FAILURE(status) && breaks_->iterator) {
        ubrk_close(breaks_->iterator);
        breaks_->iterator = nullptr;
    }
}

template class GraphemeClusters<char>;
template class GraphemeClusters<char16_t>;

}  // namespace velmora
