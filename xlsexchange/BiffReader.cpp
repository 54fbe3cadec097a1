/*
 * Parses a BIFF8 Workbook stream into a Book in two passes over the same bytes. Records splits the
 * stream into length-checked records and tracks BOF/EOF nesting, and SegReader reads a record and
 * its CONTINUE records as one byte sequence. BookReader first walks the globals substream for date
 * mode, fonts, number formats, XFs, palette, shared strings and worksheet offsets. It then jumps
 * to each offset to read that sheet's widths, rows, merges and cell values, so every shared string
 * is known before a cell refers to it. A truncated or inconsistent record throws LoadError with
 * kDamaged, while encrypted or pre-BIFF8 input gets its own code.
 */
#include "Biff.h"
#include "CompoundFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace kxxls {

namespace {

// Every structural check in this file ends here, so any bad stream surfaces as the same LoadError
// code.
[[noreturn]] void Damaged() {
    throw LoadError{kDamaged};
}

// Record ids the reader acts on; any id not listed falls to the switch defaults and is skipped.
enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kContinue = 0x003C,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kPalette = 0x0092,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kColInfo = 0x007D,
    kDefaultRowHeight = 0x0225,
    kRow = 0x0208,
    kMergedCells = 0x00E5,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
    kShrFmla = 0x04BC,
    kArray = 0x0221,
    kTable = 0x0236,
    // Ids of BIFF2-4 that writers also put in BIFF8 streams, in the BIFF8 layout (other readers
    // take them so): FORMULA of BIFF3 and BIFF4, STRING, ARRAY and TABLEOP of BIFF2.
    kFormula3 = 0x0206,
    kFormula4 = 0x0406,
    kStringB2 = 0x0007,
    kArrayB2 = 0x0021,
    kTable2B2 = 0x0037,
    kTableB2 = 0x0036,
};

// Little-endian reads from raw bytes whatever the host order; callers must first make sure the
// bytes exist, through Need or the segment checks.
inline std::uint16_t U16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (static_cast<unsigned char>(p[1]) << 8));
}
// Low half first, so the bytes 01 02 03 04 give 0x04030201.
inline std::uint32_t U32(const char* p) {
    return static_cast<std::uint32_t>(U16(p)) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}
// The 8 bytes are copied as they lie, so the double is taken in host byte order.
inline double F64(const char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

// One record's id and body; data points into the stream, which must outlive it.
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
};

// Records one after another, every length checked against the stream.
class Records {
public:
    Records(std::string_view s, std::size_t pos)
        : s_(s)
        , pos_(pos) {}
    // A record is a 2-byte id, a 2-byte body length (so at most 65535) and the body. This returns
    // false only when pos_ has reached the end exactly, and a header or body running past the end
    // throws.
    bool next(Record& r) {
        if (pos_ >= s_.size())
            return false;
        if (s_.size() - pos_ < 4)
            Damaged();
        r.type = U16(s_.data() + pos_);
        const std::size_t len = U16(s_.data() + pos_ + 2);
        if (s_.size() - pos_ - 4 < len)
            Damaged();
        r.data = s_.substr(pos_ + 4, len);
        pos_ += 4 + len;
        // The stream is read once, front to back, mostly from memory: ask for what comes a
        // little later (a hint; past the end it does nothing).
        __builtin_prefetch(s_.data() + std::min(pos_ + 2048, s_.size() - 1));
        return true;
    }
    // The next record of the substream whose BOF was read last, skipping whole nested
    // substreams (charts and the like, at most 16 deep); false after its EOF or at the end.
    bool nextTopLevel(Record& r) {
        // depth_ starts at 1 for the BOF the caller already consumed. A nested BOF raises it and
        // an EOF lowers it, and only records at depth 1 are handed out. Once the substream's own
        // EOF brings depth_ to 0, every later call returns false.
        while (depth_ > 0 && next(r)) {
            if (r.type == kBof) {
                if (++depth_ > 16)
                    Damaged();
            } else if (r.type == kEof) {
                --depth_;
            } else if (depth_ == 1) {
                return true;
            }
        }
        return false;
    }
    // 0xFFFF when fewer than 4 bytes remain; that is not CONTINUE, so continues() stops there.
    std::uint16_t peekType() const { return s_.size() - pos_ >= 4 ? U16(s_.data() + pos_) : 0xFFFF; }
    // The CONTINUE records that follow, as further segments.
    void continues(std::vector<std::string_view>& segs) {
        Record r;
        while (peekType() == kContinue && next(r))
            segs.push_back(r.data);
    }

private:
    std::string_view s_;
    std::size_t pos_;
    int depth_ = 1;
};

