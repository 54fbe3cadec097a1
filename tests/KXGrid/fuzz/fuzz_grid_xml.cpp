// Fuzz harness of the grid XML reader (and the wrapper's parser). libFuzzer builds it
// (scripts/fuzz-grid.sh); the test build replays the seeds and findings (GridFuzzReplay).
#include "CXmlDocument.h"
#include "fuzz_grid.h"

#include <cstdlib>

namespace {

// The sheets as a new document's bytes.
QByteArray SaveToMemory(const KXSheetList& sheets) {
    CXmlDocument doc;
    if (!doc.Open(QString()))
        std::abort();
    CXmlNode list = doc.CreateElement("SheetList");
    CXmlNode root = doc.GetRootElement();
    root.AppendChild(list);
    for (const auto& sheet : sheets)
        sheet->SaveToXml(doc, list);
    return doc.SaveToBytes();
}

} // namespace

void fuzzGridXmlOne(const std::uint8_t* data, std::size_t size) {
    CXmlDocument doc;
    if (!doc.OpenFromBytes(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))))
        return;
    KXSheetList sheets;
    const bool loaded = LoadSheetsFromDom(doc, sheets);
    doc.SaveToBytes(); // the document after its write-back, loaded or not
    if (!loaded) {
        if (!sheets.empty())
            std::abort();
        return;
    }
    const QByteArray saved = SaveToMemory(sheets);
    sheets.clear(); // one workbook in memory at a time: a sheet may be 256 x 65536 cells
    CXmlDocument reread;
    KXSheetList again;
    if (!reread.OpenFromBytes(saved) || !LoadSheetsFromDom(reread, again) || SaveToMemory(again) != saved)
        std::abort();
    fuzzPaintSheets(again);
}

#ifdef KX_FUZZ_MAIN
void (*const kGridFuzzHarness)(const std::uint8_t*, std::size_t) = &fuzzGridXmlOne;
#endif
