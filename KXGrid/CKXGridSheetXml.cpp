// The Sheet element of the grid XML workbook: writer and reader (with the reader's write-back
// of defaults into the document).
#include "CKXGridSheet.h"

#include "CXmlDocument.h"
#include "KXInvalidArg.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Print parameters: one table for both directions

void SaveHeaderFooter(CXmlNode& e, const PRTHEADERFOOTER& hf) {
    // Every field is written whatever its value, a header's Content included, though
    // LoadHeaderFooter never reads it back; the attribute names here must match the reader's.
    e.SetAttrString("Content", hf.Content);
    e.SetAttrInt("Align", hf.Align);
    e.SetAttrString("FontName", hf.FontName);
    e.SetAttrInt("FontSize", hf.FontSize);
    e.SetAttrBool("FontBold", hf.FontBold);
    e.SetAttrBool("FontItalic", hf.FontItalic);
    e.SetAttrBool("Underline", hf.Underline);
    e.SetAttrBool("StrikeOut", hf.StrikeOut);
}

// The header's content is not read: every reader shows the built-in header.
PRTHEADERFOOTER LoadHeaderFooter(CXmlNode& e, bool header) {
    PRTHEADERFOOTER hf;
    // A footer without a Content attribute loads with empty content.
    hf.Content = header ? KXBuiltInHeaderText() : e.GetAttrString("Content", "");
    hf.Align = e.GetAttrInt("Align", 1);
    hf.FontName = e.GetAttrString("FontName", KXDefaultFontName());
    hf.FontSize = e.GetAttrInt("FontSize", 9); // the reader's own default, not the sheet's 12
    hf.FontBold = e.GetAttrBool("FontBold", false);
    hf.FontItalic = e.GetAttrBool("FontItalic", false);
    hf.Underline = e.GetAttrBool("Underline", false);
    hf.StrikeOut = e.GetAttrBool("StrikeOut", false);
    return hf;
}

// One int field of PRTPARA, written as attribute name inside its element; readDefault is used only
// by the reader, since the writer writes every field.
struct IntAttr {
    const char* element;
    const char* name;
    std::int32_t PRTPARA::*field;
    std::int32_t readDefault;
};
// Booleans carry no default of their own: the reader takes false for any missing one.
struct BoolAttr {
    const char* element;
    const char* name;
    bool PRTPARA::*field;
};

// In writing order; PaperCode (a 16-bit field) and the booleans have their own lists.
constexpr IntAttr kPrtInts[] = {
    {"PaperOrientation", "PaperOrientation", &PRTPARA::PaperOrientation, 0},
    {"PaperSize", "Width", &PRTPARA::Width, 2100},
    {"PaperSize", "Height", &PRTPARA::Height, 2970},
    {"PaperMargin", "Left", &PRTPARA::Left, 19},
    {"PaperMargin", "Top", &PRTPARA::Top, 25},
    {"PaperMargin", "Right", &PRTPARA::Right, 19},
    {"PaperMargin", "Bottom", &PRTPARA::Bottom, 25},
    {"PaperMargin", "PaperHeaderPos", &PRTPARA::PaperHeaderPos, 18},
    {"PaperMargin", "PaperFooterPos", &PRTPARA::PaperFooterPos, 18},
    {"ZoomScale", "ZoomScale", &PRTPARA::ZoomScale, 100},
    {"TitleRowColCount", "TopTitleRowCount", &PRTPARA::TopTitleRowCount, 0},
    {"TitleRowColCount", "BottomTitleRowCount", &PRTPARA::BottomTitleRowCount, 0},
    {"TitleRowColCount", "LeftTitleColCount", &PRTPARA::LeftTitleColCount, 0},
    {"PrintOrder", "PrintOrder", &PRTPARA::PrintOrder, 0},
};
constexpr BoolAttr kPrtBools[] = {
    {"PaperMargin", "HorzCenter", &PRTPARA::HorzCenter},
    {"PaperMargin", "VertCenter", &PRTPARA::VertCenter},
    {"ZoomScale", "AdjustOnePage", &PRTPARA::AdjustOnePage},
};
// The order of PrtPara's children, for writing and reading alike. PaperCode, PaperHeader and
// PaperFooter are handled by name in SavePrtPara and LoadPrtPara; every other name goes through
// the tables, so a name found in neither table gets an empty element and no fields.
constexpr const char* kPrtElements[] = {"PaperOrientation", "PaperCode",   "PaperSize",
                                        "PaperMargin",      "ZoomScale",   "TitleRowColCount",
                                        "PrintOrder",       "PaperHeader", "PaperFooter"};

