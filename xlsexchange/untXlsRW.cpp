// The 32 exports of libKxXlsRW.so over one process-global workbook: their argument checks, the
// range setters and the file I/O; what a cell shows and how a typed text reads is CellText's. Every
// export catches everything: nothing thrown inside may cross into the caller.
#include "KxXlsRW.h"

#include "Biff.h"
#include "CellText.h"
#include "CompoundFile.h"
#include "NumberFormat.h"
#include "XlsBook.h"

#include "kx/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// C linkage keeps the export names unmangled for dlsym, and default visibility exports them even
// when the library hides its symbols by default.
#define KX_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kxxls;

namespace {

// The one workbook every export works on, with the display helper whose remembered formats belong
// to that workbook.
struct State {
    Book book;
    CellText text;
    // The cell asked for last, to tell a walk down a column.
    const Sheet* lastSheet = nullptr;
    // lastCol and lastRow are set by each GetCellValue; with lastSheet they show a step one row
    // down the same column.
    int lastCol = -1;
    int lastRow = -1;

    // Open replaces the book, so the formats CellText remembers may no longer match, and a new
    // sheet could sit at the old one's address and pass for the same walk.
    void resetCache() {
        text.forgetFormats();
        lastSheet = nullptr;
    }
};

// Null before Initia and after Fini; every export checks it, directly or through SheetOf, before
// touching the book.
std::unique_ptr<State> g;

// ---- small helpers

std::int64_t RoundDivEven(std::int64_t n, std::int64_t d) {
    // Floor division first: C++ truncates toward zero, so a negative remainder moves q down one.
    // Then an exact half rounds to the even quotient. Example: 5/2 gives q 2, r 1, a tie with q
    // even, so 2; 7/2 gives 4; -5/2 becomes q -3, r 1, odd, so -2. d must be positive.
    std::int64_t q = n / d, r = n % d;
    if (r < 0) {
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return q;
}

bool InCell(int col, int row) {
    return col >= 0 && col <= kMaxCol && row >= 0 && row <= kMaxRow;
}

// A handle counts only while it is the address of a sheet in the current book, so it is never
// dereferenced before it has been matched.
Sheet* SheetOf(void* handle) {
    return g ? g->book.sheetOf(handle) : nullptr;
}

// Lowest index of 8-63 nearest to the colour by |dR| + |dG| + |dB|.
std::uint16_t NearestIndex(std::uint32_t color) {
    // Only palette entries 8-63 are candidates. The starting distance exceeds the largest possible
    // sum, 3 x 255 = 765, and the strict < keeps the lower index on a tie.
    const Palette& p = g->book.palette;
    int best = 8;
    long bestDist = 16777215;
    for (int i = 8; i <= 63; ++i) {
        long dist = 0;
        for (int k = 0; k < 3; ++k)
            dist += std::labs(static_cast<long>((color >> (8 * k)) & 0xFF) -
                              static_cast<long>((p[i] >> (8 * k)) & 0xFF));
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    return static_cast<std::uint16_t>(best);
}

// Point size S of font 0 (S < 1 counts as 12) and its pixel height H at 96 dpi.
void FontMetrics(std::int64_t& S, std::int64_t& H) {
    // Integer points, so 250 twips gives 12. H is S x 96 / 72 rounded: S 12 gives exactly 16, and
    // S 11 gives (2112 + 72) / 144 = 15.
    S = g->book.font(0).twips / 20;
    if (S < 1)
        S = 12;
    H = (2 * S * 96 + 72) / (2 * 72); // MulDiv, halves away from zero
}

// The corners are swapped into order, a rectangle lying wholly off the sheet is refused, and the
// rest is clipped. Example: (300, 5, -10, 2) becomes columns -10..300 and rows 2..5, then columns
// 0..255.
bool Normalize(int& c1, int& r1, int& c2, int& r2) {
    if (c1 > c2)
        std::swap(c1, c2);
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > kMaxCol || r1 > kMaxRow || c2 < 0 || r2 < 0)
        return false;
    c1 = std::max(c1, 0);
    r1 = std::max(r1, 0);
    c2 = std::min(c2, kMaxCol);
    r2 = std::min(r2, kMaxRow);
    return true;
}

// Finds or plans fonts and XFs for one range call without changing the book; applies at the end.
class FormatPlan {
public:
    explicit FormatPlan(Book& b)
        : book_(b) {}

    // Checks the book, then the fonts already planned in this call, so equal requests share one
    // new index. A new font gets the index it will have once commit() appends the planned fonts in
    // order. The limit leaves out the placeholder: with 500 fonts in the book and none planned,
    // 499 < 500 allows one more, and the request after it gets none.
    std::optional<std::uint16_t> font(const Font& f) {
        const int found = book_.findFont(f);
        if (found >= 0)
            return static_cast<std::uint16_t>(found);
        for (std::size_t i = 0; i < newFonts_.size(); ++i)
            if (newFonts_[i] == f)
                return static_cast<std::uint16_t>(book_.fonts.size() + i);
        // The placeholder at 4 is no font of the file.
        if (book_.fonts.size() - 1 + newFonts_.size() >= static_cast<std::size_t>(kMaxFonts) ||
            book_.fonts.size() + newFonts_.size() > 0xFFFF)
            return std::nullopt;
        newFonts_.push_back(f);
        return static_cast<std::uint16_t>(book_.fonts.size() + newFonts_.size() - 1);
    }

    // Looks things up in the same order as font(). XFs 0-15 do not count toward the limit: with
    // 4015 XFs there are 3999 cell formats, so one more may be planned.
    std::optional<std::uint16_t> xf(const Xf& x) {
        const int found = book_.findXf(x);
        if (found >= 0)
            return static_cast<std::uint16_t>(found);
        auto it = pendingXf_.find(x);
        if (it != pendingXf_.end())
            return it->second;
        const std::size_t cellXfs = book_.xfs.size() > kFirstCellXf ? book_.xfs.size() - kFirstCellXf : 0;
        if (cellXfs + newXfs_.size() >= static_cast<std::size_t>(kMaxCellXfs))
            return std::nullopt;
        const auto index = static_cast<std::uint16_t>(book_.xfs.size() + newXfs_.size());
        newXfs_.push_back(x);
        pendingXf_.emplace(x, index);
        return index;
    }

    // Capacity comes first, so the vector appends in commit() cannot fail on reallocation halfway
    // through.
    void reserve() {
        ReserveMore(book_.fonts, newFonts_.size());
        ReserveMore(book_.xfs, newXfs_.size());
    }
    // The indexes handed out by font() and xf() hold only if the appends happen in exactly this
    // order, with nothing added in between.
    void commit() {
        for (const Font& f : newFonts_)
            book_.addFont(f);
        for (const Xf& x : newXfs_)
            book_.addXf(x);
    }

private:
    Book& book_;
    std::vector<Font> newFonts_;
    std::vector<Xf> newXfs_;
    // Planned XFs are kept by value, so every cell of the range that asks for the same new format
    // gets one index.
    std::unordered_map<Xf, std::uint16_t, XfHash> pendingXf_;
};

// Applies `change` (old XF, position class, plan) -> new XF to every position of a rectangle.
// Position class bits: 1 first column, 2 first row, 4 last column, 8 last row.
template <class Change> void ApplyFormat(void* handle, int c1, int r1, int c2, int r2, Change change) {
    Sheet* sh = SheetOf(handle);
    if (!sh || !Normalize(c1, r1, c2, r2))
        return;
    Book& book = g->book;
    FormatPlan plan(book);
    // The key puts the old XF above four class bits. A large range with few distinct formats
    // therefore calls change only a handful of times, and both passes get the same answer for
    // every cell.
    std::unordered_map<std::uint32_t, int> memo; // (old XF, class) -> new XF, -1 = keep
    auto target = [&](const Cell* cell, int cls) {
        // An absent cell is judged as if it had the default format 15.
        const std::uint16_t old = cell ? cell->xf : kDefaultXf;
        const std::uint32_t key = (std::uint32_t{old} << 4) | static_cast<std::uint32_t>(cls);
        auto it = memo.find(key);
        if (it != memo.end())
            return it->second;
        Xf x = book.xfOf(cell);
        const std::optional<Xf> nx = change(x, cls, plan);
        // Stays -1 when change declines or the XF limit is reached: the cell keeps its format, and
        // an absent cell is not created.
        int result = -1;
        if (nx) {
            if (auto idx = plan.xf(*nx))
                result = *idx;
        }
        memo.emplace(key, result);
        return result;
    };
    // A one-cell range gets 15 (all four bits); the centre cell of a 3 x 3 range gets 0.
    auto classOf = [&](int c, int r) {
        return (c == c1 ? 1 : 0) | (r == r1 ? 2 : 0) | (c == c2 ? 4 : 0) | (r == r2 ? 8 : 0);
    };
    // Plan, and make room, before anything visible changes.
    for (int r = r1; r <= r2; ++r) {
        // Counts the cells this row must gain, so one reserveCells call covers them all. Capacity
        // at least doubles, so repeated range calls on one row do not move it every time.
        std::size_t adds = 0;
        for (int c = c1; c <= c2; ++c) {
            const Cell* cell = sh->find(c, r);
            if (target(cell, classOf(c, r)) >= 0 && !cell)
                ++adds;
        }
        if (adds) {
            // The new rows carry no cells, so lastRow and lastCol stay as they were.
            if (sh->rows.size() <= static_cast<std::size_t>(r))
                sh->rows.resize(r + 1);
            const CellRow& cells = sh->rows[r].cells;
            if (cells.capacity() < cells.size() + adds)
                sh->reserveCells(r, std::max(cells.size() + adds, cells.capacity() * 2));
        }
    }
    // Fonts and XFs reach the book before any cell names their index.
    plan.reserve();
    plan.commit();
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            // Looked up again because reserveCells may have moved the row's cells. Cells absent in
            // the first pass are created here by at(), in the room reserved above.
            const Cell* cell = sh->find(c, r);
            const int nx = target(cell, classOf(c, r));
            if (nx >= 0)
                sh->at(c, r).xf = static_cast<std::uint16_t>(nx);
        }
}

// Every setter passes its result through here. Protection keeps its two low bits and loses the
// rest, which gives the parent 0 the header describes, and used becomes 0xFC whatever it held.
Xf AsCellXf(Xf x) {
    x.prot &= 0x0003; // a cell format with parent 0
    x.used = 0xFC;
    return x;
}

// Whatever was thrown is dropped. The export returns with any output it had not yet written left
// as it was, though steps finished before the throw stay done.
template <class F> void Guard(F f) {
    try {
        f();
    } catch (...) {
    }
}

// A file's bytes for Open: a regular file is mapped privately (read-only, its pages filled at
// once), anything else is read into a buffer. Either way the bytes stay valid until destruction.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (map_)
            ::munmap(map_, size_);
    }

    // A null path opens the empty path, which fails, so it is reported as kCannotRead like a
    // missing file. The descriptor is closed right after load() because a mapping outlives it.
    int32_t open(const char* path) {
        const int fd = ::open(path ? path : "", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return kCannotRead;
        const int32_t st = load(fd);
        ::close(fd);
        return st;
    }
    std::string_view view() const {
        return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(buffer_);
    }

private:
    int32_t load(int fd) {
        struct stat st;
        // A directory can be opened read-only but cannot be read as a file, so it is refused here.
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
            return kCannotRead;
        // Checked before any mapping or reading, so an oversized regular file costs no memory.
        if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
            return kDamaged;
        // mmap refuses a zero-length mapping, so an empty file goes to readAll and yields no
        // bytes.
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                             MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) {
                map_ = p;
                size_ = static_cast<std::size_t>(st.st_size);
                return kDone;
            }
        }
        // A failed mapping falls back to reading. Regular files start with a buffer of their size
        // plus one; pipes and devices, whose size says nothing, start at 64 KiB.
        return readAll(fd, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    }

    int32_t readAll(int fd, std::size_t guess) {
        // One byte more than the size shows a file that grew meanwhile.
        buffer_.resize(guess);
        std::size_t used = 0;
        for (;;) {
            // The buffer doubles, capped at one byte past the limit, so a stream longer than
            // kMaxFileBytes is seen and refused rather than cut.
            if (used == buffer_.size())
                buffer_.resize(std::min(buffer_.size() * 2, kMaxFileBytes + 1));
            const ssize_t n = ::read(fd, buffer_.data() + used, buffer_.size() - used);
            // A read interrupted by a signal is simply retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return kCannotRead;
            if (n == 0)
                break;
            used += static_cast<std::size_t>(n);
            if (used > kMaxFileBytes)
                return kDamaged;
        }
        // Drops the unused tail, so view() shows only the bytes read.
        buffer_.resize(used);
        return kDone;
    }

    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string buffer_;
};

