/*
 * Reads a compound file held in memory and finds its workbook stream, and builds the fixed parts
 * of a new compound file that holds one stream. Reader checks the header, then gathers the FAT
 * from the header's list and the DIFAT chain, reads the directory through the FAT, and walks the
 * root's entries for the stream. These steps must run in that order, because each uses what the
 * previous one filled in, and any inconsistency throws a LoadError. The stream comes back either
 * as a view into the caller's file, when its sectors are consecutive, or as a copy in storage, so
 * both must outlive the result. MakeCompoundParts returns a header and a tail (directory, FAT and
 * DIFAT) that go before and after the caller's stream and its padding.
 */
#include "CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace kxxls {

namespace {

// kFree, kEnd, kFatSect and kDifSect are FAT entry values; kNoStream is the directory's empty
// sibling or child link.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Every check throws, so a damaged file unwinds out of workbook() and no partial result is
// returned.
[[noreturn]] void Fail(Status s) {
    throw LoadError{s};
}

// Reads little-endian with a bounds check: bytes 0x34 0x12 give 0x1234, and reading past the end
// counts as damage.
std::uint16_t Get16(std::string_view d, std::size_t at) {
    if (at + 2 > d.size())
        Fail(kDamaged);
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      (static_cast<unsigned char>(d[at + 1]) << 8));
}

std::uint32_t Get32(std::string_view d, std::size_t at) {
    if (at + 4 > d.size())
        Fail(kDamaged);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    return v;
}