// The element's attributes in table order: its ints, then its booleans.
template <class Int, class Bool> void ForPrtAttributes(const char* element, Int onInt, Bool onBool) {
    // Both tables are scanned in full on each call; for "PaperMargin" this yields its six ints,
    // Left through PaperFooterPos, then HorzCenter and VertCenter.
    for (const IntAttr& a : kPrtInts)
        if (std::string_view(a.element) == element)
            onInt(a);
    for (const BoolAttr& a : kPrtBools)
        if (std::string_view(a.element) == element)
            onBool(a);
}

void SavePrtPara(CXmlDocument& doc, CXmlNode& sheet, const PRTPARA& p) {
    CXmlNode prt = doc.CreateElement("PrtPara");
    sheet.AppendChild(prt);
    for (const char* name : kPrtElements) {
        CXmlNode e = doc.CreateElement(name);
        prt.AppendChild(e);
        // PaperCode goes through a 16-bit unsigned cast, so a PaperCode of -1 is written as 65535;
        // the reader's int16 cast turns 65535 back into -1.
        if (std::string_view(name) == "PaperCode")
            e.SetAttrInt("PaperCode", static_cast<std::uint16_t>(p.PaperCode)); // written without sign
        else if (std::string_view(name) == "PaperHeader")
            SaveHeaderFooter(e, p.PaperHeader);
        else if (std::string_view(name) == "PaperFooter")
            SaveHeaderFooter(e, p.PaperFooter);
        else
            ForPrtAttributes(
                name, [&](const IntAttr& a) { e.SetAttrInt(a.name, p.*a.field); },
                [&](const BoolAttr& a) { e.SetAttrBool(a.name, p.*a.field); });
    }
}

PRTPARA LoadPrtPara(CXmlNode& sheet) {
    PRTPARA p;
    // A missing PrtPara, or a missing child of it, is created and every field then takes its read
    // default: for example, Width 2100, Height 2970 and PaperCode 9.
    CXmlNode prt = sheet.GetChild("PrtPara", true);
    for (const char* name : kPrtElements) {
        CXmlNode e = prt.GetChild(name, true);
        if (std::string_view(name) == "PaperCode")
            p.PaperCode = static_cast<std::int16_t>(e.GetAttrInt("PaperCode", 9));
        else if (std::string_view(name) == "PaperHeader")
            p.PaperHeader = LoadHeaderFooter(e, true);
        else if (std::string_view(name) == "PaperFooter")
            p.PaperFooter = LoadHeaderFooter(e, false);
        else
            ForPrtAttributes(
                name, [&](const IntAttr& a) { p.*a.field = e.GetAttrInt(a.name, a.readDefault); },
                [&](const BoolAttr& a) { p.*a.field = e.GetAttrBool(a.name, false); });
    }
    return p;
}

// ---- Styles: each child and attribute only where the style differs from the default

