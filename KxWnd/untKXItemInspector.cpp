// What the inspector lists for every item kind: its groups in display order, each row a
// property class with the field it edits. The property model (untProp) gives each class its
// caption, value convention and editor.
#include "untKXItem.h"

namespace {

using enum TPropClass;
using Rows = std::vector<TKxInspectorRow>;

// The rows are built from the addresses of the item's own fields, so these groups should not be
// kept past the life of the item they were built from.
TKxInspectorGroup Position(TKxItem& item) {
    return {"位置",
            {{TProp_Item_LeftMargin, &item.Left},
             {TProp_Item_TopMargin, &item.Top},
             {TProp_Item_Width, &item.Width},
             {TProp_Item_Height, &item.Height}}};
}

// Only the rectangle and the label list this group; the barcode and the picture are painted with
// borders from these same fields but show no row for them.
TKxInspectorGroup Borders(TKXRect& box) {
    return {"边框",
            {{TProp_Rect_LeftBorderWidth, &box.LeftBorderWidth},
             {TProp_Rect_TopBorderWidth, &box.TopBorderWidth},
             {TProp_Rect_RightBorderWidth, &box.RightBorderWidth},
             {TProp_Rect_BottomBorderWidth, &box.BottomBorderWidth}}};
}

// The box's background rows, then the kind's own display rows.
TKxInspectorGroup Display(TKXRect& box, Rows rows) {
    // The two background rows always come first, so every kind built through Display shows colour
    // and transparency at the top of the group. Passing no rows, as the rectangle and the barcode
    // do, gives a group with only these two.
    Rows all = {{TProp_Rect_BGColor, &box.BGColor}, {TProp_Rect_Transparent, &box.Transparent}};
    all.insert(all.end(), rows.begin(), rows.end());
    return {"显示", std::move(all)};
}

// "杂项" of an input item: its name, the print flag and the print-record flag.
TKxInspectorGroup Misc(TKxItem& item, TPropClass name, TPropClass save) {
    // RecordFields() is dereferenced unchecked, so every kind that calls Misc must return a record
    // here.
    TKxRecordFields& record = *item.RecordFields();
    // The name and print-record rows take a property class chosen per kind, while the print flag
    // uses the same class for every kind.
    return {"杂项",
            {{name, &record.Name}, {TProp_Item_PrintSelf, &item.PrintSelf}, {save, &record.SaveToPrtRec}}};
}

// "杂项" of a line, a rectangle and a label: the print flag alone.
TKxInspectorGroup PrintOnly(TKxItem& item) {
    return {"杂项", {{TProp_Item_PrintSelf, &item.PrintSelf}}};
}

} // namespace

// A line has no box, so it gets neither borders nor background rows; its width sits alone in its
// own group.
std::vector<TKxInspectorGroup> TKxLine::InspectorGroups() {
    return {Position(*this), {"线宽", {{TProp_Line_Width, &LineWidth}}}, PrintOnly(*this)};
}

std::vector<TKxInspectorGroup> TKXRect::InspectorGroups() {
    // Display with an empty list yields just the background colour and transparency rows.
    return {Position(*this), Borders(*this), Display(*this, {}), PrintOnly(*this)};
}

std::vector<TKxInspectorGroup> TKxLabel::InspectorGroups() {
    // The font row is given the whole TKxFontFields base rather than one field; that base holds
    // FontName, FontSize, Bold and Italic, which painting reads together through ItemFont.
    return {Position(*this), Borders(*this),
            Display(*this, {{TProp_Text_TextColor, &TextColor},
                            {TProp_Text_HorzAlign, &HorzAlign},
                            {TProp_Text_VertAlign, &VertAlign},
                            {TProp_Text_TextSpace, &TextSpace},
                            {TProp_Text_LineSpace, &LineSpace},
                            {TProp_Text_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_Text_TextOrie, &TextOrie},
                            {TProp_Label_Caption, &Caption}}),
            PrintOnly(*this)};
}