int32_t SaveTo(const char* path) {
    const std::string target = path ? path : "";
    // The whole book is serialized before any file is touched, so a failure here leaves the target
    // as it was.
    const PodBuffer<char> stream = WriteBiff(g->book);
    const CompoundParts parts = MakeCompoundParts(stream.size());
    // Written whole beside the target and renamed over it; a failure leaves the target as it was.
    const std::string zeros(parts.padding, '\0');
    const std::string_view pieces[] = {parts.head, stream.view(), zeros, parts.tail};
    const int error = kx::SaveFileAtomically(target, pieces);
    if (error == 0)
        return kDone;
    // errno carries the error SaveFileAtomically reported, for a caller that wants more than
    // kCannotWrite.
    errno = error; // why, for the caller
    return kCannotWrite;
}

// The file is parsed into a fresh Book, and the current one is replaced only after ReadBiff
// returns. A LoadError, bad_alloc or unreadable file therefore leaves the workbook and its sheet
// handles as they were.
int32_t OpenFrom(const char* path) {
    auto book = std::make_unique<Book>();
    {
        // The file's bytes and storage are released when this block ends, before the book is
        // installed, so nothing in the book may point into them.
        FileBytes file;
        if (const int32_t st = file.open(path); st != kDone)
            return st;
        std::string storage; // the stream, when its sectors are not in one run
        ReadBiff(ReadWorkbookStream(file.view(), storage), *book);
    }
    // The old sheets are destroyed here, so handles to them must be fetched again with GetSheet.
    g->book = std::move(*book);
    g->resetCache();
    return kDone;
}

} // namespace

