#pragma once

#include <QLocale>
#include <QStringView>

#include <string>
#include <string_view>

struct UCollator;

namespace velmora {

// Texts in the order people read them, as the result grid sorts them: letters without regard to
// case ("A1" beside "a1"), digits by the number they make ("a2" before "a10"), in the
// collation of the user's language. This is ICU's collator set up exactly as QCollator sets up its
// own for a case-insensitive numeric order (the locale's name, normalization on, secondary
// strength, numbers, punctuation not ignored), so keys made here order as QCollator's do. ICU is
// used directly for what QCollator cannot do: compare UTF-8 as it is, without converting a value
// of megabytes first, and with the same answer its keys give. (QCollator::compare puts an empty
// text before any other, while the keys make a text of characters that collation ignores, such
// as NULs and control characters, equal to it.)
//
// Used by one thread at a time, as a QCollator is.
class ReadingCollator {
public:
    // The C locale collates by code point, without case folding or numbers: a session started
    // without a language setting orders as American English does instead.
    static QLocale defaultLocale();

    explicit ReadingCollator(const QLocale &locale = defaultLocale());
    ~ReadingCollator();
    ReadingCollator(const ReadingCollator &) = delete;
    ReadingCollator &operator=(const ReadingCollator &) = delete;

    // A key whose bytes, compared as unsigned characters (std::string's own comparison), order
    // texts as compare() does.
    std::string key(QStringView text) const;

    // Negative, zero or positive as `a` sorts before, with or after `b`. Bytes that are not
    // UTF-8 are read as ICU reads them, each cut-off or invalid sequence as one U+FFFD.
    int compare(std::string_view utf8A, std::string_view utf8B) const;
    int compare(std::string_view utf8, QStringView text) const;

private:
    UCollator *collator_ = nullptr;
};

} // namespace velmora
