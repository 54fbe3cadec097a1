// The Sheet element of the grid XML workbook: the writer, over a DOM or straight into a stream,
// and the reader's steps, over a DOM element (with the write-back of defaults into the document)
// or over the streaming reader's elements.
#include "CKXGridSheet.h"

#include "CXmlDocument.h"
#include "KXInvalidArg.h"
#include "KXLoadedSheet.h"
#include "KXXmlSheetReader.h"
#include "KXXmlStreamWriter.h"

#include "kx/Base64.h"
#include "kx/QtBytes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The writer's two outputs: a DOM (SaveToXml of a document) and a stream (the file save).
struct DomOut {
    using Node = CXmlNode;
    // The document that creates every element; DomOut holds only a reference, so the document must
    // outlive the writer.
    CXmlDocument& doc;
    // A new element appended to parent.
    CXmlNode AppendNew(CXmlNode& parent, const char* name) {
        // The element is made by the document first and then attached, so it is returned already
        // placed as parent's last child.
        CXmlNode e = doc.CreateElement(name);
        parent.AppendChild(e);
        return e;
    }
};

// Forwards to the output's own AppendNew, so one template writer serves both DomOut and
// KXXmlStreamWriter. Each output type must supply a Node type and this member.
template <class Out> typename Out::Node AppendNew(Out& out, typename Out::Node& parent, const char* name) {
    return out.AppendNew(parent, name);
}

// Writes all four corners every time, even when a corner is zero.
template <class Node> void SaveRange(Node& e, const KXRANGE& r) {
    e.SetAttrInt("Col1", r.Col1);
    e.SetAttrInt("Row1", r.Row1);
    e.SetAttrInt("Col2", r.Col2);
    e.SetAttrInt("Row2", r.Row2);
}

// Any missing corner takes byDefault. The selection reads with 0, so a bare SelectRange becomes
// (0, 0, 0, 0); a merge reads with -1, so a MergeCell missing Col2 gets Col2 = -1.
template <class Node> KXRANGE LoadRange(Node& e, std::int32_t byDefault) {
    KXRANGE r;
    r.Col1 = e.GetAttrInt("Col1", byDefault);
    r.Row1 = e.GetAttrInt("Row1", byDefault);
    r.Col2 = e.GetAttrInt("Col2", byDefault);
    r.Row2 = e.GetAttrInt("Row2", byDefault);
    return r;
}

// ---- Print parameters: one table for both directions

