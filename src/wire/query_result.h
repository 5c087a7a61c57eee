#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One row of a ResultRows: a read-only view whose cells stay valid while any copy of the
// ResultRows it came from is alive and unchanged.
class ResultRow {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using reference = std::string_view;
        using pointer = void;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const ResultRow *row, std::size_t index) : row_(row), index_(index) {}
        std::string_view operator*() const { return (*row_)[index_]; }
        iterator &operator++() { ++index_; return *this; }
        iterator operator++(int) { iterator old = *this; ++index_; return old; }
        bool operator==(const iterator &other) const { return index_ == other.index_; }
    private:
        const ResultRow *row_ = nullptr;
        std::size_t index_ = 0;
    };

    explicit ResultRow(const char *block) : block_(block) {}

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Cell i; a cell past the end of a short row reads as the empty text.
    std::string_view operator[](std::size_t i) const;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }
    std::vector<std::string> toStrings() const;

    friend bool operator==(const ResultRow &row, const std::vector<std::string> &cells);

private:
    const char *block_;
};

// The rows of a result, every cell as UTF-8 text. Rows are packed into large blocks (one small
// header and the cells' bytes back to back) rather than one string per cell, so a held result
// costs little more than its text. Copies share the blocks; appending to a shared copy detaches it.
class ResultRows {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ResultRow;
        using reference = ResultRow;
        using pointer = void;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const ResultRows *rows, std::size_t index) : rows_(rows), index_(index) {}
        ResultRow operator*() const { return (*rows_)[index_]; }
        iterator &operator++() { ++index_; return *this; }
        iterator operator++(int) { iterator old = *this; ++index_; return old; }
        bool operator==(const iterator &other) const { return index_ == other.index_; }
    private:
        const ResultRows *rows_ = nullptr;
        std::size_t index_ = 0;
    };

    ResultRows() = default;
    ResultRows(std::initializer_list<std::initializer_list<std::string_view>> rows);
    ResultRows(const std::vector<std::vector<std::string>> &rows);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    ResultRow operator[](std::size_t i) const;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    void append(std::span<const std::string_view> cells);
    void push_back(std::initializer_list<std::string_view> cells);
    void push_back(const std::vector<std::string> &cells);
    void clear() { storage_.reset(); }
    // Trims spare capacity once a result is complete.
    void shrinkToFit();

    // Bytes of cell text held, and bytes of memory the rows take in all.
    std::size_t textBytes() const;
    std::size_t memoryBytes() const;

    std::vector<std::vector<std::string>> toVectors() const;
    friend bool operator==(const ResultRows &rows, const std::vector<std::vector<std::string>> &expected);

private:
    struct Storage;
    Storage &mutableStorage();
    std::shared_ptr<Storage> storage_;
};

// Where a cell of a result stands.
struct CellPosition {
    std::uint32_t row;
    std::uint32_t column;
    friend auto operator<=>(const CellPosition &, const CellPosition &) = default;
};

// The cells of a result whose bytes were not well-formed UTF-8, added by row and then column.
// Copies share the list, as copies of ResultRows share the rows; adding to a shared copy
// detaches it.
class RepairedCells {
public:
    RepairedCells() = default;
    RepairedCells(std::initializer_list<CellPosition> cells);

    void add(CellPosition cell);
    bool empty() const { return !cells_ || cells_->empty(); }
    const std::vector<CellPosition> &cells() const;
    // The first column of the row whose cell was repaired, if any.
    std::optional<std::size_t> firstColumn(std::size_t row) const;

private:
    std::shared_ptr<std::vector<CellPosition>> cells_;
};

// What one statement returned: column names, rows of text cells (SQL NULL arrives as the text
// "NULL") and a message that goes with it.
struct QueryResult {
    // The server's status flag that says it reads a backslash in quoted text as an ordinary
    // character: the session's SQL mode holds NO_BACKSLASH_ESCAPES.
    static constexpr std::uint16_t noBackslashEscapes = 0x0200;
    // The server's status flag that says a transaction is open on the session.
    static constexpr std::uint16_t inTransaction = 0x0001;
    // The server's status flag that says each statement of the session commits on its own.
    static constexpr std::uint16_t autocommit = 0x0002;

    std::vector<std::string> columns;
    ResultRows rows;
    std::string message;
    // The status flags the server reported at the statement's end (its OK packet, or the EOF
    // after the rows), as they stand once the statement has run; 0 when it reported none.
    std::uint16_t serverStatus = 0;
    // The cells whose bytes were not well-formed UTF-8. Their text holds U+FFFD where those
    // bytes were: fit to be shown, but not the value the server sent.
    RepairedCells repairedCells = {};
};

} // namespace velmora
