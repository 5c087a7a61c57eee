#include "model/reading_collator.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velmora {
namespace {

// ICU takes lengths as int32_t; no value the protocol delivers reaches that (a row is refused
// past 1 GiB).
std::int32_t icuLength(std::size_t size)
{
    return std::int32_t(std::min<std::size_t>(size, INT32_MAX));
}

int sign(UCollationResult result)
{
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

UCollator *openCollator(const QLocale &locale)
{
    // QCollator opens ICU's collator by the locale's BCP 47 name with underscores.
    const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        // Without the language's data, the root collation still reads as people do.
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
        if (U_FAILURE(status)) return nullptr;
    }
    // The attributes QCollator sets for CaseInsensitive and numeric mode, in its order.
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return collator;
}

} // namespace

QLocale ReadingCollator::defaultLocale()
{
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

ReadingCollator::ReadingCollator(const QLocale &locale) : collator_(openCollator(locale)) {}

ReadingCollator::~ReadingCollator()
{
    if (collator_) ucol_close(collator_);
}

std::string ReadingCollator::key(QStringView text) const
{
    if (!collator_) {
        // No collation data at all: code point order, which compare() follows too.
        const QByteArray utf8 = text.toUtf8();
        return std::string(utf8.constData(), std::size_t(utf8.size()));
    }
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const std::int32_t length = icuLength(std::size_t(text.size()));
    // Most keys fit the first guess; ICU says how large one is when it does not.
    std::string key(std::size_t(16 + length + length / 4), '\0');
    std::int32_t size = ucol_getSortKey(collator_, units, length, reinterpret_cast<std::uint8_t *>(key.data()),
                                        std::int32_t(key.size()));
    if (size > std::int32_t(key.size())) {
        key.resize(std::size_t(size));
        size = ucol_getSortKey(collator_, units, length, reinterpret_cast<std::uint8_t *>(key.data()),
                               std::int32_t(key.size()));
    }
    // Without the terminating NUL (a key holds no other), std::string orders keys as strcmp does.
    key.resize(std::size_t(std::max(size - 1, 0)));
    return key;
}

int ReadingCollator::compare(std::string_view utf8A, std::string_view utf8B) const
{
    if (!collator_) return utf8A.compare(utf8B) < 0 ? -1 : utf8A == utf8B ? 0 : 1;
    UErrorCode status = U_ZERO_ERROR;
    return sign(ucol_strcollUTF8(collator_, utf8A.data(), icuLength(utf8A.size()), utf8B.data(),
                                 icuLength(utf8B.size()), &status));
}

int ReadingCollator::compare(std::string_view utf8, QStringView text) const
{
    if (!collator_) {
        const QByteArray other = text.toUtf8();
        return compare(utf8, std::string_view(other.constData(), std::size_t(other.size())));
    }
    UCharIterator bytes;
    uiter_setUTF8(&bytes, utf8.data(), icuLength(utf8.size()));
    UCharIterator units;
    uiter_setString(&units, reinterpret_cast<const UChar *>(text.utf16()), icuLength(std::size_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    return sign(ucol_strcollIter(collator_, &bytes, &units, &status));
}

} // namespace velmora
