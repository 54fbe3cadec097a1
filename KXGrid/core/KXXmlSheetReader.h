#pragma once
// Reads one Sheet element of the grid XML workbook in three steps: the element's attributes, its
// parts (print parameters, selection, merges, sizes, flags, styles, number formats, pictures,
// after which the sheet has its cells), then its cells one at a time. CKXGridSheet::LoadFromXml
// runs the steps over a DOM element, writing the defaults back; the streaming reader runs them
// over the elements it keeps while parsing, without a document. Each step throws KXInvalidArg
// where LoadFromXml does; the caller then drops the sheet.
#include "CKXGridSheet.h"
#include "CXmlNode.h"
#include "KXLoadedSheet.h"
#include "KXXmlLite.h"

#include <cstdint>
#include <utility>
#include <vector>

class KXXmlSheetReader {
public:
    // sheet: made by the empty constructor.
    explicit KXXmlSheetReader(CKXGridSheet& sheet)
        : sheet_(sheet) {}

    void Header(CXmlNode& sheet);
    void Header(KXXmlLiteNode sheet);
    void Parts(CXmlNode& sheet);
    void Parts(KXXmlLiteNode sheet);
    void Cell(CXmlNode& cell);
    void Cell(KXXmlLiteNode cell);

private:
    template <class Node> void HeaderOf(Node& sheet);
    template <class Node> void PartsOf(Node& sheet);
    template <class Node> void CellOf(Node& cell);

    CKXGridSheet& sheet_;
    KXLoadedLayout layout_;
    std::vector<std::uint32_t> styleIds_; // pool ids by position
    std::vector<std::uint32_t> formatIds_;
    std::vector<std::pair<std::int32_t, std::int32_t>> pictures_; // (Index, kept position or -1)
};