// Reads across a record and its CONTINUE records. A string's characters that go on in the next
// segment start there with a new flags byte; everything else just goes on.
class SegReader {
public:
    // Keeps a reference to segs, which must stay alive and unchanged while reading; si_ is the
    // segment index and pos_ the offset inside it.
    explicit SegReader(std::vector<std::string_view>& segs)
        : segs_(segs) {}
    // Steps over exhausted or empty segments, so a value can start in the next one; true once all
    // are used up.
    bool atEnd() {
        while (si_ < segs_.size() && pos_ == segs_[si_].size()) {
            ++si_;
            pos_ = 0;
        }
        return si_ >= segs_.size();
    }
    std::uint8_t u8() {
        if (atEnd())
            Damaged();
        return static_cast<std::uint8_t>(segs_[si_][pos_++]);
    }
    std::uint16_t u16() {
        // Fast path when both bytes lie in the current segment. Otherwise the bytes are read one
        // at a time across the boundary with no flags byte, as for any non-string data.
        if (si_ < segs_.size() && segs_[si_].size() - pos_ >= 2) {
            pos_ += 2;
            return U16(segs_[si_].data() + pos_ - 2);
        }
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    // n is 64-bit, so a huge count taken from the file runs into Damaged at the end instead of
    // wrapping.
    void skip(std::uint64_t n) {
        while (n > 0) {
            if (atEnd())
                Damaged();
            const std::size_t take = std::min<std::uint64_t>(n, segs_[si_].size() - pos_);
            pos_ += take;
            n -= take;
        }
    }
    void chars(std::size_t cch, bool high, std::u16string& out) {
        out.resize(cch);
        charsTo(cch, high, out.data());
    }
    // The same at q, which has room for cch units.
    void charsTo(std::size_t cch, bool high, char16_t* q) {
        // At a segment boundary the continuation starts with its own flags byte, whose bit 0 picks
        // 16-bit units or Latin-1 bytes for the rest. E.g. 5 compressed units with 3 bytes left
        // take 3 here, and the other 2 take 4 bytes if the next segment starts with flags 1.
        while (cch > 0) {
            if (si_ >= segs_.size())
                Damaged();
            if (pos_ == segs_[si_].size()) {
                ++si_;
                pos_ = 0;
                if (si_ >= segs_.size() || segs_[si_].empty())
                    Damaged();
                high = segs_[si_][0] & 1;
                pos_ = 1;
            }
            const std::string_view seg = segs_[si_];
            const std::size_t avail = high ? (seg.size() - pos_) / 2 : seg.size() - pos_;
            // A single odd byte left for a 16-bit unit gives 0 here, so a unit split across
            // segments is damage.
            if (avail == 0)
                Damaged();
            const std::size_t take = std::min(avail, cch);
            const char* p = seg.data() + pos_;
            if (high) {
                // On a little-endian host the file's unit bytes are already in char16_t order and
                // copy as one block.
                if constexpr (std::endian::native == std::endian::little)
                    std::memcpy(q, p, 2 * take);
                else
                    for (std::size_t i = 0; i < take; ++i)
                        q[i] = static_cast<char16_t>(U16(p + 2 * i));
                pos_ += 2 * take;
            } else {
                for (std::size_t i = 0; i < take; ++i)
                    q[i] = static_cast<unsigned char>(p[i]); // Latin-1
                pos_ += take;
            }
            q += take;
            cch -= take;
        }
    }
    // A string with a 16-bit (or 8-bit) count, its flags, optional runs and phonetic block.
    void string(bool shortCount, std::u16string& out) {
        // Order: count, flags (bit 0 wide units, bit 3 runs, bit 2 phonetic block), the runs count
        // and block size when their bits are set, the characters, and then 4 bytes per run and the
        // block, both skipped.
        const std::size_t cch = shortCount ? u8() : u16();
        const std::uint8_t flags = u8();
        const std::uint16_t runs = (flags & 0x08) ? u16() : 0;
        const std::uint32_t ext = (flags & 0x04) ? u32() : 0;
        chars(cch, flags & 1, out);
        skip(std::uint64_t{runs} * 4);
        skip(ext);
    }

private:
    std::vector<std::string_view>& segs_;
    std::size_t si_ = 0;
    std::size_t pos_ = 0;
};

// Throws unless d holds at least n bytes; used before fixed-offset reads of a record body.
void Need(std::string_view d, std::size_t n) {
    if (d.size() < n)
        Damaged();
}

// Records that may stand between a formula with a text result and its STRING record.
bool BetweenFormulaAndString(std::uint16_t type) {
    // In readSheet any record not listed here clears a pending formula text result, so a later
    // STRING is no longer applied to that formula's cell.
    switch (type) {
    case kString:
    case kStringB2:
    case kShrFmla:
    case kArray:
    case kArrayB2:
    case kTable:
    case kTable2B2:
    case kTableB2:
        return true;
    default:
        return false;
    }
}

// At most 32767 units, never half a surrogate pair.
std::u16string_view Cut(std::u16string_view s) {
    // E.g. 40000 units with a high surrogate at index 32766 keep only 32766 units, so no unpaired
    // half remains.
    if (s.size() > 32767) {
        std::size_t n = 32767;
        if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
            --n;
        s = s.substr(0, n);
    }
    return s;
}

class BookReader {
public:
    // cellBudget_ starts at half the stream size because a cell takes at least 2 bytes, so the
    // cells reserved ahead never exceed what the stream could hold.
    BookReader(std::string_view stream, Book& book)
        : s_(stream)
        , book_(book)
        , cellBudget_(stream.size() / 2) {}

