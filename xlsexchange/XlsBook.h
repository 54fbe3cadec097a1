#pragma once
// The workbook model behind the exchange library: sheets of cells, fonts, cell formats (XF),
// number formats, palette, columns, rows and merged areas, kept as the file format keeps them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kxxls {

// Room for `extra` more elements with geometric growth, so that a later push_back cannot throw.
template <class V> void ReserveMore(V& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra)
        v.reserve(std::max(v.size() + extra, v.capacity() * 2));
}

constexpr int kMaxCol = 255;
constexpr int kMaxRow = 65535;
constexpr int kFirstCellXf = 16;
constexpr int kMaxCellXfs = 4000;
constexpr int kMaxFonts = 500;
constexpr std::uint16_t kDefaultXf = 15;
constexpr std::uint16_t kDefaultRowTwips = 255;
constexpr std::int32_t kDefaultColUnits = 2500;

// Distinct texts in one arena, each referred to by its index; equal texts share an index.
class StringTable {
public:
    std::uint32_t intern(std::u16string_view s);
    // Adds a text known to be new (a file's shared strings) without looking it up; the look-up
    // index takes it in on the next intern().
    std::uint32_t append(std::u16string_view s);
    // Room for `count` more texts of `units` UTF-16 units in all (a hint: a file's string count).
    void reserve(std::size_t count, std::size_t units) {
        ReserveMore(spans_, count);
        ReserveMore(arena_, units);
    }
    std::u16string_view get(std::uint32_t id) const {
        const Span& sp = spans_[id];
        return {arena_.data() + sp.offset, sp.length};
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(spans_.size()); }
    std::size_t units() const { return arena_.size(); } // UTF-16 units of all texts
    // Code page 936 form of a text, converted once and kept.
    struct Span {
        std::uint64_t offset;
        std::uint32_t length;
    };

private:
    void grow();
    void indexPending();
    // 32 bits of the text's hash: its slot, and a tag that spares most look-ups a comparison.
    static std::uint32_t hashOf(std::u16string_view s);
    std::u16string arena_;
    std::vector<Span> spans_;
    // Open addressing: hash << 32 | (id + 1), 0 = empty. Growing needs no text again.
    std::vector<std::uint64_t> slots_;
    std::uint32_t indexed_ = 0; // ids below this are in slots_ (or equal to one that is)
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

struct Row {
    std::vector<Cell> cells; // in column order
    std::uint16_t twips = kDefaultRowTwips;
    bool hasObject = false;
    bool custom = false;
};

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
    Cell& at(int col, int row);
    // Makes sure at() on this position cannot throw (capacity only; no visible change).
    void reserveFor(int col, int row);

private:
    static const Cell* search(const std::vector<Cell>& cells, int col);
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