// ---- lifecycle

KX_EXPORT void Initia(int32_t) {
    // The new state is built before the old one goes, so a failed allocation keeps the previous
    // workbook. A successful call discards that workbook and every handle into it. The argument is
    // ignored.
    Guard([] {
        auto fresh = std::make_unique<State>();
        g = std::move(fresh);
    });
}

KX_EXPORT void Fini(void) {
    Guard([] { g.reset(); });
}

KX_EXPORT int32_t Save(const char* path) {
    try {
        if (!g)
            return kNoWorkbook;
        return SaveTo(path);
    } catch (const std::bad_alloc&) {
        return kInternal;
    } catch (...) {
        return kInternal;
    }
}

KX_EXPORT int32_t Open(const char* path) {
    try {
        if (!g)
            return kNoWorkbook;
        // LoadError carries the status of a file that is damaged or cannot be read; anything else
        // becomes kInternal.
        return OpenFrom(path);
    } catch (const LoadError& e) {
        return e.status;
    } catch (...) {
        return kInternal;
    }
}

// ---- sheets

KX_EXPORT void AddSheet(void** sheet) {
    // Default names start at the sheet count + 1 and step on while an existing name matches,
    // ignoring ASCII case. Example: with "Sheet1" and "sheet2" the new sheet is "Sheet3"; had a
    // third sheet been named "SHEET3", it would be "Sheet4".
    Guard([&] {
        if (!g)
            return;
        Book& b = g->book;
        auto s = std::make_unique<Sheet>();
        auto nameTaken = [&](const std::u16string& n) {
            return std::any_of(b.sheets.begin(), b.sheets.end(), [&](const auto& o) {
                if (o->name.size() != n.size())
                    return false;
                for (std::size_t i = 0; i < n.size(); ++i) {
                    char16_t a = o->name[i], c = n[i];
                    if (a >= u'A' && a <= u'Z')
                        a += 32;
                    if (c >= u'A' && c <= u'Z')
                        c += 32;
                    if (a != c)
                        return false;
                }
                return true;
            });
        };
        for (std::size_t n = b.sheets.size() + 1;; ++n) {
            const std::string name = "Sheet" + std::to_string(n);
            s->name.assign(name.begin(), name.end());
            if (!nameTaken(s->name))
                break;
        }
        // Room is made first, so the push_back cannot throw and the sheet is either added whole or
        // not at all.
        ReserveMore(b.sheets, 1);
        void* handle = s.get();
        b.sheets.push_back(std::move(s));
        // The handle is the Sheet's address, written only once the sheet is in the book.
        if (sheet)
            *sheet = handle;
    });
}