    void read() {
        Records recs(s_, 0);
        Record r;
        if (!recs.next(r))
            Damaged();
        checkBof(r, true);
        // Cleared so the lists hold only this file's entries in file order, plus the fillers added
        // below.
        book_.fonts.clear();
        book_.xfs.clear();
        std::vector<std::string_view> segs;
        while (recs.nextTopLevel(r)) {
            switch (r.type) {
            // Encrypted content cannot be parsed, so reading stops at once.
            case kFilePass:
                throw LoadError{kEncrypted};
            case kDateMode:
                Need(r.data, 2);
                book_.date1904 = U16(r.data.data()) != 0;
                break;
            case kFont:
                readFont(r.data);
                break;
            case kFormat: {
                // Body: a 2-byte format id, then a long string that may run into CONTINUE records;
                // a later FORMAT with the same id replaces the earlier code.
                Need(r.data, 2);
                segs.assign(1, r.data.substr(2));
                recs.continues(segs);
                SegReader sr(segs);
                std::u16string code;
                sr.string(false, code);
                book_.formats[U16(r.data.data())] = std::move(code);
                break;
            }
            case kXf:
                readXf(r.data);
                break;
            case kPalette: {
                Need(r.data, 2);
                // n entries of 4 bytes, with bytes 0-2 packed low to high into the color and byte
                // 3 ignored. All n must be present, but entries past 56 are ignored, so only slots
                // 8 to 63 are written.
                const std::size_t n = U16(r.data.data());
                Need(r.data, 2 + 4 * n);
                for (std::size_t i = 0; i < n && i < 56; ++i) {
                    const char* p = r.data.data() + 2 + 4 * i;
                    book_.palette[8 + i] =
                        static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8) |
                        (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16);
                }
                break;
            }
            case kBoundSheet: {
                Need(r.data, 8);
                // The sheet's BOF offset, read later by readSheet; only entries whose type byte is
                // 0 are kept, and other kinds of sheets are left out of the book.
                const std::uint32_t offset = U32(r.data.data());
                const std::uint8_t type = static_cast<std::uint8_t>(r.data[5]);
                segs.assign(1, r.data.substr(6));
                SegReader sr(segs);
                std::u16string name;
                sr.string(true, name);
                if (type == 0)
                    bounds_.push_back({offset, std::move(name)});
                break;
            }
            case kSst:
                // All following CONTINUE records join the SST, so strings crossing record
                // boundaries read as one sequence.
                segs.assign(1, r.data);
                recs.continues(segs);
                readSst(segs);
                break;
            default:
                break;
            }
        }
        // Pads to 5 fonts and 1 XF, so a file with few or none still has the low indexes.
        while (book_.fonts.size() < 5)
            book_.fonts.emplace_back();
        if (book_.xfs.empty())
            book_.xfs.emplace_back();
        // Sheets are read only after the whole globals substream, in BOUNDSHEET order, so every
        // shared string is known by then.
        for (auto& b : bounds_)
            readSheet(b.offset, std::move(b.name));
        // A workbook with no worksheets still gets one empty sheet named Sheet1.
        if (book_.sheets.empty()) {
            book_.sheets.push_back(std::make_unique<Sheet>());
            book_.sheets.back()->name = u"Sheet1";
        }
        book_.rebuildIndexes();
    }

private:
    void checkBof(const Record& r, bool globals) {
        // A BIFF2-4 BOF id at the start of the globals is reported as an older format rather than
        // damage; any other non-BOF record is damage.
        if (r.type != kBof) {
            if (globals && (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409))
                throw LoadError{kOlderFormat};
            Damaged();
        }
        Need(r.data, 4);
        // The first field is the version; values below 0x0600 are reported as the older format.
        const std::uint16_t vers = U16(r.data.data());
        if (vers < 0x0600)
            throw LoadError{kOlderFormat};
        (void)globals;
    }

