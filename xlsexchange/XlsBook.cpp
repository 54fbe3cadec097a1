#include "XlsBook.h"

#include <algorithm>
#include <cstring>

namespace kxxls {

namespace {

std::uint64_t fnv(const void* data, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// ---- StringTable

std::uint32_t StringTable::hashOf(std::u16string_view s) {
    // Eight bytes a step: the table hashes every shared string of a large file.
    const char* p = reinterpret_cast<const char*>(s.data());
    std::size_t n = s.size() * sizeof(char16_t);
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>((h ^ (h >> 29)) >> 16);
}

void StringTable::grow() {
    std::vector<std::uint64_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t entry : slots_) {
        if (entry == 0)
            continue;
        std::size_t i = (entry >> 32) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = entry;
    }
    slots_.swap(slots);
}

void StringTable::indexPending() {
    while (indexed_ < spans_.size()) {
        if ((std::size_t{indexed_} + 1) * 2 > slots_.size())
            grow();
        const std::size_t mask = slots_.size() - 1;
        const std::u16string_view s = get(indexed_);
        const std::uint64_t tag = std::uint64_t{hashOf(s)} << 32;
        std::size_t i = (tag >> 32) & mask;
        while (slots_[i] != 0 &&
               ((slots_[i] & ~0xFFFFFFFFull) != tag || get((slots_[i] & 0xFFFFFFFF) - 1) != s))
            i = (i + 1) & mask;
        if (slots_[i] == 0) // a repeated text keeps the first id in the index
            slots_[i] = tag | (indexed_ + 1);
        ++indexed_;
    }
}

std::uint32_t StringTable::append(std::u16string_view s) {
    ReserveMore(spans_, 1);
    const std::uint64_t offset = arena_.size();
    arena_.append(s);
    const auto id = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back({offset, static_cast<std::uint32_t>(s.size())});
    return id;
}

std::uint32_t StringTable::intern(std::u16string_view s) {
    indexPending();
    if ((spans_.size() + 1) * 2 > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = std::uint64_t{hashOf(s)} << 32;
    std::size_t i = (tag >> 32) & mask;
    while (slots_[i] != 0) {
        if ((slots_[i] & ~0xFFFFFFFFull) == tag) {
            const auto id = static_cast<std::uint32_t>(slots_[i] & 0xFFFFFFFF) - 1;
            if (get(id) == s)
                return id;
        }
        i = (i + 1) & mask;
    }
    ReserveMore(spans_, 1);
    const std::uint64_t offset = arena_.size();
    arena_.append(s);
    const auto id = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back({offset, static_cast<std::uint32_t>(s.size())});
    slots_[i] = tag | (id + 1);
    ++indexed_;
    return id;
}

// ---- Sheet

const Cell* Sheet::search(const std::vector<Cell>& cells, int col) {
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

void Sheet::reserveFor(int col, int row) {
    if (static_cast<std::size_t>(row) >= rows.size())
        rows.resize(row + 1); // empty rows answer as absent ones
    auto& cells = rows[row].cells;
    if (find(col, row))
        return;
    // A new row is usually as long as the one above it (a table filled row by row).
    if (cells.size() == cells.capacity())
        cells.reserve(cells.empty() && row > 0 ? std::max<std::size_t>(4, rows[row - 1].cells.size())
                                               : std::max<std::size_t>(4, cells.size() * 2));
}

Cell& Sheet::at(int col, int row) {
    if (static_cast<std::size_t>(row) >= rows.size())
        rows.resize(row + 1);
    auto& cells = rows[row].cells;
    Cell* result;
    if (cells.empty() || cells.back().col < col) {
        cells.emplace_back();
        result = &cells.back();
    } else {
        auto it =
            std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
        if (it != cells.end() && it->col == col)
            return *it;
        result = &*cells.emplace(it);
    }
    result->col = static_cast<std::uint16_t>(col);
    lastRow = std::max(lastRow, row);
    lastCol = std::max(lastCol, col);
    return *result;
}

// ---- hashes

std::size_t XfHash::operator()(const Xf& x) const {
    return fnv(&x, sizeof x);
}

std::size_t FontHash::operator()(const Font& f) const {
    std::uint64_t h = fnv(f.name.data(), f.name.size() * 2);
    const std::uint16_t v[] = {f.twips,  f.weight,    f.flags,  f.color,
                               f.script, f.underline, f.family, f.charset};
    return fnv(v, sizeof v, h);
}

// ---- palette

const Palette& DefaultPalette() {
    static const Palette p = [] {
        // BIFF8 default colours of indexes 8-63 as RRGGBB.
        static const std::uint32_t rgb[56] = {
            0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
            0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
            0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
            0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
            0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
            0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
            0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
        auto bgr = [](std::uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16); };
        Palette out{};
        // The eight fixed colours: black, white, red, green, blue, yellow, magenta, cyan.
        for (int i = 0; i < 8; ++i)
            out[i] = bgr(rgb[i]);
        for (int i = 0; i < 56; ++i)
            out[8 + i] = bgr(rgb[i]);
        out[64] = 0xFFFFFF;
        return out;
    }();
    return p;
}

// ---- Book

Book::Book()
    : palette(DefaultPalette()) {
    fonts.assign(5, Font{});
    for (int i = 0; i < 16; ++i) {
        Xf x;
        if (i < 15) {
            x.prot = 0xFFF5; // locked, style XF, no parent
            x.used = i == 0 ? 0x00 : 0xF4;
            x.font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
        }
        xfs.push_back(x);
    }
    rebuildIndexes();
}

void Book::rebuildIndexes() {
    fontIndex_.clear();
    xfIndex_.clear();
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (i != 4)
            fontIndex_.emplace(fonts[i], static_cast<std::uint16_t>(i));
    for (std::size_t i = kFirstCellXf; i < xfs.size(); ++i)
        xfIndex_.emplace(xfs[i], static_cast<std::uint16_t>(i));
    xfIndex_.emplace(xfs[kDefaultXf], kDefaultXf);
}

const Font& Book::font(std::size_t index) const {
    if (index < fonts.size() && index != 4)
        return fonts[index];
    return fonts[0];
}

const Font& Book::fontOf(const Xf& xf) const {
    return font(xf.font);
}

const Xf& Book::xfOf(const Cell* cell) const {
    if (cell && cell->xf < xfs.size())
        return xfs[cell->xf];
    return xfs.size() > kDefaultXf ? xfs[kDefaultXf] : xfs[0];
}

int Book::findFont(const Font& f) const {
    auto it = fontIndex_.find(f);
    return it == fontIndex_.end() ? -1 : it->second;
}

int Book::findXf(const Xf& x) const {
    auto it = xfIndex_.find(x);
    return it == xfIndex_.end() ? -1 : it->second;
}

std::uint16_t Book::addFont(const Font& f) {
    ReserveMore(fonts, 1);
    const auto index = static_cast<std::uint16_t>(fonts.size());
    fontIndex_.emplace(f, index);
    fonts.push_back(f);
    return index;
}

std::uint16_t Book::addXf(const Xf& x) {
    ReserveMore(xfs, 1);
    const auto index = static_cast<std::uint16_t>(xfs.size());
    xfIndex_.emplace(x, index);
    xfs.push_back(x);
    return index;
}

} // namespace kxxls
