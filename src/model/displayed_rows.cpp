#include "model/displayed_rows.h"

#include "model/reading_collator.h"
#include "wire/ascii_case.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

// How many slices of a pass over `count` rows run at once. Making a collation key costs about
// a microsecond, which for the largest results is most of a sort: worth sharing between cores,
// though not for small results, where starting threads would cost more than it saves.
std::size_t sliceCount(std::size_t count)
{
    constexpr std::size_t worthSharing = 20000;
    if (count < worthSharing) return 1;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Runs the tasks at once, the first on this thread, and returns when all are done.
void together(const std::vector<std::function<void()>> &tasks)
{
    std::vector<std::thread> helpers;
    std::size_t next = 1;
    try {
        for (; next < tasks.size(); ++next) helpers.emplace_back(tasks[next]);
    } catch (const std::system_error &) {
        // No more threads to be had: what is left runs here.
        for (; next < tasks.size(); ++next) tasks[next]();
    }
    if (!tasks.empty()) tasks.front()();
    for (std::thread &helper : helpers) helper.join();
}

// Runs `work` over [0, count) in slices at once.
void inSlices(std::size_t count, const std::function<void(std::size_t, std::size_t)> &work)
{
    const std::size_t slices = sliceCount(count);
    std::vector<std::function<void()>> tasks;
    for (std::size_t s = 0; s < slices; ++s)
        tasks.emplace_back([&work, begin = s * count / slices, end = (s + 1) * count / slices] { work(begin, end); });
    together(tasks);
}

// std::stable_sort in slices at once, then neighbouring slices merged, the earlier first, so
// equal elements keep their order as in one stable sort.
template <typename Less>
void stableSortInSlices(std::vector<std::uint32_t> &rows, Less less)
{
    std::size_t slices = 1;
    while (slices * 2 <= sliceCount(rows.size())) slices *= 2;
    std::vector<std::size_t> bounds;
    for (std::size_t s = 0; s <= slices; ++s) bounds.push_back(s * rows.size() / slices);
    const auto at = [&](std::size_t bound) { return rows.begin() + std::ptrdiff_t(bounds[bound]); };
    std::vector<std::function<void()>> tasks;
    for (std::size_t s = 0; s < slices; ++s) tasks.emplace_back([&, s] { std::stable_sort(at(s), at(s + 1), less); });
    together(tasks);
    for (std::size_t width = 1; width < slices; width *= 2) {
        tasks.clear();
        for (std::size_t s = 0; s + width < slices; s += 2 * width)
            tasks.emplace_back([&, s, width] { std::inplace_merge(at(s), at(s + width), at(std::min(s + 2 * width, slices)), less); });
        together(tasks);
    }
}

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool asciiContainsCaseless(std::string_view haystack, std::string_view lowerNeedle)
{
    if (lowerNeedle.size() > haystack.size()) return false;
    const char first = lowerNeedle.front();
    const std::size_t last = haystack.size() - lowerNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (asciiLower(haystack[i]) != first) continue;
        std::size_t k = 1;
        while (k < lowerNeedle.size() && asciiLower(haystack[i + k]) == lowerNeedle[k]) ++k;
        if (k == lowerNeedle.size()) return true;
    }
    return false;
}

} // namespace

QString Utf16Scratch::decode(std::string_view utf8)
{
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    const qsizetype needed = decoder_.requiredSpace(bytes.size());
    if (qsizetype(buffer_.size()) < needed) buffer_.resize(std::size_t(needed));
    const QChar *end = decoder_.appendToBuffer(buffer_.data(), bytes);
    return QString::fromRawData(buffer_.data(), qsizetype(end - buffer_.data()));
}