    void readFont(std::string_view d) {
        // A 14-byte fixed part, then the name as a short string; 16 bytes is the least, giving an
        // empty name with its count and flags.
        Need(d, 16);
        Font f;
        const char* p = d.data();
        f.twips = U16(p);
        f.flags = U16(p + 2);
        f.color = U16(p + 4);
        f.weight = U16(p + 6);
        f.script = U16(p + 8);
        f.underline = static_cast<std::uint8_t>(p[10]);
        f.family = static_cast<std::uint8_t>(p[11]);
        f.charset = static_cast<std::uint8_t>(p[12]);
        std::vector<std::string_view> segs{d.substr(14)};
        SegReader sr(segs);
        sr.string(true, f.name);
        // File font index 4 is never used, so a filler goes in before the fifth record. Vector
        // index then equals the index XFs refer to, and the writer leaves index 4 out again.
        if (book_.fonts.size() == 4)
            book_.fonts.emplace_back(); // the index the file format never names
        book_.fonts.push_back(std::move(f));
    }

    void readXf(std::string_view d) {
        // A 20-byte body copied field by field; the writer puts the same fields back in the same
        // order.
        Need(d, 20);
        const char* p = d.data();
        Xf x;
        x.font = U16(p);
        x.fmt = U16(p + 2);
        x.prot = U16(p + 4);
        x.align = static_cast<std::uint8_t>(p[6]);
        x.rotation = static_cast<std::uint8_t>(p[7]);
        x.indent = static_cast<std::uint8_t>(p[8]);
        x.used = static_cast<std::uint8_t>(p[9]);
        x.border1 = U32(p + 10);
        x.border2 = U32(p + 14);
        x.colors = U16(p + 18);
        // XFs beyond 65535 are dropped, so the count fits the 16-bit index that cells carry.
        if (book_.xfs.size() < 0xFFFF)
            book_.xfs.push_back(x);
    }