// Put16 and Put32 write little-endian without bounds checks; callers size the string first.
void Put16(std::string& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<char>(v);
    d[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<char>(v >> (8 * i));
}

class Reader {
public:
    explicit Reader(std::string_view file)
        : file_(file) {}

    std::string_view workbook(std::string& storage) {
        if (file_.size() < 8 || std::memcmp(file_.data(), kSignature, 8) != 0)
            Fail(kNotExcel);
        if (file_.size() < 512)
            Fail(kDamaged);
        const std::uint16_t major = Get16(file_, 26);
        const std::uint16_t shift = Get16(file_, 30);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            Fail(kDamaged);
        // ss_ and major_ must be set before any sector read or entry size below uses them.
        major_ = major;
        ss_ = std::size_t{1} << shift;
        sectors_ =
            (file_.size() - 1) / ss_; // the header takes the first sector's room; a short last one counts
        // A file no longer than one sector has only the header, so sectors_ would be 0. For
        // example, a 1636-byte file with 512-byte sectors gives (1635)/512 = 3 sectors, the last
        // one 100 bytes.
        if (file_.size() <= ss_)
            Fail(kDamaged);
        readFat();
        readDirectory();
        // A stream smaller than this cutoff is read from the mini stream rather than from normal
        // sectors.
        const std::uint32_t miniCutoff = Get32(file_, 56);
        // Excel 97 names the stream "Workbook", Excel 5 "Book"; some writers keep the old name
        // for BIFF8. The stream's BOF tells the version, not its name.
        const int book = findWorkbook();
        if (book < 0)
            Fail(kNotExcel);
        const std::uint64_t size = entrySize(book);
        if (size > file_.size())
            Fail(kDamaged);
        // An entry's first sector is at offset 116; its size is at 120 and 124.
        const std::uint32_t start = Get32(dir_, book * 128 + 116);
        if (size < miniCutoff) {
            storage = readMini(start, size);
            return storage;
        }
        // When the sectors are consecutive, the stream is returned as a view into the file and is
        // not copied.
        if (const auto run = consecutive(start, size))
            return *run;
        storage = readChain(fat_, start, size);
        return storage;
    }

private:
    std::string_view sector(std::uint32_t n) const {
        if (n >= sectors_)
            Fail(kDamaged);
        // Sector n starts after the header: with 512-byte sectors, sector 2 starts at 1536. Only
        // the file's last sector can come back shorter than ss_.
        const std::size_t off = (std::size_t{n} + 1) * ss_;
        return file_.substr(off, std::min(ss_, file_.size() - off));
    }

    // Up to 109 FAT sector numbers come from the header at offset 76, and the rest come from the
    // DIFAT chain that starts at offset 68. Each DIFAT sector holds ss_/4-1 numbers (127 for
    // 512-byte sectors) and its last word links to the next DIFAT sector. The FAT is the words of
    // those sectors, concatenated in order.
    void readFat() {
        const std::uint32_t nFat = Get32(file_, 44);
        std::vector<std::uint32_t> fatSectors;
        for (int i = 0; i < 109 && fatSectors.size() < nFat; ++i) {
            const std::uint32_t s = Get32(file_, 76 + 4 * i);
            // In the header list the first free or end marker ends the list; inside DIFAT sectors
            // such markers are skipped instead.
            if (s == kFree || s == kEnd)
                break;
            fatSectors.push_back(s);
        }
        std::uint32_t dif = Get32(file_, 68);
        // seen marks DIFAT sectors already visited, so a chain that loops fails instead of running
        // forever.
        std::vector<bool> seen(sectors_, false);
        const std::size_t per = ss_ / 4 - 1;
        while (fatSectors.size() < nFat && dif != kEnd && dif != kFree) {
            if (dif >= sectors_ || seen[dif])
                Fail(kDamaged); // a DIFAT loop
            seen[dif] = true;
            const std::string_view d = sector(dif);
            if (d.size() < ss_)
                Fail(kDamaged);
            for (std::size_t i = 0; i < per && fatSectors.size() < nFat; ++i) {
                const std::uint32_t s = Get32(d, 4 * i);
                if (s == kFree || s == kEnd)
                    continue;
                fatSectors.push_back(s);
            }
            dif = Get32(d, 4 * per);
        }
        // There cannot be more FAT sectors than sectors in the file, which also bounds the reserve
        // below.
        if (fatSectors.size() > sectors_)
            Fail(kDamaged);
        fat_.reserve(fatSectors.size() * (ss_ / 4));
        for (std::uint32_t s : fatSectors) {
            const std::string_view d = sector(s);
            for (std::size_t i = 0; i + 4 <= d.size(); i += 4)
                fat_.push_back(Get32(d, i));
        }
    }

    // The sectors of a chain, checked: numbers below the count, no longer than the count.
    std::vector<std::uint32_t> chain(const std::vector<std::uint32_t>& fat, std::uint32_t start,
                                     std::size_t limit) const {
        std::vector<std::uint32_t> out;
        std::uint32_t cur = start;
        while (cur != kEnd) {
            // limit bounds both the sector numbers and the chain length, so a cyclic chain fails
            // after limit steps.
            if (cur >= limit || cur >= fat.size() || out.size() >= limit)
                Fail(kDamaged);
            out.push_back(cur);
            cur = fat[cur];
        }
        return out;
    }

    std::string readChain(const std::vector<std::uint32_t>& fat, std::uint32_t start,
                          std::uint64_t size) const {
        std::string out;
        if (size == 0)
            return out;
        const auto secs = chain(fat, start, sectors_);
        // The chain must cover the size rounded up to whole sectors: 1000 bytes with 512-byte
        // sectors need 2.
        if (secs.size() < (size + ss_ - 1) / ss_)
            Fail(kDamaged);
        out.reserve(size);
        for (std::uint32_t s : secs) {
            // The chain may run longer than the size needs; sectors after the stream's last byte
            // are ignored.
            if (out.size() >= size)
                break;
            const std::string_view d = sector(s);
            const std::size_t want = std::min<std::uint64_t>(ss_, size - out.size());
            if (d.size() < want) {
                // The file's last sector, cut short: the stream ends with the file, provided
                // nothing of it comes after.
                if (size - out.size() > ss_)
                    Fail(kDamaged);
                out.append(d);
                break;
            }
            out.append(d.substr(0, want));
        }
        return out;
    }

    // The stream's bytes in the file itself when its sectors follow one another (as writers lay a
    // large stream out), checked as readChain checks them (its last sector may be the file's,
    // cut short); else nothing.
    std::optional<std::string_view> consecutive(std::uint32_t start, std::uint64_t size) const {
        if (size == 0)
            return std::string_view();
        const auto secs = chain(fat_, start, sectors_);
        const std::size_t need = (size + ss_ - 1) / ss_;
        if (secs.size() < need)
            Fail(kDamaged);
        for (std::size_t k = 1; k < need; ++k)
            if (secs[k] != secs[k - 1] + 1)
                return std::nullopt;
        // Every sector up to the last is in the file (chain() checked the numbers), so only
        // the last can end early.
        const std::size_t off = (std::size_t{secs[0]} + 1) * ss_;
        if (off >= file_.size())
            Fail(kDamaged);
        return file_.substr(off, size);
    }

    void readDirectory() {
        // The directory chain starts at the sector given at header offset 48. Each sector adds
        // only whole 128-byte entries, and at least the root entry must exist.
        const std::uint32_t start = Get32(file_, 48);
        const auto secs = chain(fat_, start, sectors_);
        for (std::uint32_t s : secs) {
            const std::string_view d = sector(s);
            dir_.append(d.substr(0, d.size() - d.size() % 128));
        }
        if (dir_.size() < 128)
            Fail(kDamaged);
    }

    std::size_t entries() const { return dir_.size() / 128; }

    std::uint64_t entrySize(int e) const {
        const std::uint64_t lo = Get32(dir_, e * 128 + 120);
        const std::uint64_t hi = Get32(dir_, e * 128 + 124);
        // Version 3 files use only the low word of the size; version 4 files use the high word
        // too.
        return major_ == 3 ? lo : (hi << 32) | lo;
    }

    // Name of an entry compared case-insensitively with an ASCII name.
    bool nameIs(int e, std::string_view want) const {
        const std::size_t base = static_cast<std::size_t>(e) * 128;
        std::size_t len = Get16(dir_, base + 64);
        // The length at offset 64 counts bytes including a terminating NUL, so "Book" is stored as
        // 10 and gives 10/2-1 = 4 characters.
        if (len < 2 || len > 64)
            return false;
        const std::size_t chars = len / 2 - 1;
        if (chars != want.size())
            return false;
        for (std::size_t i = 0; i < chars; ++i) {
            std::uint16_t c = Get16(dir_, base + 2 * i);
            // Only A to Z are folded, and a unit above 255 never equals a byte of want, so names
            // with other characters never match.
            if (c >= 'A' && c <= 'Z')
                c += 32;
            char w = want[i];
            if (w >= 'A' && w <= 'Z')
                w += 32;
            if (c != static_cast<unsigned char>(w))
                return false;
        }
        return true;
    }

    // The root's stream named "Workbook", else the one named "Book" (names compare without
    // regard to case, as compound files compare them); -1 when there is neither.
    int findWorkbook() const {
        const std::uint8_t rootType = static_cast<std::uint8_t>(dir_[66]);
        // Entry 0 must have type 5, as the root's entry does in MakeCompoundParts.
        if (rootType != 5)
            Fail(kDamaged);
        int book = -1, old = -1;
        std::vector<char> visited(entries(), 0);
        // Starts at the root's child link (offset 76) and follows only the sibling links at 68 and
        // 72, so only the root's direct entries are searched; an entry reached twice is damage.
        std::vector<std::uint32_t> todo{Get32(dir_, 76)};
        visited[0] = 1;
        while (!todo.empty()) {
            const std::uint32_t e = todo.back();
            todo.pop_back();
            if (e == kNoStream)
                continue;
            if (e >= entries() || visited[e])
                Fail(kDamaged);
            visited[e] = 1;
            const std::size_t base = std::size_t{e} * 128;
            const auto type = static_cast<std::uint8_t>(dir_[base + 66]);
            // Only entries of type 2 are compared by name; the first "Workbook" found wins over
            // any "Book".
            if (type == 2) {
                if (book < 0 && nameIs(static_cast<int>(e), "Workbook"))
                    book = static_cast<int>(e);
                else if (old < 0 && nameIs(static_cast<int>(e), "Book"))
                    old = static_cast<int>(e);
            }
            todo.push_back(Get32(dir_, base + 68));
            todo.push_back(Get32(dir_, base + 72));
        }
        // A "Workbook" entry is preferred whenever both names exist.
        return book >= 0 ? book : old;
    }

    std::string readMini(std::uint32_t start, std::uint64_t size) const {
        // The mini stream is the root entry's stream; its 64-byte sectors are chained by the
        // MiniFAT. (Only a stream read from it depends on these; one in normal sectors does not.)
        if (Get16(file_, 32) != 6)
            Fail(kDamaged);
        const std::uint64_t rootSize = entrySize(0);
        if (rootSize > file_.size())
            Fail(kDamaged);
        // The mini stream is the root entry's own chain, read at the root's size.
        const std::string mini = readChain(fat_, Get32(dir_, 116), rootSize);
        const bool cut = mini.size() < rootSize; // by the file's end
        const std::uint32_t miniFatStart = Get32(file_, 60);
        std::vector<std::uint32_t> miniFat;
        // kEnd at header offset 60 means there is no MiniFAT, so every mini chain fails unless the
        // size is 0.
        if (miniFatStart != kEnd) {
            for (std::uint32_t s : chain(fat_, miniFatStart, sectors_)) {
                const std::string_view d = sector(s);
                for (std::size_t i = 0; i + 4 <= d.size(); i += 4)
                    miniFat.push_back(Get32(d, i));
            }
        }
        // Mini sector numbers are bounded by the mini stream's length: 130 bytes give 3 mini
        // sectors.
        const std::size_t miniSectors = (mini.size() + 63) / 64;
        std::string out;
        if (size == 0)
            return out;
        const auto secs = chain(miniFat, start, miniSectors);
        if (secs.size() < (size + 63) / 64)
            Fail(kDamaged);
        out.reserve(size);
        for (std::uint32_t s : secs) {
            if (out.size() >= size)
                break;
            const std::size_t off = std::size_t{s} * 64;
            const std::size_t want = std::min<std::uint64_t>(64, size - out.size());
            if (off + want > mini.size()) {
                // As in readChain: the stream's last mini sector, cut short with the mini stream.
                if (!cut || off >= mini.size() || size - out.size() > 64)
                    Fail(kDamaged);
                out.append(mini, off);
                break;
            }
            out.append(mini, off, want);
        }
        return out;
    }

    std::string_view file_;
    std::size_t ss_ = 512;
    std::size_t sectors_ = 0;
    std::uint16_t major_ = 3;
    std::vector<std::uint32_t> fat_;
    std::string dir_;
};

} // namespace

