/*
 * Holds the storage behind a workbook: raw blocks that grow on the C heap and move to anonymous
 * memory maps at 1 MiB, a string table keeping UTF-16 texts in one arena with ids in order of
 * addition, row cell arrays carved from pooled blocks, and the font and XF lists with hash indexes
 * for finding equal entries. Texts enter by append (a file's shared strings) or by intern, which
 * reuses an equal recent text through a small hash cache; canonicalIds later maps every id to the
 * first equal text. Cells are created through Sheet::atSlow, which makes room first and keeps each
 * row sorted by column.
 */
#include "XlsBook.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace kxxls {

namespace {

// FNV-1a over n bytes; passing an earlier result as h continues one run, as FontHash does for a
// name and then its fields.
std::uint64_t fnv(const void* data, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// ---- growing blocks

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kMapFrom = std::size_t{1} << 20; // bytes; a multiple of every element size
} // namespace

// Grows block to newBytes, keeping its first used bytes. bytes is the block's current size and
// tells which allocator owns it: below kMapFrom the C heap, from kMapFrom an anonymous map.
// newBytes is in and out, and the caller must keep the value it returns with, since FreeBlock
// picks the release by that size.
void* GrowBlock(void* block, std::size_t bytes, std::size_t used, std::size_t& newBytes) {
    if (newBytes < kMapFrom) {
        void* p = std::realloc(block, newBytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Mapped sizes are whole pages, e.g. 1,050,000 bytes becomes 257 pages, 1,052,672 bytes.
    newBytes = (newBytes + kPage - 1) / kPage * kPage;
    if (block && bytes >= kMapFrom) {
        void* p = ::mremap(block, bytes, newBytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    // A heap block crossing the threshold moves into a fresh map; only the used bytes are copied
    // before the heap block is freed.
    void* p = ::mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    if (used)
        std::memcpy(p, block, used);
    std::free(block);
    return p;
}

// Needs the size GrowBlock last returned in newBytes, so the threshold picks the allocator that
// made the block.
void FreeBlock(void* block, std::size_t bytes) {
    if (!block)
        return;
    if (bytes >= kMapFrom)
        ::munmap(block, bytes);
    else
        std::free(block);
}

// ---- StringTable

std::uint32_t StringTable::hashOf(std::u16string_view s) {
    // Eight bytes a step, the last 1-8 bytes in whole loads (bytes stored one by one and read back
    // as a word stall the processor).
    const char* p = reinterpret_cast<const char*>(s.data());
    // The byte count is always even; seeding the hash with it keeps texts whose tails overlap but
    // whose lengths differ apart.
    std::size_t n = s.size() * sizeof(char16_t);
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    // Runs while more than 8 bytes remain, leaving 0 to 8; 0 only for the empty text.
    for (; n > 8; n -= 8, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    // Two loads overlap when fewer than 8 bytes are left, e.g. 6 bytes read bytes 0-3 and 2-5.
    if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = std::uint64_t{hi} << 32 | lo;
    } else if (n == 2) {
        std::uint16_t one;
        std::memcpy(&one, p, 2);
        w = one;
    }
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    // Keeps bits 16-47 of the final mix as the 32-bit hash.
    return static_cast<std::uint32_t>((h ^ (h >> 29)) >> 16);
}

void StringTable::reserve(std::size_t count, std::size_t units) {
    ends_.room(count);
    arena_.room(units);
}

// Makes room for one more end and for units code units, returning where the caller writes the
// text; nothing counts until appendWritten or internWritten.
char16_t* StringTable::appendRoom(std::size_t units) {
    ends_.room(1);
    return arena_.room(units);
}

// Commits the written units as a text whose id is the count of texts before it. Texts appended
// before the first intern (recent_ still empty) are counted in fileTexts_ as the file's own; any
// new text drops canonicalIds' cached result.
std::uint32_t StringTable::appendWritten(std::size_t units) {
    arena_.commit(units);
    const auto id = static_cast<std::uint32_t>(ends_.size());
    ends_.push_back(arena_.size()); // room made by appendRoom
    if (id == fileTexts_ && recent_.empty())
        ++fileTexts_;
    canon_.clear();
    return id;
}

// Interns the text written at appendRoom's pointer. recent_ is a direct-mapped cache of 4096
// slots, each hash << 32 | (id + 1) so 0 marks an empty slot; a slot holds only the last text of
// its hash bits, so an equal text whose slot was since taken gets a second id, which canonicalIds
// maps back.
std::uint32_t StringTable::internWritten(std::size_t units) {
    constexpr std::size_t kRecent = 4096; // small enough to stay in the cache
    if (recent_.empty())
        recent_.assign(kRecent, 0);
    const std::u16string_view s(arena_.data() + arena_.size(), units);
    const std::uint32_t hash = hashOf(s);
    std::uint64_t& slot = recent_[hash & (kRecent - 1)];
    // An equal hash is confirmed by comparing texts, as different texts can share one.
    if (slot >> 32 == hash && slot != 0) {
        const auto id = static_cast<std::uint32_t>(slot) - 1;
        if (get(id) == s)
            return id; // the room written is left to the next text
    }
    // hashes_ stays parallel to ends_: texts added by append get 0 here, and the room asked for
    // also covers the new hash.
    if (hashes_.size() < ends_.size()) { // texts appended before: hashed when needed
        const std::size_t missing = ends_.size() - hashes_.size();
        std::fill_n(hashes_.room(missing + 1), missing, 0);
        hashes_.commit(missing);
    }
    // Room for the hash is made before the text is committed, so the push_back after it writes
    // into room already made.
    hashes_.room(1);
    const std::uint32_t id = appendWritten(units);
    hashes_.push_back(hash);
    slot = std::uint64_t{hash} << 32 | (id + 1);
    return id;
}

std::uint32_t StringTable::append(std::u16string_view s) {
    char16_t* p = appendRoom(s.size());
    std::copy(s.begin(), s.end(), p);
    return appendWritten(s.size());
}

std::uint32_t StringTable::intern(std::u16string_view s) {
    char16_t* p = appendRoom(s.size());
    std::copy(s.begin(), s.end(), p);
    return internWritten(s.size());
}

// For each id, the lowest id with an equal text, except that a file's texts keep their own id. The
// result stays in canon_ until a text is added.
const std::vector<std::uint32_t>& StringTable::canonicalIds() const {
    const std::uint32_t n = size();
    if (canon_.size() == n)
        return canon_;
    // Every text's hash: intern() kept them, a file's shared strings are hashed now.
    std::vector<std::uint32_t> fileHashes;
    if (fileTexts_ > 0 || hashes_.size() < n) {
        fileHashes.resize(n);
        for (std::uint32_t i = 0; i < n; ++i)
            fileHashes[i] = i < hashes_.size() && i >= fileTexts_ ? hashes_[i] : hashOf(get(i));
    }
    const std::uint32_t* const hashes = fileHashes.empty() ? hashes_.data() : fileHashes.data();
    // Only texts whose hash shares its top bits with another's can have an equal text: two bit
    // sets over those bits (16 or more bits a text, so few texts share) find them in two passes.
    int bits = 10;
    // The smallest bit count giving at least 16 slots a text, from 10 to 30: 1,000 texts need
    // 16,000, so 14 bits, 256 words per set.
    while (bits < 30 && (std::size_t{1} << bits) < std::size_t{16} * n)
        ++bits;
    std::vector<std::uint64_t> seen((std::size_t{1} << bits) / 64, 0), shared(seen.size(), 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t b = hashes[i] >> (32 - bits);
        const std::uint64_t bit = std::uint64_t{1} << (b & 63);
        // A slot hit a second time is marked shared; a text alone in its slot has no equal and
        // keeps its own id.
        if (seen[b >> 6] & bit)
            shared[b >> 6] |= bit;
        seen[b >> 6] |= bit;
    }
    std::vector<std::uint64_t> keys; // hash << 32 | id of those texts, in order of ids
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t b = hashes[i] >> (32 - bits);
        if (shared[b >> 6] >> (b & 63) & 1)
            keys.push_back(std::uint64_t{hashes[i]} << 32 | i);
    }
    // Sorted by hash, ids in order within one hash: equal texts lie together, first id first.
    std::stable_sort(keys.begin(), keys.end(),
                     [](std::uint64_t a, std::uint64_t b) { return a >> 32 < b >> 32; });
    std::vector<std::uint32_t> canon(n);
    for (std::uint32_t i = 0; i < n; ++i)
        canon[i] = i;
    std::vector<std::uint32_t> firsts; // of the distinct texts of one hash
    // Each run of one full hash compares its texts against the distinct ones found so far in that
    // run.
    for (std::size_t a = 0; a < keys.size();) {
        std::size_t b = a + 1;
        while (b < keys.size() && keys[b] >> 32 == keys[a] >> 32)
            ++b;
        firsts.clear();
        for (std::size_t k = a; k < b; ++k) {
            const auto id = static_cast<std::uint32_t>(keys[k]);
            std::uint32_t found = id;
            for (const std::uint32_t f : firsts)
                if (get(f) == get(id)) {
                    found = f;
                    break;
                }
            if (found == id)
                firsts.push_back(id);
            // A file's shared strings stand for themselves.
            canon[id] = id < fileTexts_ ? id : found;
        }
        a = b;
    }
    canon_.swap(canon);
    return canon_;
}

// ---- Sheet

Cell* CellBlocks::take(std::size_t n) {
    // free_[n] heads a list of freed rooms of exactly n cells; each room's first bytes hold the
    // next room's address.
    if (Cell* room = free_[n]) {
        std::memcpy(&free_[n], static_cast<const void*>(room), sizeof(Cell*));
        return room;
    }
    // A room never straddles blocks; block sizes double from blockCells_ up to 65536 cells.
    if (left_ < n) {
        auto block = std::make_unique_for_overwrite<std::byte[]>(blockCells_ * sizeof(Cell));
        ReserveMore(blocks_, 1);
        give(next_, left_); // what is left of the last block serves a shorter row
        next_ = reinterpret_cast<Cell*>(block.get());
        left_ = blockCells_;
        blocks_.push_back(std::move(block));
        blockCells_ = std::min<std::size_t>(blockCells_ * 2, 65536);
    }
    Cell* room = next_;
    next_ += n;
    left_ -= n;
    return room;
}

// Pushes room onto the list for its size; null and empty rooms are dropped.
void CellBlocks::give(Cell* room, std::size_t n) {
    if (!room || n == 0)
        return;
    std::memcpy(static_cast<void*>(room), &free_[n], sizeof(Cell*));
    free_[n] = room;
}

// Each row is sorted by column with no column twice, so a binary search finds the cell or gives
// null.
const Cell* Sheet::search(const CellRow& cells, int col) {
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// Gives the row room for n cells, capped at kMaxCol + 1, and never shrinks it; the cells are
// copied bytewise and the old room returns to the list for its capacity.
void Sheet::reserveCells(int row, std::size_t n) {
    CellRow& cells = rows[row].cells;
    n = std::min<std::size_t>(n, kMaxCol + 1);
    if (n <= cells.capacity_)
        return;
    Cell* room = blocks_.take(n);
    if (cells.size_)
        std::memcpy(static_cast<void*>(room), cells.data_, cells.size_ * sizeof(Cell));
    blocks_.give(cells.data_, cells.capacity_);
    cells.data_ = room;
    cells.capacity_ = static_cast<std::uint16_t>(n);
}

void Sheet::reserveSlow(int col, int row) {
    if (static_cast<std::size_t>(row) >= rows.size())
        rows.resize(row + 1); // empty rows answer as absent ones
    const CellRow& cells = rows[row].cells;
    // Otherwise the row grows, never below 4: a full row of 6 cells to 12, an empty row under one
    // of 10 cells to 10.
    if (find(col, row) || cells.size() < cells.capacity())
        return;
    // A new row is usually as long as the one above it (a table filled row by row).
    reserveCells(row, cells.empty() && row > 0 ? std::max<std::size_t>(4, rows[row - 1].cells.size())
                                               : std::max<std::size_t>(4, cells.size() * 2));
}

// Returns the cell at col, inserting an empty one in column order when absent; relies on
// reserveFor having left a spare slot.
Cell& Sheet::atSlow(int col, int row) {
    reserveFor(col, row);
    CellRow& cells = rows[row].cells;
    Cell* it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it != cells.end() && it->col == col)
        return *it;
    // Room was made above: the cells from here on move up by one.
    std::memmove(static_cast<void*>(it + 1), it, static_cast<std::size_t>(cells.end() - it) * sizeof(Cell));
    // E.g. columns 1, 3, 7 and col 5: 7 moved up one, and the new cell takes index 2.
    ++cells.size_;
    Cell* c = new (it) Cell();
    c->col = static_cast<std::uint16_t>(col);
    lastRow = std::max(lastRow, row);
    lastCol = std::max(lastCol, col);
    return *c;
}

// ---- hashes

std::size_t XfHash::operator()(const Xf& x) const {
    // Hashes the Xf's bytes as they lie in memory.
    return fnv(&x, sizeof x);
}

std::size_t FontHash::operator()(const Font& f) const {
    std::uint64_t h = fnv(f.name.data(), f.name.size() * 2);
    // The name's bytes and then the eight fields run as one FNV-1a stream.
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
        // Turns 0xRRGGBB into 0xBBGGRR, e.g. 0xFF0000 becomes 0x0000FF.
        auto bgr = [](std::uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16); };
        Palette out{};
        // The eight fixed colours: black, white, red, green, blue, yellow, magenta, cyan.
        for (int i = 0; i < 8; ++i)
            out[i] = bgr(rgb[i]);
        // The table's first eight entries fill both 0-7 and 8-15.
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
    // Index 4 is never answered: font() gives font 0 for it and rebuildIndexes leaves it out.
    fonts.assign(5, Font{});
    // XFs 0-14 are style XFs using font 1 for XFs 1-2, font 2 for 3-4 and font 0 otherwise; XF 15
    // keeps Xf's defaults.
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

// An emplace of a key already present keeps the earlier index, so a find answers the lowest index
// of equal entries; the default XF is indexed even below kFirstCellXf unless an equal one already
// is.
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

// Indexes past the list, and 4, fall back to font 0.
const Font& Book::font(std::size_t index) const {
    if (index < fonts.size() && index != 4)
        return fonts[index];
    return fonts[0];
}

const Font& Book::fontOf(const Xf& xf) const {
    return font(xf.font);
}

// A null cell or an XF index past the list gives the default XF, or XF 0 when the list ends before
// it.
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

// The new font is always appended, but if an equal one is already indexed, findFont keeps
// answering the earlier index; addXf works the same way.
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