KX_EXPORT void GetSheetCount(int32_t* count) {
    Guard([&] {
        if (g && count)
            *count = static_cast<int32_t>(g->book.sheets.size());
    });
}

KX_EXPORT void GetSheet(uint32_t index, void** sheet) {
    Guard([&] {
        // An index out of range leaves *sheet as it was.
        if (g && sheet && index < g->book.sheets.size())
            *sheet = g->book.sheets[index].get();
    });
}

KX_EXPORT void SetSheetName(void* sheet, const char* name) {
    Guard([&] {
        // The new name is not checked against other sheets' names here, unlike AddSheet's
        // defaults.
        if (Sheet* s = SheetOf(sheet))
            s->name = Utf16(name);
    });
}

KX_EXPORT int32_t GetName(void* sheet, char* buffer, int32_t* size) {
    try {
        Sheet* s = SheetOf(sheet);
        if (!s)
            return 1;
        // Returns 1 for an unknown sheet or any failure; otherwise whatever Deliver returns for
        // the name converted by Cp936.
        return Deliver(Cp936(s->name), buffer, size);
    } catch (...) {
        return 1;
    }
}

KX_EXPORT void GetRowCount(void* sheet, int32_t* rows) {
    Guard([&] {
        // Reports at least 1, even for a sheet without cells. SetRowHeight does not change
        // lastRow, so a row given only a height is not counted.
        if (Sheet* s = SheetOf(sheet); s && rows)
            *rows = s->lastRow >= 0 ? s->lastRow + 1 : 1;
    });
}

