/*
 * Serialises a Book into a BIFF8 Workbook stream in one growing buffer. Writer first emits the
 * globals substream: BOF, code page, window, date mode, fonts, formats, XFs, a style, the palette
 * when changed, one BOUNDSHEET per sheet, the shared strings and EOF. It then emits one substream
 * per sheet. Each BOUNDSHEET gets a zero offset that is patched once its sheet's BOF position is
 * known, and sst() must run before any sheet because cell records use the indexes it builds. Names
 * come from FileSheetNames, and short results are zero-padded to 4096 bytes.
 */
#include "Biff.h"
#include "NumberFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kxxls {

namespace {

// The most body bytes put into one SST or CONTINUE record.
constexpr std::size_t kMaxRecord = 8224;

// The stream being written: each write makes its own room (one comparison) and fills it.
class Out {
public:
    PodBuffer<char> buf;
    // put asks room for n bytes, copies them in and commits them; the other writers build on it.
    void put(const void* bytes, std::size_t n) {
        std::memcpy(buf.room(n), bytes, n);
        buf.commit(n);
    }
    void u8(std::uint8_t v) { put(&v, 1); }
    // Low byte first, whatever the host.
    void u16(std::uint16_t v) {
        const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        put(b, 2);
    }
    void u32(std::uint32_t v) {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
        put(b, 4);
    }
    void chars(std::u16string_view s, bool compressed) {
        // The compressed form keeps only the low byte of each unit, so callers choose it only for
        // text that Compressible accepts.
        if (compressed) {
            char* p = buf.room(s.size());
            for (char16_t c : s)
                *p++ = static_cast<char>(c);
            buf.commit(s.size());
        } else if constexpr (std::endian::native == std::endian::little) {
            put(s.data(), s.size() * 2);
        } else {
            for (char16_t c : s)
                u16(c);
        }
    }
    // One whole cell record: type, length, row, column, XF and the value's bytes.
    void cellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t col, std::uint16_t xf,
                    const void* value, std::size_t size) {
        // 18 bytes cover the 10-byte header plus the largest value (8 bytes); the length field is
        // 6 + size for row, column and XF.
        char* b = buf.room(4 + 6 + 8);
        const std::uint16_t head[5] = {type, static_cast<std::uint16_t>(6 + size), row, col, xf};
        for (int i = 0; i < 5; ++i) {
            b[2 * i] = static_cast<char>(head[i]);
            b[2 * i + 1] = static_cast<char>(head[i] >> 8);
        }
        if (size)
            std::memcpy(b + 10, value, size); // little-endian values (the callers' byte order)
        buf.commit(10 + size);
    }
    // Writes the id and a zero length and returns the record's start; end() patches the length
    // once the body is written, and used() gives the body size so far.
    std::size_t begin(std::uint16_t type) {
        const std::size_t at = buf.size();
        u16(type);
        u16(0);
        return at;
    }
    void end(std::size_t at) {
        const std::size_t len = buf.size() - at - 4;
        buf.data()[at + 2] = static_cast<char>(len);
        buf.data()[at + 3] = static_cast<char>(len >> 8);
    }
    std::size_t used(std::size_t at) const { return buf.size() - at - 4; }
};