template <class Node> void SaveHeaderFooter(Node& e, const PRTHEADERFOOTER& hf) {
    // All eight fields are written for both header and footer, including the header's Content,
    // which the reader skips.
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
template <class Node> PRTHEADERFOOTER LoadHeaderFooter(Node& e, bool header) {
    // Starts from PRTHEADERFOOTER's own defaults. For the header, Content is never overwritten and
    // keeps that default.
    PRTHEADERFOOTER hf;
    if (!header)
        hf.Content = e.GetAttrString("Content", "");
    // Align falls back to 1 when the attribute is absent.
    hf.Align = e.GetAttrInt("Align", 1);
    hf.FontName = e.GetAttrString("FontName", KXDefaultFontName());
    hf.FontSize = e.GetAttrInt("FontSize", 9); // the reader's own default, not the sheet's 12
    hf.FontBold = e.GetAttrBool("FontBold", false);
    hf.FontItalic = e.GetAttrBool("FontItalic", false);
    hf.Underline = e.GetAttrBool("Underline", false);
    hf.StrikeOut = e.GetAttrBool("StrikeOut", false);
    return hf;
}

// One table row ties an element and attribute name to a PRTPARA int field through a pointer to
// member. That row drives both the writer and the reader.
struct IntAttr {
    const char* element;
    const char* name;
    std::int32_t PRTPARA::*field;
    // The value the reader assigns when the attribute is absent. The writer ignores it and always
    // writes the field.
    std::int32_t readDefault;
};
// A boolean row has no default column: the reader uses false for every missing boolean.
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
// The booleans are kept apart from the ints because the pointer-to-member types differ.
constexpr BoolAttr kPrtBools[] = {
    {"PaperMargin", "HorzCenter", &PRTPARA::HorzCenter},
    {"PaperMargin", "VertCenter", &PRTPARA::VertCenter},
    {"ZoomScale", "AdjustOnePage", &PRTPARA::AdjustOnePage},
};
// The PrtPara children in writing and reading order. PaperCode, PaperHeader and PaperFooter are
// handled by name; every other entry must have table rows, or it is written as an empty element
// and read as nothing.
constexpr const char* kPrtElements[] = {"PaperOrientation", "PaperCode",   "PaperSize",
                                        "PaperMargin",      "ZoomScale",   "TitleRowColCount",
                                        "PrintOrder",       "PaperHeader", "PaperFooter"};

// The element's attributes in table order: its ints, then its booleans.
template <class Int, class Bool> void ForPrtAttributes(const char* element, Int onInt, Bool onBool) {
    // Scans both whole tables for each element, so the element's attributes come out ints first,
    // then booleans. For PaperMargin that is Left, Top, Right, Bottom, PaperHeaderPos,
    // PaperFooterPos, HorzCenter, VertCenter.
    for (const IntAttr& a : kPrtInts)
        if (std::string_view(a.element) == element)
            onInt(a);
    for (const BoolAttr& a : kPrtBools)
        if (std::string_view(a.element) == element)
            onBool(a);
}

// Every element in kPrtElements is appended, even when all its values equal the defaults.
template <class Out> void SavePrtPara(Out& out, typename Out::Node& sheet, const PRTPARA& p) {
    auto prt = AppendNew(out, sheet, "PrtPara");
    for (const char* name : kPrtElements) {
        auto e = AppendNew(out, prt, name);
        // Compared as string_view so the text is matched, not the pointer.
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

// Each child is fetched with the create flag, so a missing PrtPara or child reads as the defaults
// in the tables instead of failing.
template <class Node> PRTPARA LoadPrtPara(Node& sheet) {
    // Fields outside the tables and the special cases keep PRTPARA's own initial values.
    PRTPARA p;
    Node prt = sheet.GetChild("PrtPara", true);
    for (const char* name : kPrtElements) {
        Node e = prt.GetChild(name, true);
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
    // The returned parameters are not checked against any range here.
    return p;
}

// ---- Styles: each child and attribute only where the style differs from the default

template <class Out>
void SaveGeneralStyle(Out& out, typename Out::Node& style, const CKXGeneralStyle& s,
                      const CKXGeneralStyle& d) {
    using Node = typename Out::Node;
    // A child is created only when it will carry something.
    const auto child = [&](const char* name, bool needed) {
        // An empty Node is returned when nothing differs. Each attribute write below is guarded by
        // a condition implied by the child's condition, so an empty Node is never written to.
        return needed ? AppendNew(out, style, name) : Node();
    };
    // Font is created when any of its six fields differs from d.
    Node font =
        child("Font", s.FontName != d.FontName || s.FontSize != d.FontSize || s.Bold != d.Bold ||
                          s.Italic != d.Italic || s.Underline != d.Underline || s.StrikeOut != d.StrikeOut);
    if (s.FontName != d.FontName)
        font.SetAttrString("Name", s.FontName);
    if (s.FontSize != d.FontSize)
        font.SetAttrInt("Size", s.FontSize);
    // The four flags share one loop; only the flags that differ become attributes.
    const std::pair<const char*, bool CKXGeneralStyle::*> flags[] = {
        {"Bold", &CKXGeneralStyle::Bold},
        {"Italic", &CKXGeneralStyle::Italic},
        {"Underline", &CKXGeneralStyle::Underline},
        {"StrikeOut", &CKXGeneralStyle::StrikeOut}};
    for (const auto& [name, field] : flags)
        if (s.*field != d.*field)
            font.SetAttrBool(name, s.*field);

    // Each of Horz and Vert is written only when it differs from the default.
    Node align = child("Align", s.HorzAlign != d.HorzAlign || s.VertAlign != d.VertAlign);
    if (s.HorzAlign != d.HorzAlign)
        align.SetAttrInt("Horz", s.HorzAlign);
    if (s.VertAlign != d.VertAlign)
        align.SetAttrInt("Vert", s.VertAlign);

    // The same table decides, through any_of, whether Border exists and which sides it carries.
    const std::pair<const char*, std::int16_t CKXGeneralStyle::*> borders[] = {
        {"Left", &CKXGeneralStyle::LeftBorder},
        {"Top", &CKXGeneralStyle::TopBorder},
        {"Right", &CKXGeneralStyle::RightBorder},
        {"Bottom", &CKXGeneralStyle::BottomBorder}};
    // The any_of test checks the same comparison as the write loop, keeping Border present exactly
    // when a side differs.
    Node border = child("Border", std::any_of(std::begin(borders), std::end(borders),
                                              [&](const auto& b) { return s.*b.second != d.*b.second; }));
    for (const auto& [name, field] : borders)
        if (s.*field != d.*field)
            border.SetAttrInt(name, s.*field);

    // Colours are stored as signed ints; for example 0xFFFFFFFF is written as -1, and the reader
    // casts it back to 0xFFFFFFFF.
    Node color = child("Color", s.BgColor != d.BgColor || s.FgColor != d.FgColor);
    if (s.BgColor != d.BgColor)
        color.SetAttrInt("Background", static_cast<std::int32_t>(s.BgColor));
    if (s.FgColor != d.FgColor)
        color.SetAttrInt("Foreground", static_cast<std::int32_t>(s.FgColor));

    // ReadOnly is written only when true, under a Mixed child made just for it.
    if (s.ReadOnly)
        child("Mixed", true).SetAttrBool("ReadOnly", true);
}

// Mirror of SaveGeneralStyle: every missing child or attribute leaves the Init value in place.
// Each child is fetched with the create flag, so a style with no Font still reads.
template <class Node> CKXGeneralStyle LoadGeneralStyle(Node& style) {
    CKXGeneralStyle s;
    s.Init(); // every default is the new style's own value
    Node font = style.GetChild("Font", true);
    s.FontName = font.GetAttrString("Name", s.FontName);
    // The 16-bit cast wraps an out-of-range size; for example 70000 becomes 4464.
    s.FontSize = static_cast<std::int16_t>(font.GetAttrInt("Size", s.FontSize));
    s.Bold = font.GetAttrBool("Bold", s.Bold);
    s.Italic = font.GetAttrBool("Italic", s.Italic);
    s.Underline = font.GetAttrBool("Underline", s.Underline);
    s.StrikeOut = font.GetAttrBool("StrikeOut", s.StrikeOut);
    Node align = style.GetChild("Align", true);
    s.HorzAlign = align.GetAttrInt("Horz", s.HorzAlign);
    s.VertAlign = align.GetAttrInt("Vert", s.VertAlign);
    Node border = style.GetChild("Border", true);
    // Border widths wrap the same way as the font size on the 16-bit cast.
    s.LeftBorder = static_cast<std::int16_t>(border.GetAttrInt("Left", s.LeftBorder));
    s.TopBorder = static_cast<std::int16_t>(border.GetAttrInt("Top", s.TopBorder));
    s.RightBorder = static_cast<std::int16_t>(border.GetAttrInt("Right", s.RightBorder));
    s.BottomBorder = static_cast<std::int16_t>(border.GetAttrInt("Bottom", s.BottomBorder));
    Node color = style.GetChild("Color", true);
    // The default goes through the same signed cast the writer used, so a missing attribute yields
    // the Init colour unchanged.
    s.BgColor =
        static_cast<std::uint32_t>(color.GetAttrInt("Background", static_cast<std::int32_t>(s.BgColor)));
    s.FgColor =
        static_cast<std::uint32_t>(color.GetAttrInt("Foreground", static_cast<std::int32_t>(s.FgColor)));
    Node mixed = style.GetChild("Mixed", true);
    s.ReadOnly = mixed.GetAttrBool("ReadOnly", s.ReadOnly);
    return s;
}

// Only the fields of the chosen kind are written. Any other kind writes ShowFormat alone.
template <class Node> void SaveNumberFormat(Node& e, const CKXDataShowStyle& f) {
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

// Reads back only the chosen kind's fields; the other kinds keep their Init values.
template <class Node> CKXDataShowStyle LoadNumberFormat(Node& e) {
    CKXDataShowStyle f;
    f.Init();
    f.ShowFormat = e.GetAttrInt("ShowFormat", f.ShowFormat); // any kind is kept as read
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

// A pool's list element. Entries equal to the default are left out (save index -1); the others
// are numbered from 0 and written with their Index.
template <class Out, class Style, class Write>
void SavePool(Out& out, typename Out::Node& sheet, const char* list, const char* item,
              CKXStylePool<Style>& pool, const Style& byDefault, Write write) {
    // The list element is appended even when every entry is the default.
    auto e = AppendNew(out, sheet, list);
    // i walks the pool and n counts the entries written. For example, a pool of [default, A,
    // default, B] gets save indices -1, 0, -1, 1, and only A (Index 0) and B (Index 1) are
    // written.
    for (std::int32_t i = 0, n = 0; i < pool.Count(); ++i) {
        const Style& style = pool.At(i);
        const bool isDefault = style.IsEqual(byDefault);
        // Every entry's save index is set here, and the cell list later reads it. The pool must
        // therefore be saved before any cell, which is why the pool is taken non-const.
        pool.SetSaveIndex(i, isDefault ? -1 : n);
        if (isDefault)
            continue;
        auto entry = AppendNew(out, e, item);
        entry.SetAttrInt("Index", n++);
        write(entry, style);
    }
}

// (index, value) elements of the entries unlike the default, ascending.
template <class Out>
void SavePairs(Out& out, typename Out::Node& sheet, const char* list, const char* item, const char* indexName,
               const char* valueName, const std::vector<std::int32_t>& values, std::int32_t byDefault) {
    // The list element is appended even if every value is the default.
    auto e = AppendNew(out, sheet, list);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value equal to byDefault is left out, so the reader's default restores it.
        if (values[i] == byDefault)
            continue;
        auto pair = AppendNew(out, e, item);
        // Index is the vector position, so the pairs come out in ascending order.
        pair.SetAttrInt(indexName, static_cast<std::int32_t>(i));
        pair.SetAttrInt(valueName, values[i]);
    }
}

// The child elements of the list element of that name (created when missing).
template <class Node> std::vector<Node> ListItems(Node& sheet, const char* list) {
    // Creating the list when missing makes an absent list read as empty.
    return sheet.GetChild(list, true).GetChildElements().Items();
}

// A negative index is skipped; one at or beyond limit fails the load.
template <class Node>
std::vector<std::pair<std::int32_t, std::int32_t>> LoadPairs(Node& sheet, const char* list,
                                                             const char* indexName, const char* valueName,
                                                             std::int32_t byDefault, std::int32_t limit) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (Node& e : ListItems(sheet, list)) {
        // A missing index reads -1 and the entry is skipped quietly.
        const std::int32_t index = e.GetAttrInt(indexName, -1);
        if (index < 0)
            continue;
        const std::int32_t value = e.GetAttrInt(valueName, byDefault);
        // limit is the column or row count read by the header. On a 256-column sheet, a ColWidth
        // with Col 256 throws, while Col -3 is skipped.
        if (index >= limit)
            throw KXInvalidArg(std::string(list) + ": index " + std::to_string(index) + " outside the sheet");
        pairs.emplace_back(index, value);
    }
    return pairs;
}

} // namespace

// Writes the children in a fixed order. The two pools come before CellList because SavePool
// assigns the save indices the cells refer to.
template <class Out, class Node> void CKXGridSheet::WriteXml(Out& out, Node& sheetList) {
    Node sheet = AppendNew(out, sheetList, "Sheet");
    sheet.SetAttrString("Name", SheetName);
    sheet.SetAttrInt("ColCount", colCount_);
    sheet.SetAttrInt("RowCount", rowCount_);
    sheet.SetAttrInt("FixedColCount", fixedColCount_);
    sheet.SetAttrInt("FixedRowCount", fixedRowCount_);
    SavePrtPara(out, sheet, prtPara_);

    // The lambda captures out because a style writes child elements, while a number format writes
    // only attributes.
    SavePool(out, sheet, "StyleList", "Style", styleList_, defaultStyle_,
             [&](Node& e, const CKXGeneralStyle& s) { SaveGeneralStyle(out, e, s, defaultStyle_); });
    SavePool(out, sheet, "NumberShowStyleList", "NumberShowStyle", numberShowStyleList_,
             defaultNumberShowStyle_, [](Node& e, const CKXDataShowStyle& f) { SaveNumberFormat(e, f); });

    // Each picture's Index is its position, and Size is the byte count the reader compares with
    // the decoded text.
    Node pictures = AppendNew(out, sheet, "PictureList");
    for (std::int32_t i = 0; i < PictureCount(); ++i) {
        const CKXPicture& p = *pictureList_[static_cast<std::size_t>(i)];
        Node e = AppendNew(out, pictures, "Picture");
        e.SetAttrString("Name", p.name);
        e.SetAttrInt("Index", i);
        e.SetAttrInt("Size", p.size());
        e.SetText(p.ToBase64());
    }

    Node select = AppendNew(out, sheet, "SelectRange");
    SaveRange(select, selectRange_);
    Node focus = AppendNew(out, sheet, "FocusCell");
    focus.SetAttrInt("Col", focusCell_.Col);
    focus.SetAttrInt("Row", focusCell_.Row);
    Node merges = AppendNew(out, sheet, "MergeCellList");
    for (const KXRANGE& m : mergeCellList_) {
        Node e = AppendNew(out, merges, "MergeCell");
        SaveRange(e, m);
    }
    SavePairs(out, sheet, "RowHeightList", "RowHeight", "Row", "Height", rowHeightList_, DefaultRowHeight);
    SavePairs(out, sheet, "ColWidthList", "ColWidth", "Col", "Width", colWidthList_, DefaultColWidth);
    SavePairs(out, sheet, "RowFlagList", "RowFlag", "Row", "Flag", rowFlagList_, DefaultRowFlag);

    // Cells go row by row, each row column by column.
    Node cells = AppendNew(out, sheet, "CellList");
    for (std::int32_t r = 0; r < rowCount_; ++r) {
        for (std::int32_t c = 0; c < colCount_; ++c) {
            const KXGRIDCELL& cell = cols_[c].Cells[r];
            // Id 0 means no style. A style equal to the default has save index -1, so such a cell
            // is written as if it had none.
            const std::int32_t style =
                cell.GeneralShowStyle ? styleList_.Get(cell.GeneralShowStyle).SaveIndex : -1;
            const std::int32_t format =
                cell.NumberShowStyle ? numberShowStyleList_.Get(cell.NumberShowStyle).SaveIndex : -1;
            // A cell with no text, no non-default style or format and no picture gets no element.
            if (cell.Text == 0 && style < 0 && format < 0 && !cell.HasPicture())
                continue;
            Node e = AppendNew(out, cells, "Cell");
            e.SetAttrInt("Row", r);
            e.SetAttrInt("Col", c);
            if (style >= 0)
                e.SetAttrInt("GeneralShowStyle", style);
            if (format >= 0)
                e.SetAttrInt("NumberShowStyle", format);
            if (cell.HasPicture()) {
                // The picture attributes are written only together, so the reader finds PicAlign
                // next to PicIndex.
                e.SetAttrInt("PicIndex", cell.PictureIndex());
                e.SetAttrInt("PicAlign", cell.PicAlign());
            }
            const std::string_view text = texts_.Get(cell.Text);
            // Only non-empty text becomes the element's text.
            if (!text.empty())
                e.SetText(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
}

// The DOM output is a thin wrapper that appends through the document's CreateElement.
void CKXGridSheet::SaveToXml(CXmlDocument& doc, CXmlNode& sheetList) {
    DomOut out{doc};
    WriteXml(out, sheetList);
}

// The stream writer serves directly as the output type and appends as it goes.
void CKXGridSheet::SaveToXml(KXXmlStreamWriter& out, KXXmlStreamWriter::Element& sheetList) {
    WriteXml(out, sheetList);
}

// The order is required: Parts checks indices against the header's sizes, and each cell resolves
// its styles through ids filled in by Parts. The reader keeps a reference to this sheet.
void CKXGridSheet::LoadFromXml(CXmlNode& sheet) {
    KXXmlSheetReader reader(*this);
    reader.Header(sheet);
    reader.Parts(sheet);
    for (CXmlNode& e : ListItems(sheet, "CellList"))
        reader.Cell(e);
}

// ---- The reader's steps

template <class Node> void KXXmlSheetReader::HeaderOf(Node& sheet) {
    // A missing Name gives an empty sheet name.
    sheet_.SheetName = sheet.GetAttrString("Name", "");
    // A missing ColCount or RowCount reads -1, which fails the check below and throws.
    layout_.cols = sheet.GetAttrInt("ColCount", -1);
    layout_.rows = sheet.GetAttrInt("RowCount", -1);
    layout_.fixedCols = sheet.GetAttrInt("FixedColCount", 0);
    layout_.fixedRows = sheet.GetAttrInt("FixedRowCount", 0);
    if (layout_.cols < 0 || layout_.cols > CKXGridSheet::kMaxCols || layout_.rows < 0 ||
        layout_.rows > CKXGridSheet::kMaxRows)
        throw KXInvalidArg("a sheet of " + std::to_string(layout_.cols) + " columns and " +
                           std::to_string(layout_.rows) + " rows (at most 256 x 65536)");
}

template <class Node> void KXXmlSheetReader::PartsOf(Node& sheet) {
    // Parts only gather values into layout_; nothing is applied to the sheet until the end of this
    // step.
    layout_.prtPara = LoadPrtPara(sheet);

    Node select = sheet.GetChild("SelectRange", true);
    layout_.selection = LoadRange(select, 0);
    Node focus = sheet.GetChild("FocusCell", true);
    layout_.focus.Col = focus.GetAttrInt("Col", 0);
    layout_.focus.Row = focus.GetAttrInt("Row", 0);
    // Merges are kept as read, including any -1 corners from missing attributes.
    for (Node& e : ListItems(sheet, "MergeCellList"))
        layout_.merges.push_back(LoadRange(e, -1));
    // Widths and flags are checked against the limits set by the header step, so HeaderOf must run
    // first.
    layout_.widths =
        LoadPairs(sheet, "ColWidthList", "Col", "Width", CKXGridSheet::DefaultColWidth, layout_.cols);
    layout_.heights =
        LoadPairs(sheet, "RowHeightList", "Row", "Height", CKXGridSheet::DefaultRowHeight, layout_.rows);
    layout_.flags =
        LoadPairs(sheet, "RowFlagList", "Row", "Flag", CKXGridSheet::DefaultRowFlag, layout_.rows);

    // Cells later index styleIds_ by a style's position in this list, not by its Index attribute.
    // The attribute only becomes the pool entry's save index, and falls back to the position when
    // missing.
    for (Node& e : ListItems(sheet, "StyleList")) {
        const auto pos = static_cast<std::int32_t>(styleIds_.size());
        const std::int32_t index = e.GetAttrInt("Index", pos);
        styleIds_.push_back(sheet_.AppendLoadedGeneralStyle(LoadGeneralStyle(e)));
        sheet_.styleList_.SetSaveIndex(pos, index);
    }
    // Formats follow the same scheme: file position to pool id, with Index recorded as the save
    // index.
    for (Node& e : ListItems(sheet, "NumberShowStyleList")) {
        const auto pos = static_cast<std::int32_t>(formatIds_.size());
        const std::int32_t index = e.GetAttrInt("Index", pos);
        formatIds_.push_back(sheet_.AppendLoadedDataShowStyle(LoadNumberFormat(e)));
        sheet_.numberShowStyleList_.SetSaveIndex(pos, index);
    }

    // Cells name pictures by their Index attribute; a picture that does not decode to exactly
    // Size bytes of a picture, and every one after the 127th kept, is discarded.
    for (Node& e : ListItems(sheet, "PictureList")) {
        // Each picture element adds one entry, even a discarded one, so positions keep counting.
        const auto pos = static_cast<std::int32_t>(pictures_.size());
        QByteArray name =
            e.GetAttrString("Name", QByteArray("\xCD\xBC\xC6\xAC") + QByteArray::number(pos)); // 图片
        const std::int32_t index = e.GetAttrInt("Index", pos);
        const std::int32_t size = e.GetAttrInt("Size", 0);
        // The strict decode yields no value on malformed text, which counts as not whole.
        const std::optional<std::string> bytes = kx::Base64DecodeStrict(kx::View(e.GetText()));
        // For example, a Size of 100 with 99 decoded bytes fails, and the picture is stored with
        // id -1.
        const bool whole = bytes && size >= 0 && bytes->size() == static_cast<std::size_t>(size);
        // Each entry pairs the Index attribute with the kept id, or with -1 when the picture was
        // discarded.
        pictures_.emplace_back(
            index, whole ? KeepLoadedPicture(sheet_, std::move(name), kx::ToQByteArray(*bytes)) : -1);
    }

    // The layout is applied once all parts are read, before any cell arrives.
    ApplyLoadedLayout(sheet_, layout_);
}

namespace {

// A cell's text: a copy from the DOM, a view into the streaming reader's buffer.
QByteArray CellText(CXmlNode& cell) {
    // The DOM returns an owned copy of the text.
    return cell.GetText();
}
QByteArrayView CellText(KXXmlLiteNode& cell) {
    // The view points into the reader's buffer, so it is used within CellOf before the reader
    // moves on.
    return cell.TextView();
}

} // namespace

template <class Node> void KXXmlSheetReader::CellOf(Node& e) {
    // A cell missing either coordinate is skipped without error; other values go on to CheckCell.
    const std::int32_t col = e.GetAttrInt("Col", -1);
    const std::int32_t row = e.GetAttrInt("Row", -1);
    if (col == -1 || row == -1)
        return;
    sheet_.CheckCell(col, row);
    const std::int32_t style = e.GetAttrInt("GeneralShowStyle", -1);
    const std::int32_t format = e.GetAttrInt("NumberShowStyle", -1);
    // Only the upper bound is checked. Any negative index, for example -5, is read as no style
    // below.
    if (style >= static_cast<std::int32_t>(styleIds_.size()) ||
        format >= static_cast<std::int32_t>(formatIds_.size()))
        throw KXInvalidArg("a cell names a style past the end of its pool");
    std::uint8_t picIndex = 0;
    std::uint8_t picFlags = 0;
    // Pictures are matched by their Index attribute. If two share an Index, the first one wins.
    if (const std::int32_t named = e.GetAttrInt("PicIndex", -1); named >= 0) {
        const std::int32_t align = e.GetAttrInt("PicAlign", 0);
        const auto found =
            std::find_if(pictures_.begin(), pictures_.end(), [&](const auto& p) { return p.first == named; });
        // A named picture that is missing or was discarded leaves the cell without a picture.
        if (found != pictures_.end() && found->second >= 0) {
            // The kept id and the kHasPicture flag share one byte.
            picIndex = static_cast<std::uint8_t>(KXGRIDCELL::kHasPicture | found->second);
            // The low four bits of the alignment go to the high nibble: 3 becomes 0x30, and 0x13
            // also becomes 0x30.
            picFlags = static_cast<std::uint8_t>((align & 0x0F) << 4);
        }
    }
    ApplyLoadedCell(sheet_, col, row, CellText(e),
                    style >= 0 ? styleIds_[static_cast<std::size_t>(style)] : 0,
                    format >= 0 ? formatIds_[static_cast<std::size_t>(format)] : 0, picIndex, picFlags);
}

// Each public step has one overload per node type and forwards to the template: the DOM node by
// reference, the streaming node by value.
void KXXmlSheetReader::Header(CXmlNode& sheet) {
    HeaderOf(sheet);
}
void KXXmlSheetReader::Header(KXXmlLiteNode sheet) {
    HeaderOf(sheet);
}
void KXXmlSheetReader::Parts(CXmlNode& sheet) {
    PartsOf(sheet);
}
void KXXmlSheetReader::Parts(KXXmlLiteNode sheet) {
    PartsOf(sheet);
}
void KXXmlSheetReader::Cell(CXmlNode& cell) {
    CellOf(cell);
}
void KXXmlSheetReader::Cell(KXXmlLiteNode cell) {
    CellOf(cell);
}