std::vector<TKxInspectorGroup> TKxEdit::InspectorGroups() {
    // No input kind lists a border group, and apart from the barcode and the picture their Paint
    // methods draw only a fill, never borders.
    return {Position(*this),
            Display(*this, {{TProp_Edit_TextColor, &TextColor},
                            {TProp_Edit_TextOrie, &TextOrie},
                            {TProp_Edit_HorzAlign, &HorzAlign},
                            {TProp_Edit_VertAlign, &VertAlign},
                            {TProp_Edit_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_Edit_AutoFit, &AutoFit},
                            {TProp_Edit_Prefix, &Prefix},
                            {TProp_Edit_Suffix, &Suffix}}),
            {"输入", {{TProp_Edit_ReadOnly, &ReadOnly}, {TProp_Edit_OnlyDigit, &OnlyDigit}}},
            {"数字处理方式",
             {{TProp_Edit_CurrencySymbol, &CurrencySymbol},
              {TProp_Edit_AutoUpper, &AutoUpper},
              {TProp_Edit_Decimal, &Decimal},
              {TProp_Edit_ThousandSplit, &ThousandSplit}}},
            Misc(*this, TProp_Edit_Name, TProp_Edit_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxComboBox::InspectorGroups() {
    return {Position(*this),
            Display(*this, {{TProp_ComboBox_TextColor, &TextColor},
                            {TProp_ComboBox_HorzAlign, &HorzAlign},
                            {TProp_ComboBox_VertAlign, &VertAlign},
                            {TProp_ComboBox_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_ComboBox_AutoFit, &AutoFit}}),
            {"输入",
             {{TProp_ComboBox_ReadOnly, &ReadOnly},
              {TProp_ComboBox_Items, &Items},
              {TProp_ComboBox_DataSource, TKxDataSourceRef{&DataSourceTable, &DataSourceColumn}},
              {TProp_ComboBox_Group, &Group}}},
            Misc(*this, TProp_ComboBox_Name, TProp_ComboBox_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxDate::InspectorGroups() {
    return {Position(*this),
            Display(*this, {{TProp_Date_TextColor, &TextColor},
                            {TProp_Date_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_Date_Type, &Type},
                            {TProp_Date_Format, &Format}}),
            {"输入", {{TProp_Date_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_Date_Name, TProp_Date_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxCurrency::InspectorGroups() {
    // High and Low bound the amount columns; painting needs Low <= High <= 11, and any other pair
    // draws the item as degenerate with no cells.
    return {Position(*this),
            Display(*this, {{TProp_Currency_TextColor, &TextColor},
                            {TProp_Currency_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_Currency_ShowCurrencyColumn, &ShowCurrencyColumn},
                            {TProp_Currency_ShowCurrencySign, &ShowCurrencySign},
                            {TProp_Currency_CurrencySign, &CurrencySign},
                            {TProp_Currency_High, &High},
                            {TProp_Currency_Low, &Low},
                            {TProp_Currency_ShowLimitation, &ShowLimitation},
                            {TProp_Currency_Limitation, &Limitation}}),
            {"输入", {{TProp_Currency_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_Currency_Name, TProp_Currency_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxBarcode::InspectorGroups() {
    // The barcode's Checksum, Angle and ModuleWidth, which painting feeds to the encoder, have no
    // row in any group here.
    return {Position(*this),
            Display(*this, {}),
            {"条码", {{TProp_BarCode_Data, &Data}, {TProp_BarCode_Typ, &Typ}}},
            {"输入", {{TProp_Barcode_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_BarCode_Name, TProp_BarCode_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxPicture::InspectorGroups() {
    // The picture's file row is given the item itself through `this`, not the address of a field.
    return {Position(*this),
            Display(*this, {{TProp_Picture_Stretch, &Stretch}}),
            {"图片", {{TProp_Picture_FileName, this}}},
            Misc(*this, TProp_Picture_Name, TProp_Picture_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxPassword::InspectorGroups() {
    // Unlike the other kinds, the password lists its font row before its text colour.
    return {Position(*this),
            Display(*this, {{TProp_Password_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_Password_TextColor, &TextColor},
                            {TProp_Password_Type, &Type}}),
            {"输入", {{TProp_Password_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_Password_Name, TProp_Password_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxUpperCurrency::InspectorGroups() {
    return {Position(*this),
            Display(*this, {{TProp_UpperCurrency_TextColor, &TextColor},
                            {TProp_UpperCurrency_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_UpperCurrency_High, &High},
                            {TProp_UpperCurrency_Low, &Low}}),
            {"输入", {{TProp_UpperCurrency_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_UpperCurrency_Name, TProp_UpperCurrency_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxCheck::InspectorGroups() {
    // The check box skips Display, so it has no background rows; its Paint draws no fill either.
    return {Position(*this),
            {"显示", {{TProp_Check_SignStyle, &SignStyle}}},
            {"输入", {{TProp_Check_Group, &Group}, {TProp_Check_Checked, &Checked}}},
            Misc(*this, TProp_Check_Name, TProp_Check_SaveToPrtRec)};
}

std::vector<TKxInspectorGroup> TKxPostalCode::InspectorGroups() {
    // CellCount and SpaceWidth drive LayoutPostalCode, which reports the item as too narrow unless
    // Width >= (CellCount - 1) * SpaceWidth + 3 * CellCount.
    return {Position(*this),
            Display(*this, {{TProp_PostalCode_TextColor, &TextColor},
                            {TProp_PostalCode_Font, static_cast<TKxFontFields*>(this)},
                            {TProp_PostalCode_CellCount, &CellCount},
                            {TProp_PostalCode_SpaceWidth, &SpaceWidth}}),
            {"输入", {{TProp_PostalCode_ReadOnly, &ReadOnly}}},
            Misc(*this, TProp_PostalCode_Name, TProp_PostalCode_SaveToPrtRec)};
}