KX_EXPORT void GetColCount(void* sheet, int32_t* cols) {
    Guard([&] {
        if (Sheet* s = SheetOf(sheet); s && cols)
            *cols = s->lastCol >= 0 ? s->lastCol + 1 : 1;
    });
}

// ---- cells

KX_EXPORT void SetCellValue(void* sheet, int32_t col, int32_t row, int32_t kind, const char* text) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        // kind must be 0-3, and ParseTypedText decides from kind and text whether the value is a
        // number.
        if (!s || !InCell(col, row) || kind < 0 || kind > 3)
            return;
        const std::string_view t = text ? std::string_view(text) : std::string_view();
        double number = 0;
        const bool isNumber = ParseTypedText(kind, t, number);
        // Text is interned before the cell is created, so a throw there leaves the sheet
        // unchanged. Empty text still creates the cell, as a blank that keeps its format.
        const std::uint32_t str = !isNumber && !t.empty() ? InternText(g->book.strings, t) : 0;
        s->reserveFor(col, row);
        Cell& c = s->at(col, row); // cannot throw after reserveFor
        if (isNumber) {
            c.type = CellType::Number;
            c.num = number;
        } else if (t.empty()) {
            c.type = CellType::Blank;
        } else {
            c.type = CellType::Text;
            c.str = str;
        }
    });
}

// The fourth argument is not used; the result is 1 for an unknown sheet or a failure.
KX_EXPORT int32_t GetCellValue(void* sheet, int32_t col, int32_t row, int32_t, char* buffer, int32_t* size) {
    try {
        Sheet* s = SheetOf(sheet);
        if (!s)
            return 1;
        const Cell* c = InCell(col, row) ? s->find(col, row) : nullptr;
        State& st = *g;
        // The grid reads column by column, so the cells a few rows down are asked for next; in a
        // large sheet neither they nor their texts are in the cache. Fetching them ahead (a hint
        // only, nothing changes) hides most of that wait: the cell 16 rows down, the text's place
        // of the one 8 rows down, the text of the one 4 rows down.
        const StringTable& strings = st.book.strings;
        // Only a step one row down the same column of the same sheet counts as a walk.
        if (st.lastSheet == s && st.lastCol == col && st.lastRow + 1 == row) {
            // peek does no search, so in a row with gaps it may hand back another column's cell;
            // that costs only a wasted hint.
            if (const Cell* d = s->peek(col, row + 16))
                __builtin_prefetch(d);
            if (const Cell* d = s->peek(col, row + 8); d && d->type == CellType::Text)
                strings.prefetchPlace(d->str);
            if (const Cell* d = s->peek(col, row + 4); d && d->type == CellType::Text)
                strings.prefetchText(d->str);
        }
        st.lastSheet = s;
        st.lastCol = col;
        st.lastRow = row;
        // A position outside the sheet, or one without a cell, goes to deliver as null.
        return st.text.deliver(st.book, c, buffer, size);
    } catch (...) {
        return 1;
    }
}

// ---- columns and rows

KX_EXPORT void SetColWidth(void* sheet, int32_t col, int32_t pixels) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || col < 0 || col > kMaxCol)
            return;
        // 32 units to a pixel, clamped to 0-65280: 80 pixels store 2560, and a negative width
        // stores 0.
        s->widths[col] =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{pixels} * 32, 0, 65280));
    });
}

KX_EXPORT void GetColWidth(void* sheet, int32_t col, int32_t* pixels) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !pixels)
            return;
        // A width of -1 means unset and reads as the default: 2500 / 32 = 78.125, so 78 pixels.
        const std::int32_t units =
            (col >= 0 && col <= kMaxCol && s->widths[col] >= 0) ? s->widths[col] : kDefaultColUnits;
        *pixels = static_cast<int32_t>(RoundDivEven(units, 32));
    });
}

KX_EXPORT void SetRowHeight(void* sheet, int32_t row, int32_t pixels) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || row < 0 || row > kMaxRow)
            return;
        std::int64_t S, H;
        FontMetrics(S, H);
        // twips = pixels x 20 x S / H, rounded half to even and clamped to 2-8192. With font 0 at
        // 12 points (H 16), 20 pixels give 300 twips.
        const std::int64_t twips =
            std::clamp<std::int64_t>(RoundDivEven(std::int64_t{pixels} * 20 * S, H), 2, 8192);
        if (s->rows.size() <= static_cast<std::size_t>(row))
            s->rows.resize(row + 1);
        Row& r = s->rows[row];
        // hasObject makes GetRowHeight use this row's twips instead of the sheet default; custom
        // is set unless the height equals 255.
        r.hasObject = true;
        r.twips = static_cast<std::uint16_t>(twips);
        r.custom = twips != 255;
    });
}