    void readSst(std::vector<std::string_view>& segs) {
        SegReader sr(segs);
        // The first count (total references) is read and ignored; unique is the number of entries
        // expected.
        sr.u32();
        const std::uint32_t unique = sr.u32();
        std::size_t bytes = 0;
        for (auto s : segs)
            bytes += s.size();
        StringTable& strings = book_.strings;
        // sstBase_ is fixed by the first SST only, so LABELSST indexes map to consecutive table
        // ids from there.
        if (sstCount_ == 0)
            sstBase_ = strings.size();
        // Each entry takes at least 3 bytes (count and flags), so bytes / 3 + 1 bounds the entries
        // whatever unique claims.
        strings.reserve(std::min<std::size_t>(unique, bytes / 3 + 1), bytes);
        // Stops early, without error, if the data ends before unique entries are read.
        for (std::uint32_t i = 0; i < unique && !sr.atEnd(); ++i) {
            // Straight into the table's arena.
            const std::size_t cch = sr.u16();
            const std::uint8_t flags = sr.u8();
            const std::uint16_t runs = (flags & 0x08) ? sr.u16() : 0;
            const std::uint32_t ext = (flags & 0x04) ? sr.u32() : 0;
            // The characters are decoded straight into room for cch units, and only the Cut length
            // is committed, so each entry keeps at most 32767 units.
            char16_t* text = strings.appendRoom(cch);
            sr.charsTo(cch, flags & 1, text);
            sr.skip(std::uint64_t{runs} * 4);
            sr.skip(ext);
            strings.appendWritten(Cut(std::u16string_view(text, cch)).size());
            ++sstCount_;
        }
    }

    // Callers check the column against kMaxCol first. The reference is valid only until the next
    // at() on the sheet, which may move cells.
    Cell& cell(Sheet& sh, std::string_view d, std::size_t need) {
        Need(d, need);
        const std::uint16_t row = U16(d.data()), col = U16(d.data() + 2);
        Cell& c = sh.at(col, row);
        c.xf = U16(d.data() + 4);
        return c;
    }

    void setText(Cell& c, std::u16string_view text) {
        c.type = CellType::Text;
        c.str = book_.strings.intern(Cut(text));
    }