void SaveGeneralStyle(CXmlDocument& doc, CXmlNode& style, const CKXGeneralStyle& s,
                      const CKXGeneralStyle& d) {
    // A child is created only when it will carry something.
    const auto child = [&](const char* name, bool needed) {
        // When not needed, the default-constructed node is returned. The code below sets
        // attributes on it only under the same differences that made it needed, so a new attribute
        // needs its test added to its child's condition too.
        CXmlNode e;
        if (needed) {
            e = doc.CreateElement(name);
            style.AppendChild(e);
        }
        return e;
    };
    // Font is emitted only if at least one of its six fields differs from the default. Inside it,
    // only the differing fields are written; a style that changes only Bold gives a Font element
    // with just a Bold attribute.
    CXmlNode font =
        child("Font", s.FontName != d.FontName || s.FontSize != d.FontSize || s.Bold != d.Bold ||
                          s.Italic != d.Italic || s.Underline != d.Underline || s.StrikeOut != d.StrikeOut);
    if (s.FontName != d.FontName)
        font.SetAttrString("Name", s.FontName);
    if (s.FontSize != d.FontSize)
        font.SetAttrInt("Size", s.FontSize);
    const std::pair<const char*, bool CKXGeneralStyle::*> flags[] = {
        {"Bold", &CKXGeneralStyle::Bold},
        {"Italic", &CKXGeneralStyle::Italic},
        {"Underline", &CKXGeneralStyle::Underline},
        {"StrikeOut", &CKXGeneralStyle::StrikeOut}};
    for (const auto& [name, field] : flags)
        if (s.*field != d.*field)
            font.SetAttrBool(name, s.*field);

    CXmlNode align = child("Align", s.HorzAlign != d.HorzAlign || s.VertAlign != d.VertAlign);
    if (s.HorzAlign != d.HorzAlign)
        align.SetAttrInt("Horz", s.HorzAlign);
    if (s.VertAlign != d.VertAlign)
        align.SetAttrInt("Vert", s.VertAlign);

    const std::pair<const char*, std::int16_t CKXGeneralStyle::*> borders[] = {
        {"Left", &CKXGeneralStyle::LeftBorder},
        {"Top", &CKXGeneralStyle::TopBorder},
        {"Right", &CKXGeneralStyle::RightBorder},
        {"Bottom", &CKXGeneralStyle::BottomBorder}};
    // The same per-side test as the loop below, so Border exists exactly when one side differs.
    CXmlNode border = child("Border", std::any_of(std::begin(borders), std::end(borders),
                                                  [&](const auto& b) { return s.*b.second != d.*b.second; }));
    for (const auto& [name, field] : borders)
        if (s.*field != d.*field)
            border.SetAttrInt(name, s.*field);

    CXmlNode color = child("Color", s.BgColor != d.BgColor || s.FgColor != d.FgColor);
    // Colors are written as signed 32-bit values; the reader casts back to uint32, so a color
    // above 0x7FFFFFFF comes back unchanged.
    if (s.BgColor != d.BgColor)
        color.SetAttrInt("Background", static_cast<std::int32_t>(s.BgColor));
    if (s.FgColor != d.FgColor)
        color.SetAttrInt("Foreground", static_cast<std::int32_t>(s.FgColor));

    // ReadOnly is compared with true, not with the default: false is never written, and the reader
    // then keeps the value Init gives.
    if (s.ReadOnly)
        child("Mixed", true).SetAttrBool("ReadOnly", true);
}

CKXGeneralStyle LoadGeneralStyle(CXmlNode& style) {
    CKXGeneralStyle s;
    s.Init(); // every default is the new style's own value
    // Missing children are created, and every missing attribute keeps the Init value. So reading
    // undoes SaveGeneralStyle only when the default style passed there equals what Init gives.
    CXmlNode font = style.GetChild("Font", true);
    s.FontName = font.GetAttrString("Name", s.FontName);
    // FontSize and the four borders are narrowed to 16 bits; a value outside that range wraps.
    s.FontSize = static_cast<std::int16_t>(font.GetAttrInt("Size", s.FontSize));
    s.Bold = font.GetAttrBool("Bold", s.Bold);
    s.Italic = font.GetAttrBool("Italic", s.Italic);
    s.Underline = font.GetAttrBool("Underline", s.Underline);
    s.StrikeOut = font.GetAttrBool("StrikeOut", s.StrikeOut);
    CXmlNode align = style.GetChild("Align", true);
    s.HorzAlign = align.GetAttrInt("Horz", s.HorzAlign);
    s.VertAlign = align.GetAttrInt("Vert", s.VertAlign);
    CXmlNode border = style.GetChild("Border", true);
    s.LeftBorder = static_cast<std::int16_t>(border.GetAttrInt("Left", s.LeftBorder));
    s.TopBorder = static_cast<std::int16_t>(border.GetAttrInt("Top", s.TopBorder));
    s.RightBorder = static_cast<std::int16_t>(border.GetAttrInt("Right", s.RightBorder));
    s.BottomBorder = static_cast<std::int16_t>(border.GetAttrInt("Bottom", s.BottomBorder));
    CXmlNode color = style.GetChild("Color", true);
    s.BgColor =
        static_cast<std::uint32_t>(color.GetAttrInt("Background", static_cast<std::int32_t>(s.BgColor)));
    s.FgColor =
        static_cast<std::uint32_t>(color.GetAttrInt("Foreground", static_cast<std::int32_t>(s.FgColor)));
    s.ReadOnly = style.GetChild("Mixed", true).GetAttrBool("ReadOnly", s.ReadOnly);
    return s;
}

