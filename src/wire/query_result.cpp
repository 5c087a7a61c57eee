/*
 * Packs the rows of a query result into chunks of raw memory, reads them back as views, and keeps
 * the list of repaired cell positions. Each appended row becomes one contiguous block:
 * Storage::append writes it into memory that Storage::allocate carves from growing chunks, and the
 * block's start goes into Storage::rows. ResultRow then reads cells straight out of that block
 * without copying them. ResultRows reaches Storage through a shared_ptr, so copies share blocks
 * until mutableStorage builds a private copy before an append. RepairedCells shares its position
 * vector the same way and copies it before adding.
 */
#include "wire/query_result.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora {

// A row block: a 32-bit header (bit 31 set when cell ends are 32-bit, else 16-bit; the rest the
// cell count), the end offset of each cell relative to the text, then the cells' text back to back.
namespace {

// Masking this bit off leaves the cell count in the low 31 bits of the header.
constexpr std::uint32_t kWide = 0x80000000u;
// Regular chunks start at 4 KiB and double with each new chunk until they reach the 1 MiB cap
// below.
constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kMaxChunk = 1u << 20;

// memcpy instead of a pointer cast keeps the read free of alignment and aliasing demands; blocks
// are written the same way.
std::uint32_t readHeader(const char *block)
{
    std::uint32_t header;
    std::memcpy(&header, block, 4);
    return header;
}

// Ends are cumulative offsets into the cell text, so cell i spans from cell i-1's end to its own
// end; the entry sits at 4 + 4*i or 4 + 2*i.
std::size_t cellEnd(const char *block, std::uint32_t header, std::size_t i)
{
    if (header & kWide) {
        std::uint32_t end;
        std::memcpy(&end, block + 4 + 4 * i, 4);
        return end;
    }
    std::uint16_t end;
    std::memcpy(&end, block + 4 + 2 * i, 2);
    return end;
}

// The text follows the end table; for 3 narrow cells it starts 4 + 3*2 = 10 bytes into the block.
const char *cellText(const char *block, std::uint32_t header)
{
    const std::size_t count = header & ~kWide;
    return block + 4 + count * ((header & kWide) ? 4 : 2);
}

} // namespace

std::size_t ResultRow::size() const
{
    return readHeader(block_) & ~kWide;
}

std::string_view ResultRow::operator[](std::size_t i) const
{
    const std::uint32_t header = readHeader(block_);
    // An index at or past the count yields an empty view, which looks the same as a cell that is
    // really empty.
    if (i >= (header & ~kWide)) return {};
    // With cells "ab", "", "xyz" the ends are 2, 2, 5: cell 2 spans 2..5, and cell 1 spans 2..2,
    // the empty text.
    const std::size_t begin = i == 0 ? 0 : cellEnd(block_, header, i - 1);
    const std::size_t end = cellEnd(block_, header, i);
    return {cellText(block_, header) + begin, end - begin};
}

std::vector<std::string> ResultRow::toStrings() const
{
    std::vector<std::string> out;
    out.reserve(size());
    // Each view is copied into an owned string, so the vector outlives the ResultRows.
    for (std::string_view cell : *this) out.emplace_back(cell);
    return out;
}

bool operator==(const ResultRow &row, const std::vector<std::string> &cells)
{
    // Comparing sizes first keeps a shorter row from matching through operator[]'s empty result
    // past its end.
    if (row.size() != cells.size()) return false;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (row[i] != cells[i]) return false;
    return true;
}

// cursor and left describe the free tail of the newest regular chunk. allocated counts every byte
// taken from the heap, text counts cell bytes only, and rows holds each block's start in append
// order.
struct ResultRows::Storage {
    std::vector<std::unique_ptr<char[]>> chunks;
    char *cursor = nullptr;
    std::size_t left = 0;
    std::size_t nextChunk = kFirstChunk;
    std::size_t allocated = 0;
    std::size_t text = 0;
    std::vector<const char *> rows;

    char *allocate(std::size_t bytes)
    {
        // A 13-byte request becomes 16, so the next block's header also starts on a 4-byte
        // boundary.
        bytes = (bytes + 3) & ~std::size_t(3); // keeps every block 4-byte aligned
        // A tail too small for this block is abandoned, not used later, and its bytes stay counted
        // in allocated.
        if (bytes > left) {
            if (bytes > nextChunk) {
                // An oversized row gets a block of its own; the current chunk keeps serving.
                chunks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
                allocated += bytes;
                return chunks.back().get();
            }
            chunks.push_back(std::make_unique_for_overwrite<char[]>(nextChunk));
            allocated += nextChunk;
            cursor = chunks.back().get();
            left = nextChunk;
            nextChunk = std::min(nextChunk * 2, kMaxChunk);
        }
        char *out = cursor;
        cursor += bytes;
        left -= bytes;
        return out;
    }