    // The offset must point at a BOF inside the stream. The sheet joins the book only after all
    // its records are read, so a throw leaves no partial sheet.
    void readSheet(std::uint32_t offset, std::u16string name) {
        if (offset >= s_.size() || s_.size() - offset < 4 || U16(s_.data() + offset) != kBof)
            Damaged();
        auto owned = std::make_unique<Sheet>();
        Sheet& sh = *owned;
        sh.name = std::move(name);
        Records recs(s_, offset);
        Record r;
        recs.next(r);
        checkBof(r, false);
        std::vector<std::string_view> segs;
        std::u16string text;
        bool pendingString = false; // a formula whose text result follows in STRING
        // Row and column rather than a Cell reference, because at() may move cells before the
        // STRING arrives.
        int pendingRow = 0, pendingCol = 0;
        while (recs.nextTopLevel(r)) {
            const std::string_view d = r.data;
            if (pendingString && !BetweenFormulaAndString(r.type))
                pendingString = false;
            switch (r.type) {
            case kDefaultRowHeight:
                Need(d, 4);
                // Bytes 2-3 hold the height, with the top bit masked off.
                sh.defaultRowTwips = U16(d.data() + 2) & 0x7FFF;
                break;
            case kColInfo: {
                Need(d, 6);
                const int first = U16(d.data());
                // Columns past kMaxCol are clamped away, and a first above last writes nothing.
                const int last = std::min<int>(U16(d.data() + 2), kMaxCol);
                for (int c = first; c <= last; ++c)
                    sh.widths[c] = U16(d.data() + 4);
                break;
            }
            case kRow: {
                Need(d, 16);
                const std::uint16_t rw = U16(d.data());
                if (sh.rows.size() <= rw)
                    sh.rows.resize(rw + 1);
                Row& row = sh.rows[rw];
                // Room for the row's cells (its first and last column + 1) up front, within what
                // the rest of the stream could hold (a cell takes 2 bytes at the least).
                const std::size_t first = U16(d.data() + 2),
                                  end = std::min<std::size_t>(U16(d.data() + 4), 256);
                // Only for a row with no cells yet and within the budget; e.g. first 0 and end 10
                // reserve 10 cells and lower the budget by 10.
                if (row.cells.empty() && end > first && end - first <= cellBudget_) {
                    sh.reserveCells(rw, end - first);
                    cellBudget_ -= end - first;
                }
                // Marks that the file had a ROW record, so the writer emits one again even for a
                // row without cells.
                row.hasObject = true;
                row.twips = U16(d.data() + 6) & 0x7FFF;
                // Option bit 0x40 marks a custom height, and the writer sets the same bit back.
                row.custom = (U16(d.data() + 12) & 0x40) != 0;
                break;
            }
            case kMergedCells: {
                Need(d, 2);
                const std::size_t n = U16(d.data());
                Need(d, 2 + 8 * n);
                for (std::size_t i = 0; i < n; ++i) {
                    const char* p = d.data() + 2 + 8 * i;
                    // Each 8-byte entry is first row, last row, first column, last column;
                    // inverted or out-of-range areas are skipped.
                    Area a{U16(p + 4), U16(p), U16(p + 6), U16(p + 2)};
                    if (a.r1 > a.r2 || a.c1 > a.c2 || a.c2 > kMaxCol)
                        continue;
                    sh.merges.push_back(a);
                }
                break;
            }
            case kLabelSst: {
                Need(d, 10);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                Cell& c = cell(sh, d, 10);
                const std::uint32_t idx = U32(d.data() + 6);
                c.type = CellType::Text;
                // An index outside this file's SST gives empty text instead of failing.
                c.str = idx < sstCount_ ? sstBase_ + idx : book_.strings.intern(u"");
                break;
            }
            case kLabel:
            case kRString: {
                Need(d, 6);
                segs.assign(1, d.substr(6));
                recs.continues(segs);
                SegReader sr(segs);
                // Only the count, flags and characters are read; anything after them, such as
                // RSTRING's runs, is ignored.
                const std::size_t cch = sr.u16();
                const std::uint8_t flags = sr.u8();
                sr.chars(cch, flags & 1, text);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                setText(cell(sh, d, 6), text);
                break;
            }
            case kNumber: {
                Need(d, 14);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                Cell& c = cell(sh, d, 14);
                c.type = CellType::Number;
                c.num = F64(d.data() + 6);
                break;
            }
            case kRk: {
                Need(d, 10);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                Cell& c = cell(sh, d, 10);
                c.type = CellType::Number;
                c.num = DecodeRk(U32(d.data() + 6));
                break;
            }
            case kMulRk:
            case kMulBlank: {
                // Body: row, first column, one entry per column (XF plus RK value, or XF alone),
                // and the last column in the final 2 bytes. E.g. a 3-cell MULRK is 6 + 3 * 6 = 24
                // bytes with last - first + 1 = 3, and any mismatch is damage.
                const std::size_t each = r.type == kMulRk ? 6 : 2;
                Need(d, 6);
                const std::uint16_t row = U16(d.data()), first = U16(d.data() + 2);
                const std::uint16_t last = U16(d.data() + d.size() - 2);
                if ((d.size() - 6) % each != 0 || last < first ||
                    static_cast<std::size_t>(last - first + 1) != (d.size() - 6) / each)
                    Damaged();
                // Columns beyond kMaxCol are dropped, while the earlier ones are still set.
                for (int col = first; col <= last && col <= kMaxCol; ++col) {
                    const char* p = d.data() + 4 + each * (col - first);
                    Cell& c = sh.at(col, row);
                    c.xf = U16(p);
                    if (r.type == kMulRk) {
                        c.type = CellType::Number;
                        c.num = DecodeRk(U32(p + 2));
                    } else {
                        c.type = CellType::Blank;
                    }
                }
                break;
            }
            case kBlank: {
                Need(d, 6);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                cell(sh, d, 6).type = CellType::Blank;
                break;
            }
            case kBoolErr: {
                Need(d, 8);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                Cell& c = cell(sh, d, 8);
                // Byte 6 is the value, and a nonzero byte 7 marks an error code rather than a
                // boolean.
                c.type = d[7] ? CellType::Error : CellType::Bool;
                c.small = static_cast<std::uint8_t>(d[6]);
                break;
            }
            case kFormula:
            case kFormula3:
            case kFormula4: {
                // The cached result is all that is read: row, column, XF, result, flags.
                Need(d, 16);
                if (U16(d.data() + 2) > kMaxCol)
                    break;
                Cell& c = cell(sh, d, 16);
                const char* v = d.data() + 6;
                // An 8-byte result whose top two bytes are 0xFFFF is not a number; byte 0 then
                // gives its kind, with the value in byte 2.
                if (U16(v + 6) == 0xFFFF) {
                    switch (static_cast<std::uint8_t>(v[0])) {
                    case 0:
                        // Empty text until the STRING record that carries the result.
                        setText(c, u"");
                        pendingString = true;
                        pendingRow = U16(d.data());
                        pendingCol = U16(d.data() + 2);
                        break;
                    case 1:
                        c.type = CellType::Bool;
                        c.small = static_cast<std::uint8_t>(v[2]) != 0;
                        break;
                    case 2:
                        c.type = CellType::Error;
                        c.small = static_cast<std::uint8_t>(v[2]);
                        break;
                    default:
                        // Any other kind becomes empty text.
                        setText(c, u"");
                        break;
                    }
                } else {
                    c.type = CellType::Number;
                    c.num = F64(v);
                }
                break;
            }
            case kStringB2:
                if (!pendingString)
                    break; // elsewhere the id means nothing in BIFF8
                [[fallthrough]];
            case kString: {
                segs.assign(1, d);
                recs.continues(segs);
                SegReader sr(segs);
                const std::size_t cch = sr.u16();
                const std::uint8_t flags = sr.u8();
                sr.chars(cch, flags & 1, text);
                // A STRING with no pending formula is read and then dropped.
                if (pendingString) {
                    // at() may have moved cells since; look the cell up again.
                    Cell& c = sh.at(pendingCol, pendingRow);
                    setText(c, text);
                    pendingString = false;
                }
                break;
            }
            default:
                break;
            }
        }
        book_.sheets.push_back(std::move(owned));
    }