std::string_view ReadWorkbookStream(std::string_view file, std::string& storage) {
    // Reader keeps only a view of file, so the returned view may point into file as well as into
    // storage.
    return Reader(file).workbook(storage);
}

CompoundParts MakeCompoundParts(std::uint64_t streamSize) {
    constexpr std::uint64_t ss = 512;
    // n counts the stream's sectors: 100000 bytes give 196, and padding is 196*512 - 100000 = 352
    // bytes.
    const std::uint64_t n = (streamSize + ss - 1) / ss;
    // FAT and DIFAT sizes depend on each other and on the total: settle on a fixed point.
    std::uint64_t f = 1, x = 0;
    for (;;) {
        const std::uint64_t total = n + 1 + f + x;
        const std::uint64_t f2 = (total + 127) / 128;
        // FAT sectors beyond the header's 109 need DIFAT sectors of 127 numbers each, rounded up.
        const std::uint64_t x2 = f2 > 109 ? (f2 - 109 + 126) / 127 : 0;
        if (f2 == f && x2 == x)
            break;
        // Taking the maximum lets f and x only grow, so the loop settles instead of alternating.
        // For 196 stream sectors, f goes from 1 to 2 (total 199) and stays there.
        f = std::max(f, f2);
        x = std::max(x, x2);
    }
    // The layout is stream sectors 0 to n-1, then the directory sector, then the f FAT sectors,
    // then the x DIFAT sectors.
    const std::uint64_t dirSector = n, fatStart = n + 1, difStart = n + 1 + f;
    const std::uint64_t total = n + 1 + f + x;

    CompoundParts p;
    p.padding = static_cast<std::size_t>(n * ss - streamSize);
    std::string& h = p.head;
    h.assign(512, '\0');
    std::memcpy(h.data(), kSignature, 8);
    Put16(h, 24, 0x003E);
    Put16(h, 26, 3);
    Put16(h, 28, 0xFFFE);
    Put16(h, 30, 9);
    Put16(h, 32, 6);
    Put32(h, 44, static_cast<std::uint32_t>(f));
    Put32(h, 48, static_cast<std::uint32_t>(dirSector));
    Put32(h, 56, 4096);
    Put32(h, 60, kEnd);
    Put32(h, 64, 0);
    Put32(h, 68, x ? static_cast<std::uint32_t>(difStart) : kEnd);
    Put32(h, 72, static_cast<std::uint32_t>(x));
    // The header lists the first 109 FAT sectors and marks the unused slots kFree.
    for (int i = 0; i < 109; ++i)
        Put32(h, 76 + 4 * i,
              static_cast<std::uint64_t>(i) < f ? static_cast<std::uint32_t>(fatStart + i) : kFree);

    std::string& t = p.tail;
    // The tail holds the directory sector followed by the FAT and DIFAT sectors.
    t.assign((1 + f + x) * ss, '\0');
    // Directory: the root and the one stream.
    auto entry = [&](int idx, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t start, std::uint32_t size) {
        const std::size_t b = static_cast<std::size_t>(idx) * 128;
        for (std::size_t i = 0; i < name.size(); ++i)
            Put16(t, b + 2 * i, name[i]);
        // The name length is in bytes including the NUL, so "Workbook" gives (8+1)*2 = 18.
        Put16(t, b + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
        t[b + 66] = static_cast<char>(type);
        t[b + 67] = 1; // black
        Put32(t, b + 68, kNoStream);
        Put32(t, b + 72, kNoStream);
        Put32(t, b + 76, child);
        Put32(t, b + 116, start);
        Put32(t, b + 120, size);
    };
    // The root has no stream of its own (start kEnd, size 0), and its child is entry 1.
    entry(0, u"Root Entry", 5, 1, kEnd, 0);
    entry(1, u"Workbook", 2, kNoStream, n ? 0 : kEnd, static_cast<std::uint32_t>(streamSize));
    // The directory sector's two unused entries still get empty links in all three link fields.
    for (int i = 2; i < 4; ++i) {
        Put32(t, i * 128 + 68, kNoStream);
        Put32(t, i * 128 + 72, kNoStream);
        Put32(t, i * 128 + 76, kNoStream);
    }
    // FAT
    const std::size_t fatOff = ss;
    for (std::uint64_t i = 0; i < f * 128; ++i) {
        std::uint32_t v = kFree;
        if (i < n)
            v = i + 1 < n ? static_cast<std::uint32_t>(i + 1) : kEnd;
        else if (i == dirSector)
            v = kEnd;
        else if (i >= fatStart && i < fatStart + f)
            v = kFatSect;
        else if (i >= difStart && i < total)
            v = kDifSect;
        Put32(t, fatOff + 4 * i, v);
    }
    // DIFAT sectors: FAT sector numbers beyond the header's 109, 127 a sector, then the next one.
    const std::size_t difOff = (1 + f) * ss;
    for (std::uint64_t k = 0; k < x; ++k) {
        const std::size_t b = difOff + k * ss;
        for (std::uint64_t i = 0; i < 127; ++i) {
            const std::uint64_t fi = 109 + k * 127 + i;
            Put32(t, b + 4 * i, fi < f ? static_cast<std::uint32_t>(fatStart + fi) : kFree);
        }
        // Offset 508 is the 128th word, which links to the next DIFAT sector, or to kEnd after the
        // last.
        Put32(t, b + 508, k + 1 < x ? static_cast<std::uint32_t>(difStart + k + 1) : kEnd);
    }
    return p;
}

} // namespace kxxls
