// Fuzz harness of the legacy grid file reader. Every input either loads or raises
// EKXGridFileError, nothing else. What loads is walked through every accessor and checked: fonts
// and links point only where the reader may let them, the current cell lies in its sheet. Nothing
// writes or paints this format, so instead the input is read again one byte short: that either
// loads too or leaves the object exactly as the first read made it. libFuzzer builds it alone
// (scripts/fuzz-grd.sh); the test build replays the seeds and findings through it.
#include "fuzz_grd.h"

#include "untKXGridFile.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Everything the accessors show, as one hash; checks the invariants on the way.
QByteArray Walk(const TKXGridFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](qint64 v) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
    };
    add(file.SheetCount());
    Check(file.Sheet(-1) == nullptr && file.Sheet(file.SheetCount()) == nullptr);
    for (int i = 0; i < file.SheetCount(); ++i) {
        const TKXGridSheet& s = *file.Sheet(i);
        hash.addData(s.Name());
        add(s.RowCount());
        add(s.ColCount());
        Check(s.RowCount() <= 65536 && s.ColCount() <= 256 && !s.Fonts.empty());
        for (int c = -1; c <= s.ColCount(); ++c)
            add(s.ColumnWidth(c));
        std::vector<std::int32_t> uses(s.Fonts.size(), 0);
        for (int r = -1; r <= s.RowCount(); ++r) {
            add(s.RowHeight(r));
            for (int c = -1; c <= s.ColCount(); ++c) {
                hash.addData(s.CellText(r, c));
                const TKXGridCell* cell = s.Cell(r, c);
                Check((cell != nullptr) == (r >= 0 && r < s.RowCount() && c >= 0 && c < s.ColCount()));
                if (!cell)
                    continue;
                Check(cell->Font >= -1 && cell->Font < static_cast<std::int32_t>(s.Fonts.size()));
                if (cell->Font >= 0)
                    ++uses[static_cast<std::size_t>(cell->Font)];
                if (const TKXGridCell* linked = s.LinkedCell(*cell))
                    Check(linked == s.Cell(cell->LinkRow, cell->LinkCol) &&
                          (cell->LinkRow < r || (cell->LinkRow == r && cell->LinkCol < c)));
                Check(cell->PickList == -1);
            }
        }
        for (std::size_t f = 0; f < s.Fonts.size(); ++f)
            Check(s.Fonts[f].UseCount == uses[f]);
        const TKXGridCell* current = s.CurrentCell();
        Check((current != nullptr) == (s.CurrentRow >= 0));
    }
    add(static_cast<qint64>(file.PickLists.size() + file.Scripts.size() + file.CellAliases.size()));
    return hash.result();
}

// True when the bytes loaded into file; false when they were refused, file unchanged.
bool Load(TKXGridFile& file, QByteArray bytes) {
    const QByteArray before = Walk(file);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        file.LoadFromStream(buffer);
        return true;
    } catch (const EKXGridFileError& e) {
        Check(e.Kind() != EKXGridFileError::CannotOpen && Walk(file) == before);
        return false;
    }
}

} // namespace

void fuzzGrdOne(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TKXGridFile file;
    if (!Load(file, bytes))
        return;
    Load(file, bytes.left(bytes.size() - 1));
}

#ifdef KX_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzGrdOne(data, size);
    return 0;
}
#endif