    // A worksheet's BOF offset and name, kept until the globals substream is done.
    struct Bound {
        std::uint32_t offset;
        std::u16string name;
    };
    std::string_view s_;
    Book& book_;
    std::size_t cellBudget_; // cells that may still be reserved ahead of their records
    std::vector<Bound> bounds_;
    // The shared strings are the ids sstBase_ .. sstBase_ + sstCount_ - 1 of the book's table.
    std::uint32_t sstBase_ = 0;
    std::uint32_t sstCount_ = 0;
};

} // namespace

// With bit 1 set, the top 30 bits are a signed integer: 22 = (5 << 2) | 2 gives 5. With it clear,
// they are the top 30 bits of a double whose other bits are zero. Bit 0 divides by 100, so (150 <<
// 2) | 3 gives 1.5.
double DecodeRk(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// Tries integer, truncated double, integer hundredths and truncated double hundredths in that
// order. A form is kept only if DecodeRk gives back the same bits, compared with memcmp rather
// than ==, so -0 and 0 stay apart.
std::optional<std::uint32_t> EncodeRk(double v) {
    auto same = [v](std::uint32_t rk) {
        const double d = DecodeRk(rk);
        return std::memcmp(&d, &v, 8) == 0;
    };
    if (!std::isfinite(v))
        return std::nullopt;
    // The 30-bit signed range, -2^29 to 2^29 - 1; e.g. -3 becomes 0xFFFFFFF6, whose arithmetic
    // shift by 2 gives -3 again.
    if (v >= -536870912.0 && v <= 536870911.0 && v == static_cast<double>(static_cast<std::int32_t>(v))) {
        const auto rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 2;
        if (v != 0 || same(rk)) // a whole number decodes exactly; only -0 does not come back
            return rk;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // The low 34 bits must be zero: 32 are dropped and 2 hold the flags. E.g. -0
    // (0x8000000000000000) fails the integer form and comes out here as 0x80000000, and 1.5 comes
    // out as 0x3FF80000.
    if ((bits & 0x3FFFFFFFFull) == 0) {
        const auto rk = static_cast<std::uint32_t>(bits >> 32);
        if (same(rk))
            return rk;
    }
    const double h = v * 100;
    if (h >= -536870912.0 && h <= 536870911.0 && h == std::nearbyint(h)) {
        const auto rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(h)) << 2) | 3;
        if (same(rk))
            return rk;
    }
    std::memcpy(&bits, &h, 8);
    // For a huge v, h can overflow to infinity, which is never encoded.
    if (std::isfinite(h) && (bits & 0x3FFFFFFFFull) == 0) {
        const auto rk = static_cast<std::uint32_t>(bits >> 32) | 1;
        if (same(rk))
            return rk;
    }
    return std::nullopt;
}

void ReadBiff(std::string_view stream, Book& book) {
    BookReader(stream, book).read();
}

} // namespace kxxls