KX_EXPORT void GetRowHeight(void* sheet, int32_t row, int32_t* pixels) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !pixels)
            return;
        std::int64_t S, H;
        FontMetrics(S, H);
        // pixels = H x twips / (20 x S): the default 255 twips, with S 12 and H 16, gives 4080 /
        // 240 = 17.
        std::int64_t twips = s->defaultRowTwips;
        if (row >= 0 && static_cast<std::size_t>(row) < s->rows.size() && s->rows[row].hasObject)
            twips = s->rows[row].twips;
        *pixels = static_cast<int32_t>(RoundDivEven(H * twips, 20 * S));
    });
}

// ---- merged areas

KX_EXPORT void Merge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !Normalize(col1, row1, col2, row2))
            return;
        // A single cell is not merged.
        if (col1 == col2 && row1 == row2)
            return;
        // An area that overlaps any held one is refused whole, so Merge never adds an overlap.
        for (const Area& a : s->merges)
            if (a.c1 <= col2 && col1 <= a.c2 && a.r1 <= row2 && row1 <= a.r2)
                return;
        s->merges.push_back({static_cast<std::uint16_t>(col1), static_cast<std::uint16_t>(row1),
                             static_cast<std::uint16_t>(col2), static_cast<std::uint16_t>(row2)});
    });
}

KX_EXPORT void UnMerge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !Normalize(col1, row1, col2, row2))
            return;
        // Only areas lying wholly inside the rectangle are removed; one that crosses its edge
        // stays.
        std::erase_if(s->merges, [&](const Area& a) {
            return a.c1 >= col1 && a.c2 <= col2 && a.r1 >= row1 && a.r2 <= row2;
        });
    });
}

KX_EXPORT void GetMergeCellCount(void* sheet, int32_t* count) {
    Guard([&] {
        if (Sheet* s = SheetOf(sheet); s && count)
            *count = static_cast<int32_t>(s->merges.size());
    });
}

KX_EXPORT void GetMergeCell(void* sheet, uint32_t index, int32_t* col1, int32_t* row1, int32_t* col2,
                            int32_t* row2) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || index >= s->merges.size())
            return;
        const Area& a = s->merges[index];
        if (col1)
            *col1 = a.c1;
        if (row1)
            *row1 = a.r1;
        if (col2)
            *col2 = a.c2;
        if (row2)
            *row2 = a.r2;
    });
}

// ---- formats

KX_EXPORT void SetFont(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t charset,
                       const char* name, int32_t size, int32_t bold, int32_t italic, int32_t strikeOut,
                       int32_t underline) {
    Guard([&] {
        if (!SheetOf(sheet))
            return;
        // The name is converted once and cut to 255 units, outside the per-format change.
        const std::u16string fontName(CutUnits(Utf16(name), 255));
        ApplyFormat(sheet, col1, row1, col2, row2,
                    [&](const Xf& old, int, FormatPlan& plan) -> std::optional<Xf> {
                        // Starts from the cell's current font, so colour, script and family carry
                        // over.
                        Font f = g->book.fontOf(old);
                        f.charset = static_cast<std::uint8_t>(charset & 0xFF);
                        f.name = fontName;
                        // A size of 0 or less keeps the old size; any other size is clamped to
                        // 1-409 points, 20-8180 twips.
                        if (size > 0)
                            f.twips = static_cast<std::uint16_t>(std::clamp(size, 1, 409) * 20);
                        f.weight = bold ? 700 : 400;
                        // Clears the bold, italic and strike-out bits (0x0B) and sets them anew,
                        // leaving other flag bits alone. When read back, bold() looks at the
                        // weight alone.
                        f.flags = static_cast<std::uint16_t>((f.flags & ~0x0B) | (bold ? 0x01 : 0) |
                                                             (italic ? 0x02 : 0) | (strikeOut ? 0x08 : 0));
                        f.underline = underline ? 1 : 0;
                        // No index means the font limit was reached: the change is declined and
                        // the cell keeps its format.
                        const auto idx = plan.font(f);
                        if (!idx)
                            return std::nullopt;
                        Xf x = AsCellXf(old);
                        x.font = *idx;
                        return x;
                    });
    });
}