    void append(std::span<const std::string_view> cells)
    {
        std::size_t total = 0;
        for (std::string_view cell : cells) total += cell.size();
        // Every end is at most the total, so 16-bit ends suffice up to 65535 bytes of text; one
        // byte more makes the whole row use 32-bit ends.
        const bool wide = total > std::numeric_limits<std::uint16_t>::max();
        const std::size_t width = wide ? 4 : 2;
        const std::size_t headerBytes = 4 + cells.size() * width;
        // For "ab", "", "xyz" the total is 5 and the header 4 + 3*2 = 10, so 15 bytes are
        // requested and 16 allocated.
        char *block = allocate(headerBytes + total);
        const std::uint32_t header = static_cast<std::uint32_t>(cells.size()) | (wide ? kWide : 0);
        std::memcpy(block, &header, 4);
        char *ends = block + 4;
        char *textOut = block + headerBytes;
        std::size_t end = 0;
        for (std::string_view cell : cells) {
            // Empty cells skip the copy, so memcpy is never handed a possibly null data pointer.
            if (!cell.empty()) std::memcpy(textOut + end, cell.data(), cell.size());
            end += cell.size();
            if (wide) {
                const auto e = static_cast<std::uint32_t>(end);
                std::memcpy(ends, &e, 4);
            } else {
                const auto e = static_cast<std::uint16_t>(end);
                std::memcpy(ends, &e, 2);
            }
            ends += width;
        }
        // Chunks are neither moved nor freed while the Storage lives, which keeps this pointer and
        // every ResultRow view into it valid.
        rows.push_back(block);
        text += total;
    }
};

ResultRows::ResultRows(std::initializer_list<std::initializer_list<std::string_view>> rows)
{
    for (const auto &row : rows) push_back(row);
}

ResultRows::ResultRows(const std::vector<std::vector<std::string>> &rows)
{
    for (const auto &row : rows) push_back(row);
}

// A fresh Storage is made on first use. When another ResultRows shares it, every row is
// re-appended into a new Storage, so the other holders' blocks and views stay untouched.
ResultRows::Storage &ResultRows::mutableStorage()
{
    if (!storage_) {
        storage_ = std::make_shared<Storage>();
    } else if (storage_.use_count() > 1) {
        auto copy = std::make_shared<Storage>();
        std::vector<std::string_view> cells;
        for (const char *block : storage_->rows) {
            const ResultRow row(block);
            // The view vector is reused from row to row; only views are copied here, and append
            // copies the bytes.
            cells.assign(row.begin(), row.end());
            copy->append(cells);
        }
        storage_ = std::move(copy);
    }
    return *storage_;
}

std::size_t ResultRows::size() const
{
    return storage_ ? storage_->rows.size() : 0;
}

ResultRow ResultRows::operator[](std::size_t i) const
{
    return ResultRow(storage_->rows[i]);
}

void ResultRows::append(std::span<const std::string_view> cells)
{
    mutableStorage().append(cells);
}

void ResultRows::push_back(std::initializer_list<std::string_view> cells)
{
    append(std::span<const std::string_view>(cells.begin(), cells.size()));
}

void ResultRows::push_back(const std::vector<std::string> &cells)
{
    // These views point into the caller's strings only while append runs, and append copies the
    // bytes.
    std::vector<std::string_view> views(cells.begin(), cells.end());
    append(views);
}

void ResultRows::shrinkToFit()
{
    // Only the pointer list is trimmed; the abandoned tails of chunks stay allocated.
    if (storage_) storage_->rows.shrink_to_fit();
}

std::size_t ResultRows::textBytes() const
{
    return storage_ ? storage_->text : 0;
}

std::size_t ResultRows::memoryBytes() const
{
    if (!storage_) return 0;
    // The sum covers the Storage object, every chunk byte from the heap, and the capacity of both
    // vectors.
    return sizeof(Storage) + storage_->allocated + storage_->rows.capacity() * sizeof(const char *) +
           storage_->chunks.capacity() * sizeof(std::unique_ptr<char[]>);
}

std::vector<std::vector<std::string>> ResultRows::toVectors() const
{
    std::vector<std::vector<std::string>> out;
    out.reserve(size());
    for (ResultRow row : *this) out.push_back(row.toStrings());
    return out;
}

bool operator==(const ResultRows &rows, const std::vector<std::vector<std::string>> &expected)
{
    if (rows.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!(rows[i] == expected[i])) return false;
    return true;
}

RepairedCells::RepairedCells(std::initializer_list<CellPosition> cells)
{
    for (const CellPosition cell : cells) add(cell);
}

void RepairedCells::add(CellPosition cell)
{
    // Copying when shared leaves other holders' lists unchanged. add does not sort, so firstColumn
    // relies on cells being added in row order.
    if (!cells_)
        cells_ = std::make_shared<std::vector<CellPosition>>();
    else if (cells_.use_count() > 1)
        cells_ = std::make_shared<std::vector<CellPosition>>(*cells_);
    cells_->push_back(cell);
}

const std::vector<CellPosition> &RepairedCells::cells() const
{
    // A static empty vector lets cells() return a reference even before anything was added.
    static const std::vector<CellPosition> none;
    return cells_ ? *cells_ : none;
}

std::optional<std::size_t> RepairedCells::firstColumn(std::size_t row) const
{
    if (!cells_) return std::nullopt;
    // The binary search is on row alone and finds the first entry for that row, which is its
    // lowest column when a row's cells were added left to right.
    const auto found = std::lower_bound(cells_->begin(), cells_->end(), row,
                                        [](const CellPosition &cell, std::size_t r) { return cell.row < r; });
    if (found == cells_->end() || found->row != row) return std::nullopt;
    return found->column;
}

} // namespace velmora