// Byte-swaps on big-endian hosts, so cellRecord's memcpy lays the value down little-endian.
std::uint32_t LittleEndian(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// True when every unit fits a byte, which allows one byte per unit with flags 0.
bool Compressible(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

// Never ends on a high surrogate, so the cut can be one unit shorter than max.
std::u16string_view Capped(std::u16string_view s, std::size_t max) {
    if (s.size() <= max)
        return s;
    std::size_t n = max;
    if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
        --n;
    return s.substr(0, n);
}

// 8-bit count string (sheet and font names).
void ShortString(Out& o, std::u16string_view s) {
    // Capped at 255 units so the length fits the 8-bit count.
    s = Capped(s, 255);
    const bool comp = Compressible(s);
    o.u8(static_cast<std::uint8_t>(s.size()));
    o.u8(comp ? 0 : 1);
    o.chars(s, comp);
}

void LongString(Out& o, std::u16string_view s) {
    s = Capped(s, 32767);
    const bool comp = Compressible(s);
    o.u16(static_cast<std::uint16_t>(s.size()));
    o.u8(comp ? 0 : 1);
    o.chars(s, comp);
}

// ASCII-only case folding; other letters compare exactly.
char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

std::u16string Ascii16(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

class Writer {
public:
    explicit Writer(const Book& b)
        : book_(b) {}

    PodBuffer<char> write() {
        std::vector<const Sheet*> sheets;
        // A local empty sheet is written when the book has none, and names then gets the matching
        // Sheet1.
        Sheet empty;
        empty.name = u"Sheet1";
        for (const auto& s : book_.sheets)
            sheets.push_back(s.get());
        if (sheets.empty())
            sheets.push_back(&empty);
        std::vector<std::u16string> names = FileSheetNames(book_);
        if (names.empty())
            names.push_back(u"Sheet1");

        // Asks room for the estimated size without committing any, so later writes mostly fit in
        // place.
        o_.buf.room(SizeHint(sheets));
        globals(sheets, names);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // The sheet starts at the current end, and that offset goes little-endian into the 4
            // bytes that boundPos_[i] marks.
            const std::size_t at = o_.buf.size();
            const auto pos = static_cast<std::uint32_t>(at);
            for (int k = 0; k < 4; ++k)
                o_.buf.data()[boundPos_[i] + k] = static_cast<char>(pos >> (8 * k));
            sheet(*sheets[i], i == 0);
        }
        // Short streams are padded with zero bytes up to 4096.
        if (o_.buf.size() < 4096) {
            const std::size_t pad = 4096 - o_.buf.size();
            std::memset(o_.buf.room(pad), 0, pad);
            o_.buf.commit(pad);
        }
        return std::move(o_.buf);
    }

private:
    // About the size of the stream, so that it is written into one buffer: the texts (two bytes a
    // unit at most), a record per cell and per row, and room for the rest.
    std::size_t SizeHint(const std::vector<const Sheet*>& sheets) const {
        // 65536 for the fixed records, 2 bytes per text unit and 3 per string header, 20 per ROW
        // record, and 18 (the largest cell record) per cell.
        std::size_t bytes = 65536 + book_.strings.units() * 2 + book_.strings.size() * 3;
        for (const Sheet* s : sheets)
            for (const Row& row : s->rows)
                bytes += 20 + row.cells.size() * 18;
        return bytes;
    }

    // dt is the substream type, 0x0005 for the globals and 0x0010 for a sheet as passed below; the
    // version 0x0600 is what checkBof accepts.
    void bof(std::uint16_t dt) {
        const auto r = o_.begin(0x0809);
        o_.u16(0x0600);
        o_.u16(dt);
        o_.u16(0x0DBB);
        o_.u16(0x07CC);
        o_.u32(0x00000000);
        o_.u32(0x00000006);
        o_.end(r);
    }
    void simple16(std::uint16_t type, std::uint16_t v) {
        const auto r = o_.begin(type);
        o_.u16(v);
        o_.end(r);
    }
    void eof() { o_.end(o_.begin(0x000A)); }

    // An XF index past the book's list falls back to kDefaultXf when that exists, else to 0.
    std::uint16_t xfIndex(const Cell& c) const {
        if (c.xf < book_.xfs.size())
            return c.xf;
        return book_.xfs.size() > kDefaultXf ? kDefaultXf : 0;
    }

    void globals(const std::vector<const Sheet*>& sheets, const std::vector<std::u16string>& names) {
        bof(0x0005);
        simple16(0x0042, 1200); // CODEPAGE: UTF-16
        {
            const auto r = o_.begin(0x003D); // WINDOW1
            for (std::uint16_t v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
                o_.u16(v);
            o_.end(r);
        }
        simple16(0x0022, book_.date1904 ? 1 : 0);
        simple16(0x000E, 1); // PRECISION
        // Index 4 is the reader's filler and is not written, so the file's fifth FONT is book
        // index 5 again.
        for (std::size_t i = 0; i < book_.fonts.size(); ++i) {
            if (i == 4)
                continue;
            const Font& f = book_.fonts[i];
            const auto r = o_.begin(0x0031);
            o_.u16(f.twips);
            o_.u16(f.flags);
            o_.u16(f.color);
            o_.u16(f.weight);
            o_.u16(f.script);
            o_.u8(f.underline);
            o_.u8(f.family);
            o_.u8(f.charset);
            o_.u8(0);
            ShortString(o_, f.name);
            o_.end(r);
        }
        // Only formats that NeedsFormatRecord accepts are written, with codes cut to 255 units.
        for (const auto& [id, code] : book_.formats) {
            if (!NeedsFormatRecord(id, code))
                continue;
            const auto r = o_.begin(0x041E);
            o_.u16(id);
            LongString(o_, Capped(code, 255));
            o_.end(r);
        }
        for (const Xf& x : book_.xfs) {
            const auto r = o_.begin(0x00E0);
            o_.u16(x.font);
            o_.u16(x.fmt);
            o_.u16(x.prot);
            o_.u8(x.align);
            o_.u8(x.rotation);
            o_.u8(x.indent);
            o_.u8(x.used);
            o_.u32(x.border1);
            o_.u32(x.border2);
            o_.u16(x.colors);
            o_.end(r);
        }
        {
            const auto r = o_.begin(0x0293); // STYLE: Normal, built in, on XF 0
            o_.u16(0x8000);
            o_.u8(0);
            o_.u8(0xFF);
            o_.end(r);
        }
        const Palette& def = DefaultPalette();
        // PALETTE is written only when slots 8 to 63 differ from the default: 56 entries of 3
        // color bytes and a zero, the layout the reader takes back.
        if (!std::equal(book_.palette.begin() + 8, book_.palette.begin() + 64, def.begin() + 8)) {
            const auto r = o_.begin(0x0092);
            o_.u16(56);
            for (int i = 8; i < 64; ++i) {
                const std::uint32_t c = book_.palette[i];
                o_.u8(c & 0xFF);
                o_.u8((c >> 8) & 0xFF);
                o_.u8((c >> 16) & 0xFF);
                o_.u8(0);
            }
            o_.end(r);
        }
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const auto r = o_.begin(0x0085);
            // Position of the offset field patched in write(); the second zero byte is the type,
            // which the reader keeps only when it is 0.
            boundPos_.push_back(o_.buf.size());
            o_.u32(0);
            o_.u8(0);
            o_.u8(0);
            ShortString(o_, names[i]);
            o_.end(r);
        }
        sst(sheets);
        eof();
    }

    void sst(const std::vector<const Sheet*>& sheets) {
        // Equal texts set one by one share the first id holding them (see StringTable).
        const std::vector<std::uint32_t>& canonical = book_.strings.canonicalIds();
        // 0xFFFFFFFF marks an id that no cell uses; order lists canonical ids by first use over
        // sheets, rows and cells.
        sstIndex_.assign(book_.strings.size(), 0xFFFFFFFF);
        std::vector<std::uint32_t> order;
        std::uint32_t total = 0;
        for (const Sheet* s : sheets)
            for (const Row& row : s->rows)
                for (const Cell& c : row.cells)
                    if (c.type == CellType::Text) {
                        ++total;
                        // E.g. cells with ids 3, 5 and 7, where 7 is canonically 3, give order [3,
                        // 5], indexes 0, 1 and 0, and total 3.
                        const std::uint32_t id = canonical[c.str];
                        if (sstIndex_[id] == 0xFFFFFFFF) {
                            sstIndex_[id] = static_cast<std::uint32_t>(order.size());
                            order.push_back(id);
                        }
                        // Every id of the text answers for it in the cell records.
                        sstIndex_[c.str] = sstIndex_[id];
                    }
        const auto unique = static_cast<std::uint32_t>(order.size());
        // Strings per index entry: at least 8, more for big tables; e.g. 2000 strings give 16.
        const std::uint32_t dsst = std::max<std::uint32_t>(unique / 128 + 1, 8);
        struct Info {
            std::uint32_t pos;
            std::uint16_t offset;
        };
        std::vector<Info> info;
        std::size_t rec = o_.begin(0x00FC);
        o_.u32(total);
        o_.u32(unique);
        for (std::uint32_t i = 0; i < unique; ++i) {
            const std::u16string_view s = Capped(book_.strings.get(order[i]), 32767);
            const bool comp = Compressible(s);
            const std::size_t cs = comp ? 1 : 2;
            // The header (and the first character) never splits.
            if (o_.used(rec) + 3 + (s.empty() ? 0 : cs) > kMaxRecord) {
                o_.end(rec);
                rec = o_.begin(0x003C);
            }
            // Every dsst-th string's stream position, and its offset from its record's start
            // (header included), go into the index written after the SST.
            if (i % dsst == 0)
                info.push_back({static_cast<std::uint32_t>(o_.buf.size()),
                                static_cast<std::uint16_t>(o_.buf.size() - rec)});
            o_.u16(static_cast<std::uint16_t>(s.size()));
            o_.u8(comp ? 0 : 1);
            std::size_t k = 0;
            while (k < s.size()) {
                // Room in units; e.g. wide text with 8223 bytes used leaves 0, so a CONTINUE opens
                // with a fresh flags byte and then holds 4111 units.
                std::size_t room = (kMaxRecord - o_.used(rec)) / cs;
                if (room == 0) {
                    o_.end(rec);
                    rec = o_.begin(0x003C);
                    o_.u8(comp ? 0 : 1); // characters that go on start with a new flags byte
                    room = (kMaxRecord - 1) / cs;
                }
                const std::size_t take = std::min(room, s.size() - k);
                o_.chars(s.substr(k, take), comp);
                k += take;
            }
        }
        o_.end(rec);
        // The index record: the strings-per-entry count, then a position, an in-record offset and
        // a zero for each entry.
        const auto r = o_.begin(0x00FF);
        o_.u16(static_cast<std::uint16_t>(dsst));
        for (const Info& x : info) {
            o_.u32(x.pos);
            o_.u16(x.offset);
            o_.u16(0);
        }
        o_.end(r);
    }

    void sheet(const Sheet& s, bool first) {
        bof(0x0010);
        {
            const auto r = o_.begin(0x0225);
            o_.u16(0);
            o_.u16(s.defaultRowTwips);
            o_.end(r);
        }
        simple16(0x0081, 0x04C1); // WSBOOL
        simple16(0x0055, 8);      // DEFCOLWIDTH
        // Negative widths get no record, and runs of equal widths share one; e.g. columns 2 to 4
        // all at 500 give one record for 2..4.
        for (int c = 0; c <= kMaxCol;) {
            if (s.widths[c] < 0) {
                ++c;
                continue;
            }
            int e = c;
            while (e < kMaxCol && s.widths[e + 1] == s.widths[c])
                ++e;
            const auto r = o_.begin(0x007D);
            o_.u16(static_cast<std::uint16_t>(c));
            o_.u16(static_cast<std::uint16_t>(e));
            o_.u16(static_cast<std::uint16_t>(s.widths[c]));
            o_.u16(kDefaultXf);
            o_.u16(0);
            o_.u16(0);
            o_.end(r);
            c = e + 1;
        }
        {
            const auto r = o_.begin(0x0200); // DIMENSIONS
            // A lastRow below 0 means no cells. Otherwise rows are scanned for the lowest
            // non-empty row and the lowest first column, taking each row's first cell as its
            // lowest column.
            const bool any = s.lastRow >= 0;
            int firstRow = 0, firstCol = 0;
            if (any) {
                firstRow = s.lastRow;
                firstCol = s.lastCol;
                for (int i = 0; i <= s.lastRow; ++i)
                    if (!s.rows[i].cells.empty()) {
                        firstRow = std::min(firstRow, i);
                        firstCol = std::min<int>(firstCol, s.rows[i].cells.front().col);
                    }
            }
            o_.u32(any ? firstRow : 0);
            o_.u32(any ? s.lastRow + 1 : 0);
            o_.u16(static_cast<std::uint16_t>(any ? firstCol : 0));
            o_.u16(static_cast<std::uint16_t>(any ? s.lastCol + 1 : 0));
            o_.u16(0);
            o_.end(r);
        }
        const int nRows = static_cast<int>(s.rows.size());
        // Rows go in blocks of 32: the ROW records of a block, then the cell records of those
        // rows.
        for (int block = 0; block < nRows; block += 32) {
            const int end = std::min(nRows, block + 32);
            for (int i = block; i < end; ++i) {
                const Row& row = s.rows[i];
                // A row is written when it had a ROW record when read or when it holds cells; one
                // without hasObject takes the sheet's default height.
                if (!row.hasObject && row.cells.empty())
                    continue;
                const auto r = o_.begin(0x0208);
                o_.u16(static_cast<std::uint16_t>(i));
                o_.u16(row.cells.empty() ? 0 : row.cells.front().col);
                o_.u16(static_cast<std::uint16_t>(row.cells.empty() ? 0 : row.cells.back().col + 1));
                o_.u16(row.hasObject ? row.twips : s.defaultRowTwips);
                o_.u16(0);
                o_.u16(0);
                // Bit 0x40 is the custom-height flag that readSheet reads back.
                o_.u16(static_cast<std::uint16_t>(0x0100 | (row.hasObject && row.custom ? 0x40 : 0)));
                o_.u16(kDefaultXf);
                o_.end(r);
            }
            for (int i = block; i < end; ++i)
                for (const Cell& c : s.rows[i].cells)
                    cell(i, c);
        }
        {
            const auto r = o_.begin(0x023E); // WINDOW2
            // The first sheet gets different WINDOW2 option bits from the others.
            o_.u16(first ? 0x06B6 : 0x00B6);
            o_.u16(0);
            o_.u16(0);
            o_.u16(64);
            o_.u16(0);
            o_.u16(0);
            o_.u16(0);
            o_.u32(0);
            o_.end(r);
        }
        // Merges go 1026 per record, 2 + 1026 * 8 = 8210 bytes, which stays under kMaxRecord.
        for (std::size_t k = 0; k < s.merges.size(); k += 1026) {
            const std::size_t n = std::min<std::size_t>(1026, s.merges.size() - k);
            const auto r = o_.begin(0x00E5);
            o_.u16(static_cast<std::uint16_t>(n));
            for (std::size_t j = k; j < k + n; ++j) {
                const Area& a = s.merges[j];
                o_.u16(a.r1);
                o_.u16(a.r2);
                o_.u16(a.c1);
                o_.u16(a.c2);
            }
            o_.end(r);
        }
        eof();
    }

    // Text becomes LABELSST with the index from sst(), and numbers use the 4-byte RK form when
    // EncodeRk finds an exact one, else an 8-byte NUMBER. Booleans and errors share BOOLERR, with
    // the value and then 1 for an error, and blanks carry no value.
    void cell(int row, const Cell& c) {
        const std::uint16_t xf = xfIndex(c);
        const auto r = static_cast<std::uint16_t>(row);
        switch (c.type) {
        case CellType::Text: {
            const std::uint32_t index = LittleEndian(sstIndex_[c.str]);
            o_.cellRecord(0x00FD, r, c.col, xf, &index, 4);
            break;
        }
        case CellType::Number: {
            if (auto rk = EncodeRk(c.num)) {
                const std::uint32_t value = LittleEndian(*rk);
                o_.cellRecord(0x027E, r, c.col, xf, &value, 4);
            } else {
                char value[8];
                std::memcpy(value, &c.num, 8);
                o_.cellRecord(0x0203, r, c.col, xf, value, 8);
            }
            break;
        }
        case CellType::Bool:
        case CellType::Error: {
            const std::uint8_t value[2] = {c.small,
                                           static_cast<std::uint8_t>(c.type == CellType::Error ? 1 : 0)};
            o_.cellRecord(0x0205, r, c.col, xf, value, 2);
            break;
        }
        case CellType::Blank:
            o_.cellRecord(0x0201, r, c.col, xf, nullptr, 0);
            break;
        }
    }

    const Book& book_;
    Out o_;
    std::vector<std::size_t> boundPos_;
    std::vector<std::uint32_t> sstIndex_;
};

} // namespace

std::vector<std::u16string> FileSheetNames(const Book& book) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        std::u16string n = book.sheets[i]->name;
        for (char16_t& c : n)
            if (c < 0x20 || c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' ||
                c == u']')
                c = u'_';
        n = std::u16string(Capped(n, 31));
        if (!n.empty() && n.front() == u'\'')
            n.front() = u'_';
        if (!n.empty() && n.back() == u'\'')
            n.back() = u'_';
        // An empty name becomes SheetN with its 1-based position, e.g. Sheet3 for the third sheet.
        if (n.empty())
            n = Ascii16("Sheet" + std::to_string(i + 1));
        // Duplicates are found ignoring ASCII case, and a clash gets " (2)", " (3)" and so on,
        // with the name shortened so the whole stays within 31 units; e.g. Data then DATA give
        // Data and DATA (2).
        auto taken = [&](std::u16string_view cand) {
            return std::any_of(out.begin(), out.end(),
                               [&](const std::u16string& o) { return SameNoCase(o, cand); });
        };
        if (taken(n)) {
            for (int k = 2;; ++k) {
                const std::u16string suffix = Ascii16(" (" + std::to_string(k) + ")");
                std::u16string cand = std::u16string(Capped(n, 31 - suffix.size())) + suffix;
                if (!taken(cand)) {
                    n = std::move(cand);
                    break;
                }
            }
        }
        out.push_back(std::move(n));
    }
    return out;
}

PodBuffer<char> WriteBiff(const Book& book) {
    return Writer(book).write();
}

} // namespace kxxls