KX_EXPORT void SetAlign(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                        int32_t horizontal, int32_t vertical) {
    Guard([&] {
        // Horizontal 0, 1 and anything else store 1, 2 and 3; vertical 0, 1 and anything else
        // store 0, 1 and 2. GetAlign maps these back, so codes 0-2 read as they were set.
        const int h = horizontal == 0 ? 1 : horizontal == 1 ? 2 : 3;
        const int v = vertical == 0 ? 0 : vertical == 1 ? 1 : 2;
        ApplyFormat(sheet, col1, row1, col2, row2, [&](const Xf& old, int, FormatPlan&) -> std::optional<Xf> {
            Xf x = AsCellXf(old);
            // The mask clears bits 0-2 and 4-6 only, so bits 3 and 7 keep their values.
            x.align = static_cast<std::uint8_t>((x.align & ~0x77) | h | (v << 4));
            return x;
        });
    });
}

KX_EXPORT void SetBorder(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t left,
                         int32_t top, int32_t right, int32_t bottom) {
    Guard([&] {
        // Code 0 gives no line, 1 gives style 1, and any other code gives style 2.
        auto style = [](int32_t code) { return code == 0 ? 0u : code == 1 ? 1u : 2u; };
        ApplyFormat(
            sheet, col1, row1, col2, row2, [&](const Xf& old, int cls, FormatPlan&) -> std::optional<Xf> {
                Xf x = AsCellXf(old);
                // side: line style shift in border1; colour field (word, shift)
                auto set = [&](int styleShift, std::uint32_t& colourWord, int colourShift, std::uint32_t st) {
                    x.border1 = (x.border1 & ~(0xFu << styleShift)) | (st << styleShift);
                    if (st && ((colourWord >> colourShift) & 0x7F) == 0)
                        colourWord = (colourWord & ~(0x7Fu << colourShift)) | (64u << colourShift);
                };
                // Only edge cells get a side: first-column cells their left line, last-column
                // cells their right line, and likewise for rows. A one-cell range gets all four
                // lines, while inner cells get only the AsCellXf change.
                if (cls & 1)
                    set(0, x.border1, 16, style(left));
                if (cls & 4)
                    set(4, x.border1, 23, style(right));
                if (cls & 2)
                    set(8, x.border2, 0, style(top));
                if (cls & 8)
                    set(12, x.border2, 7, style(bottom));
                return x;
            });
    });
}

KX_EXPORT void SetForeColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                            uint32_t color) {
    Guard([&] {
        if (!SheetOf(sheet))
            return;
        // The nearest palette index is found once for the whole range and stored as the font's
        // colour.
        const std::uint16_t index = NearestIndex(color);
        ApplyFormat(sheet, col1, row1, col2, row2,
                    [&](const Xf& old, int, FormatPlan& plan) -> std::optional<Xf> {
                        Font f = g->book.fontOf(old);
                        f.color = index;
                        const auto idx = plan.font(f);
                        if (!idx)
                            return std::nullopt;
                        Xf x = AsCellXf(old);
                        x.font = *idx;
                        return x;
                    });
    });
}

namespace {

// Number format codes a workbook holds beyond the built-in ones: enough for any sheet a person
// formats, few enough to keep a caller's loop from growing the book without end.
constexpr std::size_t kMaxHeldFormats = 4000;
constexpr int kFirstOwnFormatId = 164; // ids below are the file format's own

// The id that stands for code in this workbook: one whose code it already is, else a new held
// code. None when the workbook holds as many codes as it takes.
std::optional<std::uint16_t> FormatIdFor(Book& book, std::u16string_view code) {
    // An empty code means id 0. Otherwise the built-in ids 0-163 are tried first, then the held
    // codes, then the lowest free id from 164 is taken: with 164, 165 and 167 held, a new code
    // gets 166.
    if (code.empty())
        return 0; // General
    for (int id = 0; id < kFirstOwnFormatId; ++id)
        if (FormatCodeOf(id, book.formats) == code)
            return static_cast<std::uint16_t>(id);
    for (const auto& [id, held] : book.formats)
        if (FormatCodeOf(id, book.formats) == code)
            return id;
    // At the limit there is no id, and the caller changes nothing.
    if (book.formats.size() >= kMaxHeldFormats)
        return std::nullopt;
    int id = kFirstOwnFormatId;
    while (book.formats.count(static_cast<std::uint16_t>(id)))
        ++id; // at most kMaxHeldFormats steps: ids stay far below 0xFFFF
    book.formats.emplace(static_cast<std::uint16_t>(id), std::u16string(code));
    return static_cast<std::uint16_t>(id);
}

} // namespace

