#pragma once
// The workbook model behind the exchange library: sheets of cells, fonts, cell formats (XF),
// number formats, palette, columns, rows and merged areas, kept as the file format keeps them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kxxls {

// Room for `extra` more elements with geometric growth, so that a later push_back cannot throw.
template <class V> void ReserveMore(V& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra)
        v.reserve(std::max(v.size() + extra, v.capacity() * 2));
}

// Memory of growing arrays: a small block from malloc, a large one mapped on its own and grown by
// moving its pages (mremap), never by copying them. GrowBlock() throws std::bad_alloc.
void* GrowBlock(void* block, std::size_t bytes, std::size_t used, std::size_t& newBytes);
void FreeBlock(void* block, std::size_t bytes);

// A growable array of trivially copyable T in one such block; new room is left unwritten.
template <class T> class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodBuffer() = default;
    PodBuffer(PodBuffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr))
        , size_(std::exchange(o.size_, 0))
        , capacity_(std::exchange(o.capacity_, 0)) {}
    PodBuffer& operator=(PodBuffer&& o) noexcept {
        if (this != &o) {
            FreeBlock(data_, capacity_ * sizeof(T));
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
        }
        return *this;
    }
    ~PodBuffer() { FreeBlock(data_, capacity_ * sizeof(T)); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::basic_string_view<T> view() const { return {data_, size_}; }
    // Room for n more elements at the end (may throw std::bad_alloc), then commit() what was written.
    T* room(std::size_t n) {
        if (capacity_ - size_ < n)
            grow(n);
        return data_ + size_;
    }
    void commit(std::size_t n) { size_ += n; }
    void push_back(const T& v) {
        *room(1) = v;
        ++size_;
    }
    void clear() { size_ = 0; }

private:
    void grow(std::size_t n) {
        std::size_t bytes = std::max({size_ + n, capacity_ * 2, std::size_t{256}}) * sizeof(T);
        data_ = static_cast<T*>(GrowBlock(data_, capacity_ * sizeof(T), size_ * sizeof(T), bytes));
        capacity_ = bytes / sizeof(T);
    }
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

constexpr int kMaxCol = 255;
constexpr int kMaxRow = 65535;
constexpr int kFirstCellXf = 16;
constexpr int kMaxCellXfs = 4000;
constexpr int kMaxFonts = 500;
constexpr std::uint16_t kDefaultXf = 15;
constexpr std::uint16_t kDefaultRowTwips = 255;
constexpr std::int32_t kDefaultColUnits = 2500;

// Texts in one arena, each referred to by its id.
//
// A file's shared strings are appended as they are: equal ones keep ids of their own, as in the
// file. A text set one by one (intern) is matched only against the recent ones, so an equal text
// set long before may get an id of its own; canonicalIds() gives, for saving, the id an exact
// look-up would have given: the first id holding the same text (a file's shared strings stand for
// themselves). Finding equal texts in bulk when the workbook is saved spares every cell a look-up
// in a table larger than the cache.
class StringTable {
public:
    std::uint32_t intern(std::u16string_view s);
    // A file's shared string, before any intern().
    std::uint32_t append(std::u16string_view s);
    // Either written in place: room for up to `units` units at the end of the arena, filled by the
    // caller, then internWritten() or appendWritten() with the units written.
    char16_t* appendRoom(std::size_t units);
    std::uint32_t internWritten(std::size_t units);
    std::uint32_t appendWritten(std::size_t units);
    // Room for `count` more texts of `units` UTF-16 units in all (a hint: a file's string count).
    void reserve(std::size_t count, std::size_t units);

    std::u16string_view get(std::uint32_t id) const {
        const std::uint64_t begin = id ? ends_[id - 1] : 0;
        return {arena_.data() + begin, static_cast<std::size_t>(ends_[id] - begin)};
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(ends_.size()); }
    // Hints for a reader that will soon want where a text lies, or the text (nothing changes).
    void prefetchPlace(std::uint32_t id) const {
        if (id < ends_.size())
            __builtin_prefetch(&ends_[id]);
    }
    void prefetchText(std::uint32_t id) const {
        if (id < ends_.size())
            __builtin_prefetch(arena_.data() + (id ? ends_[id - 1] : 0));
    }
    std::size_t units() const { return arena_.size(); } // UTF-16 units of all texts
    // By id, the first id holding the same text (see above).
    const std::vector<std::uint32_t>& canonicalIds() const;

private:
    // 32 bits of the text's hash.
    static std::uint32_t hashOf(std::u16string_view s);
    PodBuffer<char16_t> arena_;
    PodBuffer<std::uint64_t> ends_;   // by id, where its text ends in the arena
    PodBuffer<std::uint32_t> hashes_; // by id, from intern() (append() leaves them to canonicalIds)
    std::uint32_t fileTexts_ = 0;     // ids below this came from append()
    // Recent texts of intern(), direct-mapped by hash: hash << 32 | (id + 1), 0 = empty.
    std::vector<std::uint64_t> recent_;
    mutable std::vector<std::uint32_t> canon_; // for all ids, or empty when a text came since
};

enum class CellType : std::uint8_t { Blank, Number, Text, Bool, Error };

struct Cell {
    std::uint16_t col = 0;
    std::uint16_t xf = kDefaultXf;
    CellType type = CellType::Blank;
    std::uint8_t small = 0; // boolean or error code
    union {
        double num;
        std::uint32_t str;
    };
    Cell()
        : num(0) {}
};
static_assert(sizeof(Cell) == 16);

// A row's cells in column order, held in its sheet's CellBlocks (Sheet changes them).
class CellRow {
public:
    Cell* begin() { return data_; }
    Cell* end() { return data_ + size_; }
    const Cell* begin() const { return data_; }
    const Cell* end() const { return data_ + size_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    Cell& operator[](std::size_t i) { return data_[i]; }
    const Cell& operator[](std::size_t i) const { return data_[i]; }
    const Cell& front() const { return data_[0]; }
    const Cell& back() const { return data_[size_ - 1]; }

private:
    friend struct Sheet;
    Cell* data_ = nullptr;
    std::uint16_t size_ = 0;
    std::uint16_t capacity_ = 0; // a row holds at most 256 cells
};

// The storage of a sheet's cells: large blocks handed out a row's room at a time. A row that
// outgrows its room moves, and the room it leaves goes to the next row asking for as much.
class CellBlocks {
public:
    Cell* take(std::size_t n); // room for n cells, 1 <= n <= 256; may throw
    void give(Cell* room, std::size_t n);

private:
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    Cell* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t blockCells_ = 1024;
    std::array<Cell*, 257> free_{}; // rooms given back, by size, each holding the next one's address
};

struct Row {
    [[no_unique_address]] CellRow cells; // the fields below go in its padding
    std::uint16_t twips = kDefaultRowTwips;
    bool hasObject = false;
    bool custom = false;
};
static_assert(sizeof(Row) == 16);

struct Area {
    std::uint16_t c1, r1, c2, r2;
};

struct Sheet {
    std::u16string name;
    std::vector<Row> rows; // index = row number; grows on demand
    std::array<std::int32_t, 256> widths;
    std::uint16_t defaultRowTwips = kDefaultRowTwips;
    std::vector<Area> merges;
    int lastRow = -1;
    int lastCol = -1;

    Sheet() { widths.fill(-1); }
    const Cell* find(int col, int row) const {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return nullptr;
        const auto& cells = rows[row].cells;
        // A row filled from its first column holds column c at index c.
        if (static_cast<std::size_t>(col) < cells.size() && cells[col].col == col)
            return &cells[col];
        return search(cells, col);
    }
    // Where (col, row) is held when its row is filled from column 0 on, else null; no search.
    const Cell* peek(int col, int row) const {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return nullptr;
        const auto& cells = rows[row].cells;
        if (col < 0 || static_cast<std::size_t>(col) >= cells.size())
            return nullptr;
        return &cells[col];
    }
    // The cell at (col, row), created blank with the default format when absent.
    Cell& at(int col, int row) {
        // Most cells come in column order: appended to a row that has room.
        if (static_cast<std::size_t>(row) < rows.size()) {
            CellRow& cells = rows[row].cells;
            if (cells.size_ < cells.capacity_ && (cells.size_ == 0 || cells.back().col < col)) {
                Cell* c = new (cells.data_ + cells.size_++) Cell();
                c->col = static_cast<std::uint16_t>(col);
                lastRow = std::max(lastRow, row);
                lastCol = std::max(lastCol, col);
                return *c;
            }
        }
        return atSlow(col, row);
    }
    // Makes sure at() on this position cannot throw (capacity only; no visible change).
    void reserveFor(int col, int row) {
        if (static_cast<std::size_t>(row) < rows.size() && rows[row].cells.size_ < rows[row].cells.capacity_)
            return;
        reserveSlow(col, row);
    }
    // Room for at least n cells in the row (capacity only; no visible change).
    void reserveCells(int row, std::size_t n);

private:
    Cell& atSlow(int col, int row);
    void reserveSlow(int col, int row);
    static const Cell* search(const CellRow& cells, int col);
    CellBlocks blocks_;
};

struct Font {
    std::u16string name = u"宋体";
    std::uint16_t twips = 240;
    std::uint16_t weight = 400;
    std::uint16_t flags = 0; // 0x01 bold, 0x02 italic, 0x08 strike-out
    std::uint16_t color = 0x7FFF;
    std::uint16_t script = 0;
    std::uint8_t underline = 0;
    std::uint8_t family = 0;
    std::uint8_t charset = 134;
    bool operator==(const Font&) const = default;
    bool bold() const { return weight >= 700; }
    bool italic() const { return flags & 0x02; }
    bool strike() const { return flags & 0x08; }
};

// One XF record's fields in file order, packed for hashing.
struct Xf {
    std::uint32_t border1 = 0; // line styles and left/right colours
    std::uint32_t border2 = 0; // top/bottom/diagonal colours, pattern
    std::uint16_t font = 0;
    std::uint16_t fmt = 0;
    std::uint16_t prot = 0x0001; // locked, parent 0
    std::uint16_t colors = 64 | (65 << 7);
    std::uint8_t align = 0x20; // horizontal general, vertical bottom
    std::uint8_t rotation = 0;
    std::uint8_t indent = 0;
    std::uint8_t used = 0;
    bool operator==(const Xf&) const = default;

    int hAlign() const { return align & 7; }
    int vAlign() const { return (align >> 4) & 7; }
    int lineStyle(int side) const {
        return (border1 >> (side * 4)) & 0xF;
    } // 0 left, 1 right, 2 top, 3 bottom
    int pattern() const { return (border2 >> 26) & 0x3F; }
    int patternColor() const { return colors & 0x7F; }
};
static_assert(sizeof(Xf) == 20);

struct XfHash {
    std::size_t operator()(const Xf& x) const;
};
struct FontHash {
    std::size_t operator()(const Font& f) const;
};

using Palette = std::array<std::uint32_t, 65>; // 0x00BBGGRR
const Palette& DefaultPalette();

class Book {
public:
    Book(); // fonts 0-3, XFs 0-15, default palette, no sheets

    std::vector<std::unique_ptr<Sheet>> sheets;
    std::vector<Font> fonts; // index 4 is a placeholder the file format never names
    std::vector<Xf> xfs;
    std::map<std::uint16_t, std::u16string> formats; // held FORMAT records by id
    Palette palette;
    bool date1904 = false;
    StringTable strings;

    const Font& fontOf(const Xf& xf) const;
    const Font& font(std::size_t index) const;
    const Xf& xfOf(const Cell* cell) const; // the default cell format for an absent cell

    // Deduplicated look-ups; -1 when the limit is reached. Do not change the book.
    int findFont(const Font& f) const;
    int findXf(const Xf& x) const;
    // Appends (index returned); the caller has checked the limits.
    std::uint16_t addFont(const Font& f);
    std::uint16_t addXf(const Xf& x);
    void rebuildIndexes();

    Sheet* sheetOf(const void* handle) const {
        if (handle)
            for (const auto& s : sheets)
                if (s.get() == handle)
                    return s.get();
        return nullptr;
    }

private:
    std::unordered_map<Font, std::uint16_t, FontHash> fontIndex_;
    std::unordered_map<Xf, std::uint16_t, XfHash> xfIndex_;
};

} // namespace kxxls
