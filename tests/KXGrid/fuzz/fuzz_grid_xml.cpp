// Fuzz harness of the grid XML reader (and the wrapper's parser). libFuzzer builds it
// (scripts/fuzz-grid.sh); the test build replays the seeds and findings (GridFuzzReplay).
//
// Files are read as a stream, a host's document through the DOM: both must accept the same
// documents and build the same sheets, and the streamed save must write the bytes the document
// save writes.
#include "CXmlDocument.h"
#include "fuzz_grid.h"

#include <cstdlib>
#include <vector>

namespace {

// The sheets as a new document's bytes, through a document.
QByteArray SaveThroughDocument(const KXSheetList& sheets) {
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

// Both writers agree; the bytes.
QByteArray Save(const KXSheetList& sheets) {
    const QByteArray saved = SaveThroughDocument(sheets);
    if (SaveWorkbookXmlToBytes(sheets) != saved)
        std::abort();
    return saved;
}

// What a load built: the pools' save indexes as read (every save renumbers them), then the binary
// file, which holds every other field of a sheet.
struct Built {
    std::vector<std::int32_t> saveIndexes;
    QByteArray file;
    bool operator==(const Built&) const = default;
};

template <class Pool> void AddSaveIndexes(const Pool& pool, std::vector<std::int32_t>& out) {
    out.push_back(pool.Count());
    for (std::int32_t i = 0; i < pool.Count(); ++i)
        out.push_back(pool.At(i).SaveIndex);
}

Built BuiltOf(const KXSheetList& sheets) {
    Built b;
    for (const auto& s : sheets) {
        AddSaveIndexes(s->StyleList(), b.saveIndexes);
        AddSaveIndexes(s->NumberShowStyleList(), b.saveIndexes);
    }
    b.file = SaveWorkbookToBytes(sheets);
    return b;
}

} // namespace

void fuzzGridXmlOne(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Built streamed;
    bool streamLoaded = false;
    {
        // One workbook in memory at a time: a sheet may be 256 x 65536 cells.
        KXSheetList sheets;
        streamLoaded = LoadWorkbookXmlFromBytes(bytes, sheets);
        if (streamLoaded)
            streamed = BuiltOf(sheets);
        else if (!sheets.empty())
            std::abort();
    }
    CXmlDocument doc;
    if (!doc.OpenFromBytes(bytes)) {
        if (streamLoaded)
            std::abort();
        return;
    }
    KXSheetList sheets;
    const bool loaded = LoadSheetsFromDom(doc, sheets);
    doc.SaveToBytes(); // the document after its write-back, loaded or not
    if (loaded != streamLoaded)
        std::abort();
    if (!loaded) {
        if (!sheets.empty())
            std::abort();
        return;
    }
    if (!(BuiltOf(sheets) == streamed))
        std::abort();
    const QByteArray saved = Save(sheets);
    sheets.clear();
    KXSheetList again;
    if (!LoadWorkbookXmlFromBytes(saved, again) || Save(again) != saved)
        std::abort();
    fuzzPaintSheets(again);
}

#ifdef KX_FUZZ_MAIN
void (*const kGridFuzzHarness)(const std::uint8_t*, std::size_t) = &fuzzGridXmlOne;
#endif