// ShowFormat is always written; only the three kinds below carry more attributes. Number and
// Percent share the names HideZero and DecimalWidth, so ShowFormat alone decides which fields they
// are read into.
void SaveNumberFormat(CXmlNode& e, const CKXDataShowStyle& f) {
    e.SetAttrInt("ShowFormat", f.ShowFormat);
    switch (f.ShowFormat) {
    case CKXDataShowStyle::kNumber:
        e.SetAttrBool("HideZero", f.Number.HideZero);
        e.SetAttrInt("DecimalWidth", f.Number.DecimalWidth);
        e.SetAttrBool("ThousandSplit", f.Number.ThousandSplit);
        e.SetAttrInt("NegativeFmt", f.Number.NegativeFmt);
        e.SetAttrInt("CurSymbol", f.Number.CurSymbol);
        break;
    case CKXDataShowStyle::kPercent:
        e.SetAttrBool("HideZero", f.Percent.HideZero);
        e.SetAttrInt("DecimalWidth", f.Percent.DecimalWidth);
        break;
    case CKXDataShowStyle::kDateTime:
        e.SetAttrInt("DataTimeFormat", f.DataTimeFormat);
        break;
    default:
        break;
    }
}

CKXDataShowStyle LoadNumberFormat(CXmlNode& e) {
    CKXDataShowStyle f;
    f.Init();
    f.ShowFormat = e.GetAttrInt("ShowFormat", f.ShowFormat); // any kind is kept as read
    // An unknown kind reads nothing more and keeps the Init values for every other field.
    switch (f.ShowFormat) {
    case CKXDataShowStyle::kNumber:
        f.Number.HideZero = e.GetAttrBool("HideZero", f.Number.HideZero);
        f.Number.DecimalWidth =
            static_cast<std::int16_t>(e.GetAttrInt("DecimalWidth", f.Number.DecimalWidth));
        f.Number.ThousandSplit = e.GetAttrBool("ThousandSplit", f.Number.ThousandSplit);
        f.Number.NegativeFmt = static_cast<std::int16_t>(e.GetAttrInt("NegativeFmt", f.Number.NegativeFmt));
        f.Number.CurSymbol = static_cast<std::int16_t>(e.GetAttrInt("CurSymbol", f.Number.CurSymbol));
        break;
    case CKXDataShowStyle::kPercent:
        f.Percent.HideZero = e.GetAttrBool("HideZero", f.Percent.HideZero);
        f.Percent.DecimalWidth =
            static_cast<std::int16_t>(e.GetAttrInt("DecimalWidth", f.Percent.DecimalWidth));
        break;
    case CKXDataShowStyle::kDateTime:
        f.DataTimeFormat = static_cast<std::int16_t>(e.GetAttrInt("DataTimeFormat", f.DataTimeFormat));
        break;
    default:
        break;
    }
    return f;
}

// (index, value) elements of the entries unlike the default, ascending.
void SavePairs(CXmlDocument& doc, CXmlNode& sheet, const char* list, const char* item, const char* indexName,
               const char* valueName, const std::vector<std::int32_t>& values, std::int32_t byDefault) {
    // The list element is appended even when every entry equals the default. For example, heights
    // {20, 30, 20} with default 20 give one RowHeight element, with Row 1 and Height 30.
    CXmlNode e = doc.CreateElement(list);
    sheet.AppendChild(e);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == byDefault)
            continue;
        CXmlNode pair = doc.CreateElement(item);
        pair.SetAttrInt(indexName, static_cast<std::int32_t>(i));
        pair.SetAttrInt(valueName, values[i]);
        e.AppendChild(pair);
    }
}