CellMatcher::CellMatcher(const QString &text) : text_(text)
{
    const QByteArray utf8 = text.toUtf8();
    ascii_ = isAscii(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (ascii_)
        for (char c : utf8) asciiLower_.push_back(asciiLower(c));
}

bool CellMatcher::matches(std::string_view cell) const
{
    if (text_.isEmpty()) return true;
    // Only an ASCII filter in an ASCII cell can skip the conversion: outside ASCII, case folding
    // relates other letters to ASCII ones (the Kelvin sign folds to "k").
    if (ascii_ && isAscii(cell)) return asciiContainsCaseless(cell, asciiLower_);
    return scratch_.decode(cell).contains(text_, Qt::CaseInsensitive);
}

void DisplayedRows::setResult(const QueryResult &result)
{
    result_ = result;
    sortedColumn_ = -1;
    sortedRows_.reset();
    std::vector<bool>().swap(startsRun_);
    matchesValid_ = false;
    std::vector<bool>().swap(matches_);
    rows_.reset();
}

bool DisplayedRows::setFilter(const QString &filter)
{
    if (filter == filter_) return false;
    filter_ = filter;
    matchesValid_ = false;
    rows_.reset();
    return true;
}

bool DisplayedRows::setSort(int column, bool ascending)
{
    if (column == sortColumn_ && ascending == ascending_) return false;
    sortColumn_ = column;
    ascending_ = ascending;
    rows_.reset();
    return true;
}

int DisplayedRows::keyColumn(int sortColumn, std::size_t columnCount)
{
    if (columnCount == 0) return -1;
    return int(std::min<std::size_t>(std::size_t(std::max(sortColumn, 0)), columnCount - 1));
}

void DisplayedRows::sortAll(int column) const
{
    const std::size_t count = result_.rows.size();
    // A new list rather than the old one sorted again: the old one may be the displayed rows
    // someone still holds.
    auto sorted = std::make_shared<Indices>(count);
    std::iota(sorted->begin(), sorted->end(), std::uint32_t(0));
    startsRun_.assign(count, true);
    if (count > 1) {
        // One key per row, made once and compared as bytes, instead of collating two texts at
        // every comparison. The keys are large, so they live only for the sort.
        //
        // A long value gets no key: its key is made from the whole text and is larger still (a
        // value of megabytes takes longer than the window may wait). A comparison that involves
        // one collates its UTF-8 as it is, without converting it, and stops at the first
        // difference. The collator answers as its keys do, so every pair compares the same
        // whichever way, whatever the values' lengths.
        std::vector<std::string> keys(count);
        std::vector<char> isLong(count); // not vector<bool>: the slices fill it at once
        const QLocale locale = ReadingCollator::defaultLocale();
        const auto cellOf = [&](std::size_t row) -> std::string_view {
            return result_.rows[row][std::size_t(column)]; // empty past a short row's end
        };
        inSlices(count, [&](std::size_t begin, std::size_t end) {
            const ReadingCollator collator(locale);
            Utf16Scratch scratch;
            for (std::size_t i = begin; i < end; ++i) {
                const std::string_view cell = cellOf(i);
                isLong[i] = cell.size() > longValueBytes;
                if (!isLong[i]) keys[i] = collator.key(scratch.decode(cell));
            }
        });
        // Comparisons with a long value share one collator, taking turns. A short value is read
        // as its key was made, through Qt's decoder, so that bytes that are not UTF-8 stand for
        // the same text in every comparison.
        const ReadingCollator shared(locale);
        std::mutex collating;
        Utf16Scratch scratch;
        const auto order = [&](std::uint32_t a, std::uint32_t b) {
            const bool longA = isLong[a];
            const bool longB = isLong[b];
            if (!longA && !longB) return keys[a].compare(keys[b]);
            const std::lock_guard lock(collating);
            if (longA && longB) return shared.compare(cellOf(a), cellOf(b));
            if (longA) return shared.compare(cellOf(a), scratch.decode(cellOf(b)));
            return -shared.compare(cellOf(b), scratch.decode(cellOf(a)));
        };
        stableSortInSlices(*sorted, [&](std::uint32_t a, std::uint32_t b) { return order(a, b) < 0; });
        for (std::size_t i = 1; i < count; ++i) startsRun_[i] = order((*sorted)[i], (*sorted)[i - 1]) != 0;
        // Freeing a hundred thousand keys is worth sharing too.
        inSlices(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) std::string().swap(keys[i]);
        });
    }
    sortedRows_ = std::move(sorted);
    sortedColumn_ = column;
}

void DisplayedRows::matchAll() const
{
    std::vector<bool>().swap(matches_);
    if (!filter_.isEmpty()) {
        const CellMatcher matcher(filter_);
        matches_.resize(result_.rows.size());
        std::size_t i = 0;
        for (const ResultRow row : result_.rows) {
            bool any = false;
            for (const std::string_view cell : row)
                if (matcher.matches(cell)) {
                    any = true;
                    break;
                }
            matches_[i++] = any;
        }
    }
    matchesValid_ = true;
}

std::shared_ptr<const DisplayedRows::Indices> DisplayedRows::rows() const
{
    if (rows_) return rows_;
    if (!matchesValid_) matchAll();
    const bool filtered = !filter_.isEmpty();
    const std::size_t count = result_.rows.size();
    const int column = keyColumn(sortColumn_, result_.columns.size());
    if (column >= 0 && sortedColumn_ != column) sortAll(column);
    if (column >= 0 && !filtered && ascending_) {
        // Every row in ascending order is the sorted list itself.
        rows_ = sortedRows_;
        return rows_;
    }
    auto rows = std::make_shared<Indices>();
    rows->reserve(filtered ? std::size_t(std::count(matches_.begin(), matches_.end(), true)) : count);
    const auto take = [&](std::uint32_t row) {
        if (!filtered || matches_[row]) rows->push_back(row);
    };

    if (column < 0) {
        for (std::uint32_t row = 0; row < count; ++row) take(row);
    } else {
        const Indices &sorted = *sortedRows_;
        if (ascending_) {
            for (std::uint32_t row : sorted) take(row);
        } else {
            // Runs of equal keys in reverse order, each run keeping the result's order.
            std::size_t end = count;
            while (end > 0) {
                std::size_t start = end - 1;
                while (!startsRun_[start]) --start;
                for (std::size_t i = start; i < end; ++i) take(sorted[i]);
                end = start;
            }
        }
    }
    rows_ = std::move(rows);
    return rows_;
}

std::size_t DisplayedRows::memoryBytes() const
{
    const auto listBytes = [](const std::shared_ptr<Indices> &list) {
        return list ? list->capacity() * sizeof(std::uint32_t) + sizeof(Indices) : 0;
    };
    return listBytes(sortedRows_) + startsRun_.capacity() / 8 + matches_.capacity() / 8 +
           (rows_ == sortedRows_ ? 0 : listBytes(std::const_pointer_cast<Indices>(rows_)));
}

} // namespace velmora