KX_EXPORT void SetNumberFormat(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                               const char* format) {
    Guard([&] {
        if (!SheetOf(sheet))
            return;
        // The id, and any new held code, are settled before ApplyFormat, so the code stays in the
        // book even if the rectangle is refused.
        const std::optional<std::uint16_t> id = FormatIdFor(g->book, CutUnits(Utf16(format), 255));
        if (!id)
            return;
        ApplyFormat(sheet, col1, row1, col2, row2, [&](const Xf& old, int, FormatPlan&) -> std::optional<Xf> {
            Xf x = AsCellXf(old);
            x.fmt = *id;
            return x;
        });
    });
}

KX_EXPORT void SetBkColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                          uint32_t color) {
    Guard([&] {
        if (!SheetOf(sheet))
            return;
        const std::uint16_t index = NearestIndex(color);
        ApplyFormat(sheet, col1, row1, col2, row2, [&](const Xf& old, int, FormatPlan&) -> std::optional<Xf> {
            Xf x = AsCellXf(old);
            // Sets the pattern field (bits 26-31 of border2) to 1 and the pattern colour to the
            // nearest index; GetBkColor reads this back as the palette colour.
            x.border2 = (x.border2 & ~(0x3Fu << 26)) | (1u << 26);
            x.colors = static_cast<std::uint16_t>((x.colors & ~0x7F) | index);
            return x;
        });
    });
}

KX_EXPORT void GetAlign(void* sheet, int32_t col, int32_t row, int32_t* horizontal, int32_t* vertical) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s)
            return;
        // An absent cell, or a position off the sheet, reads the default format.
        const Xf& x = g->book.xfOf(InCell(col, row) ? s->find(col, row) : nullptr);
        if (horizontal)
            *horizontal = x.hAlign() == 2 ? 1 : x.hAlign() == 3 ? 2 : 0;
        if (vertical)
            *vertical = x.vAlign() == 1 ? 1 : x.vAlign() == 2 ? 2 : 0;
    });
}

KX_EXPORT void GetBorder(void* sheet, int32_t col, int32_t row, int32_t* left, int32_t* top, int32_t* right,
                         int32_t* bottom) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s)
            return;
        const Xf& x = g->book.xfOf(InCell(col, row) ? s->find(col, row) : nullptr);
        // Any non-zero line style reads as 1.
        if (left)
            *left = x.lineStyle(0) != 0;
        if (right)
            *right = x.lineStyle(1) != 0;
        if (top)
            *top = x.lineStyle(2) != 0;
        if (bottom)
            *bottom = x.lineStyle(3) != 0;
    });
}

KX_EXPORT void GetFont(void* sheet, int32_t col, int32_t row, char* name, int32_t* size, int32_t* bold,
                       int32_t* italic, int32_t* strikeOut, int32_t* underline) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s)
            return;
        const Cell* c = InCell(col, row) ? s->find(col, row) : nullptr;
        // An absent cell reads font 0, not the font of the default format.
        const Font& f = c ? g->book.fontOf(g->book.xfOf(c)) : g->book.font(0);
        if (name) {
            const std::string n = Cp936(f.name);
            // The buffer must hold 511 bytes: at most 510 of text plus the terminator.
            const std::size_t len = CutBytes(n, 510); // never half a character
            std::memcpy(name, n.data(), len);
            name[len] = '\0';
        }
        // Whole points, truncated: 250 twips read as 12.
        if (size)
            *size = f.twips / 20;
        if (bold)
            *bold = f.bold();
        if (italic)
            *italic = f.italic();
        if (strikeOut)
            *strikeOut = f.strike();
        if (underline)
            *underline = f.underline != 0;
    });
}

KX_EXPORT void GetForeColor(void* sheet, int32_t col, int32_t row, uint32_t* color) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !color)
            return;
        const Cell* c = InCell(col, row) ? s->find(col, row) : nullptr;
        // A font colour index above 63, such as the default 0x7FFF, reads as black.
        const Font& f = c ? g->book.fontOf(g->book.xfOf(c)) : g->book.font(0);
        *color = f.color <= 63 ? g->book.palette[f.color] : 0x000000;
    });
}

KX_EXPORT void GetBkColor(void* sheet, int32_t col, int32_t row, uint32_t* color) {
    Guard([&] {
        Sheet* s = SheetOf(sheet);
        if (!s || !color)
            return;
        const Xf& x = g->book.xfOf(InCell(col, row) ? s->find(col, row) : nullptr);
        // No pattern, or a pattern colour above 63, reads as white 0xFFFFFF.
        if (x.pattern() == 0 || x.patternColor() > 63)
            *color = 0xFFFFFF;
        else
            *color = g->book.palette[x.patternColor()];
    });
}