// The child elements of the list element of that name (created when missing).
std::vector<CXmlNode> ListItems(CXmlNode& sheet, const char* list) {
    return sheet.GetChild(list, true).GetChildElements().Items();
}

// A negative index is skipped; one at or beyond limit fails the load.
std::vector<std::pair<std::int32_t, std::int32_t>> LoadPairs(CXmlNode& sheet, const char* list,
                                                             const char* indexName, const char* valueName,
                                                             std::int32_t byDefault, std::int32_t limit) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (CXmlNode& e : ListItems(sheet, list)) {
        // An item without the index attribute reads as -1 and is dropped silently; a missing value
        // reads as byDefault. A repeated index is returned twice, and the later pair wins when the
        // pairs are applied.
        const std::int32_t index = e.GetAttrInt(indexName, -1);
        if (index < 0)
            continue;
        const std::int32_t value = e.GetAttrInt(valueName, byDefault);
        if (index >= limit)
            throw KXInvalidArg(std::string(list) + ": index " + std::to_string(index) + " outside the sheet");
        pairs.emplace_back(index, value);
    }
    return pairs;
}

} // namespace

// Writes the children in this order: PrtPara, StyleList, NumberShowStyleList, PictureList,
// SelectRange, FocusCell, MergeCellList, the three pair lists, then CellList. The reader finds
// each list by name.
void CKXGridSheet::SaveToXml(CXmlDocument& doc, CXmlNode& sheetList) {
    CXmlNode sheet = doc.CreateElement("Sheet");
    sheetList.AppendChild(sheet);
    sheet.SetAttrString("Name", SheetName);
    sheet.SetAttrInt("ColCount", colCount_);
    sheet.SetAttrInt("RowCount", rowCount_);
    sheet.SetAttrInt("FixedColCount", fixedColCount_);
    sheet.SetAttrInt("FixedRowCount", fixedRowCount_);
    SavePrtPara(doc, sheet, prtPara_);

    // Entries equal to the defaults are left out (SaveIndex -1); the others are numbered from 0.
    CXmlNode styles = doc.CreateElement("StyleList");
    sheet.AppendChild(styles);
    // n counts only the written entries. With positions 0, 1 and 2, where 1 equals the default,
    // SaveIndex becomes 0, -1 and 1, and the Style elements carry Index 0 and 1. The cell loop
    // below reads these SaveIndex values, so both pools must be numbered before CellList is
    // written.
    for (std::int32_t i = 0, n = 0; i < styleList_.Count(); ++i) {
        const CKXGeneralStyle& s = styleList_.At(i);
        const bool isDefault = s.IsEqual(defaultStyle_);
        styleList_.SetSaveIndex(i, isDefault ? -1 : n);
        if (isDefault)
            continue;
        CXmlNode e = doc.CreateElement("Style");
        styles.AppendChild(e);
        e.SetAttrInt("Index", n++);
        SaveGeneralStyle(doc, e, s, defaultStyle_);
    }
    CXmlNode formats = doc.CreateElement("NumberShowStyleList");
    sheet.AppendChild(formats);
    // Numbered like the styles above; a cell whose format equals the default gets no
    // NumberShowStyle attribute.
    for (std::int32_t i = 0, n = 0; i < numberShowStyleList_.Count(); ++i) {
        const CKXDataShowStyle& f = numberShowStyleList_.At(i);
        const bool isDefault = f.IsEqual(defaultNumberShowStyle_);
        numberShowStyleList_.SetSaveIndex(i, isDefault ? -1 : n);
        if (isDefault)
            continue;
        CXmlNode e = doc.CreateElement("NumberShowStyle");
        formats.AppendChild(e);
        e.SetAttrInt("Index", n++);
        SaveNumberFormat(e, f);
    }

    CXmlNode pictures = doc.CreateElement("PictureList");
    sheet.AppendChild(pictures);
    // Index is the picture's position in pictureList_, the same number a cell's PicIndex writes.
    // Size goes with it so the reader can check the decoded length.
    for (std::int32_t i = 0; i < PictureCount(); ++i) {
        const CKXPicture& p = *pictureList_[static_cast<std::size_t>(i)];
        CXmlNode e = doc.CreateElement("Picture");
        pictures.AppendChild(e);
        e.SetAttrString("Name", p.name);
        e.SetAttrInt("Index", i);
        e.SetAttrInt("Size", p.size());
        e.SetText(p.ToBase64());
    }

    CXmlNode select = doc.CreateElement("SelectRange");
    sheet.AppendChild(select);
    select.SetAttrInt("Col1", selectRange_.Col1);
    select.SetAttrInt("Row1", selectRange_.Row1);
    select.SetAttrInt("Col2", selectRange_.Col2);
    select.SetAttrInt("Row2", selectRange_.Row2);
    CXmlNode focus = doc.CreateElement("FocusCell");
    sheet.AppendChild(focus);
    focus.SetAttrInt("Col", focusCell_.Col);
    focus.SetAttrInt("Row", focusCell_.Row);
    CXmlNode merges = doc.CreateElement("MergeCellList");
    sheet.AppendChild(merges);
    // Merges are written as stored; the reader drops any that are inverted or outside the sheet.
    for (const KXRANGE& m : mergeCellList_) {
        CXmlNode e = doc.CreateElement("MergeCell");
        merges.AppendChild(e);
        e.SetAttrInt("Col1", m.Col1);
        e.SetAttrInt("Row1", m.Row1);
        e.SetAttrInt("Col2", m.Col2);
        e.SetAttrInt("Row2", m.Row2);
    }
    SavePairs(doc, sheet, "RowHeightList", "RowHeight", "Row", "Height", rowHeightList_, DefaultRowHeight);
    SavePairs(doc, sheet, "ColWidthList", "ColWidth", "Col", "Width", colWidthList_, DefaultColWidth);
    SavePairs(doc, sheet, "RowFlagList", "RowFlag", "Row", "Flag", rowFlagList_, DefaultRowFlag);

    CXmlNode cells = doc.CreateElement("CellList");
    sheet.AppendChild(cells);
    // Cells go row by row, columns within a row, although cols_ is indexed by column first.
    for (std::int32_t r = 0; r < rowCount_; ++r) {
        for (std::int32_t c = 0; c < colCount_; ++c) {
            const KXGRIDCELL& cell = cols_[c].Cells[r];
            // Style id 0 means no style. A nonzero id whose style equals the default has SaveIndex
            // -1 and is left out, so on load that cell gets id 0.
            const std::int32_t style =
                cell.GeneralShowStyle ? styleList_.Get(cell.GeneralShowStyle).SaveIndex : -1;
            const std::int32_t format =
                cell.NumberShowStyle ? numberShowStyleList_.Get(cell.NumberShowStyle).SaveIndex : -1;
            // A cell is skipped only when it has no text id, no written style or format and no
            // picture. A cell with a nonzero text id whose text is empty still gets a Cell
            // element, with only Row and Col.
            if (cell.Text == 0 && style < 0 && format < 0 && !cell.HasPicture())
                continue;
            CXmlNode e = doc.CreateElement("Cell");
            cells.AppendChild(e);
            e.SetAttrInt("Row", r);
            e.SetAttrInt("Col", c);
            if (style >= 0)
                e.SetAttrInt("GeneralShowStyle", style);
            if (format >= 0)
                e.SetAttrInt("NumberShowStyle", format);
            if (cell.HasPicture()) {
                e.SetAttrInt("PicIndex", cell.PictureIndex());
                e.SetAttrInt("PicAlign", cell.PicAlign());
            }
            const std::string_view text = texts_.Get(cell.Text);
            if (!text.empty())
                e.SetText(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
}

// Reads and checks the whole element into locals first, then appends styles and pictures, then
// rebuilds the cells with CreateCells and applies the rest. Cell-level errors therefore throw
// after the sheet has been rebuilt.
void CKXGridSheet::LoadFromXml(CXmlNode& sheet) {
    SheetName = sheet.GetAttrString("Name", "");
    const std::int32_t cols = sheet.GetAttrInt("ColCount", -1);
    const std::int32_t rows = sheet.GetAttrInt("RowCount", -1);
    const std::int32_t fixedCols = sheet.GetAttrInt("FixedColCount", 0);
    const std::int32_t fixedRows = sheet.GetAttrInt("FixedRowCount", 0);
    // A missing ColCount or RowCount reads as -1 and fails here; a count of zero is accepted.
    if (cols < 0 || cols > kMaxCols || rows < 0 || rows > kMaxRows)
        throw KXInvalidArg("a sheet of " + std::to_string(cols) + " columns and " + std::to_string(rows) +
                           " rows (at most 256 x 65536)");
    const PRTPARA prtPara = LoadPrtPara(sheet);

    CXmlNode selectElement = sheet.GetChild("SelectRange", true);
    KXRANGE selection;
    selection.Col1 = selectElement.GetAttrInt("Col1", 0);
    selection.Row1 = selectElement.GetAttrInt("Row1", 0);
    selection.Col2 = selectElement.GetAttrInt("Col2", 0);
    selection.Row2 = selectElement.GetAttrInt("Row2", 0);
    CXmlNode focusElement = sheet.GetChild("FocusCell", true);
    KXCELLPOS focus;
    focus.Col = focusElement.GetAttrInt("Col", 0);
    focus.Row = focusElement.GetAttrInt("Row", 0);

    std::vector<KXRANGE> merges;
    // Missing coordinates read as -1 and are left to AddLoadedMerge to drop.
    for (CXmlNode& e : ListItems(sheet, "MergeCellList")) {
        KXRANGE m;
        m.Col1 = e.GetAttrInt("Col1", -1);
        m.Row1 = e.GetAttrInt("Row1", -1);
        m.Col2 = e.GetAttrInt("Col2", -1);
        m.Row2 = e.GetAttrInt("Row2", -1);
        merges.push_back(m);
    }
    // An index at or beyond the count throws while only SheetName has been changed. The styles and
    // pictures below are appended to the sheet before CreateCells, so a later throw leaves the
    // sheet partly loaded.
    const auto widths = LoadPairs(sheet, "ColWidthList", "Col", "Width", DefaultColWidth, cols);
    const auto heights = LoadPairs(sheet, "RowHeightList", "Row", "Height", DefaultRowHeight, rows);
    const auto flags = LoadPairs(sheet, "RowFlagList", "Row", "Flag", DefaultRowFlag, rows);

    std::vector<std::uint32_t> styleIds;
    for (CXmlNode& e : ListItems(sheet, "StyleList")) {
        const auto pos = static_cast<std::int32_t>(styleIds.size());
        // A missing Index defaults to the item's position. Index only becomes the SaveIndex: cells
        // look their style up by element position in styleIds, not by Index.
        const std::int32_t index = e.GetAttrInt("Index", pos);
        styleIds.push_back(AppendLoadedGeneralStyle(LoadGeneralStyle(e)));
        styleList_.SetSaveIndex(pos, index);
    }
    std::vector<std::uint32_t> formatIds;
    for (CXmlNode& e : ListItems(sheet, "NumberShowStyleList")) {
        const auto pos = static_cast<std::int32_t>(formatIds.size());
        const std::int32_t index = e.GetAttrInt("Index", pos);
        formatIds.push_back(AppendLoadedDataShowStyle(LoadNumberFormat(e)));
        numberShowStyleList_.SetSaveIndex(pos, index);
    }

    // Cells name pictures by their Index attribute; a picture that does not decode to exactly
    // Size bytes of a picture, and every one after the 127th kept, is discarded.
    std::vector<std::pair<std::int32_t, std::int32_t>> pictureIndex; // (Index, kept position or -1)
    for (CXmlNode& e : ListItems(sheet, "PictureList")) {
        const auto pos = static_cast<std::int32_t>(pictureIndex.size());
        // A missing Name becomes a fixed prefix followed by the item's position, so the third item
        // gets that prefix and 2.
        QByteArray name = e.GetAttrString("Name", QByteArray("\xCD\xBC\xC6\xAC") + QByteArray::number(pos));
        const std::int32_t index = e.GetAttrInt("Index", pos);
        const std::int32_t size = e.GetAttrInt("Size", 0);
        std::int32_t kept = -1;
        // Once the pool is full, the picture is not decoded at all and its Index maps to -1.
        if (PictureCount() < kMaxPictures) {
            auto picture = std::make_unique<CKXPicture>();
            if (picture->FromBase64(e.GetText(), size)) {
                picture->name = std::move(name);
                // kept is the position in the sheet's own list, which is lower than pos when
                // earlier pictures were discarded. If item 0 fails to decode, item 1 is kept at 0.
                kept = PictureCount();
                AppendPicture(std::move(picture));
            }
        }
        // Discarded pictures are recorded too, so that a cell naming one finds -1 and gets no
        // picture.
        pictureIndex.emplace_back(index, kept);
    }

    CreateCells(cols, rows);
    // FixedColCount 300 on a sheet of 10 columns gives 10; -2 gives 0.
    fixedColCount_ = std::clamp(fixedCols, 0, cols);
    fixedRowCount_ = std::clamp(fixedRows, 0, rows);
    ScrollCol = 0;
    ScrollRow = 0;
    prtPara_ = prtPara;
    for (const KXRANGE& m : merges)
        AddLoadedMerge(m); // drops inverted merges and those not inside the sheet
    // Each index here is below cols or rows, as LoadPairs checked.
    for (const auto& [col, width] : widths)
        colWidthList_[static_cast<std::size_t>(col)] = width;
    for (const auto& [row, height] : heights)
        rowHeightList_[static_cast<std::size_t>(row)] = height;
    for (const auto& [row, flag] : flags)
        rowFlagList_[static_cast<std::size_t>(row)] = flag;
    // Selection and focus are passed as read, after the merges are in place.
    LoadSelection(selection, focus);

    for (CXmlNode& e : ListItems(sheet, "CellList")) {
        const std::int32_t col = e.GetAttrInt("Col", -1);
        const std::int32_t row = e.GetAttrInt("Row", -1);
        // Only exactly -1 is skipped; any other out-of-range coordinate goes to CheckCell.
        if (col == -1 || row == -1)
            continue;
        CheckCell(col, row);
        const std::int32_t style = e.GetAttrInt("GeneralShowStyle", -1);
        const std::int32_t format = e.GetAttrInt("NumberShowStyle", -1);
        // Only the upper end is checked. Any negative style or format, such as -5, gets id 0
        // below, the same as an absent one.
        if (style >= static_cast<std::int32_t>(styleIds.size()) ||
            format >= static_cast<std::int32_t>(formatIds.size()))
            throw KXInvalidArg("a cell names a style past the end of its pool");
        std::uint8_t picIndex = 0;
        std::uint8_t picFlags = 0;
        if (const std::int32_t named = e.GetAttrInt("PicIndex", -1); named >= 0) {
            const std::int32_t align = e.GetAttrInt("PicAlign", 0);
            // When an Index repeats, the first entry wins. An unknown Index or a discarded picture
            // leaves picIndex and picFlags zero, and the align is dropped.
            const auto found = std::find_if(pictureIndex.begin(), pictureIndex.end(),
                                            [&](const auto& p) { return p.first == named; });
            if (found != pictureIndex.end() && found->second >= 0) {
                picIndex = static_cast<std::uint8_t>(KXGRIDCELL::kHasPicture | found->second);
                // Only the low four bits of PicAlign are kept, moved into the high half: align 3
                // gives 0x30, and align 0x13 also gives 0x30.
                picFlags = static_cast<std::uint8_t>((align & 0x0F) << 4);
            }
        }
        SetCellText(col, row, e.GetText());
        SetCellStyleIds(col, row, style >= 0 ? styleIds[static_cast<std::size_t>(style)] : 0,
                        format >= 0 ? formatIds[static_cast<std::size_t>(format)] : 0);
        SetCellPicBytes(col, row, picIndex, picFlags);
    }
}
