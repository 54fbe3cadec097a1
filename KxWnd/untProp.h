#pragma once
// The property model behind the inspector: every editable field of every item kind is one
// property class (100 in all), grouped per kind. A property shows its field as a value text,
// says how it is edited (typed in place, picked from a list, or set in a dialog), writes the
// typed or picked text back into the live item and repaints the canvas that owns the item.
//
// The model keeps nothing of its own: it edits the item objects. Captions, values and choices
// are display texts (QString); item fields stay code page 936 bytes.
#include "untKXItem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class QLineEdit;
class QPainter;
class QRect;
class QWidget;

// The property classes, in the order the inspector first shows them.
enum class TPropClass : std::uint8_t {
    TProp_Item_LeftMargin,
    TProp_Item_TopMargin,
    TProp_Item_Width,
    TProp_Item_Height,
    TProp_Line_Width,
    TProp_Item_PrintSelf,
    TProp_Rect_LeftBorderWidth,
    TProp_Rect_TopBorderWidth,
    TProp_Rect_RightBorderWidth,
    TProp_Rect_BottomBorderWidth,
    TProp_Rect_BGColor,
    TProp_Rect_Transparent,
    TProp_Text_TextColor,
    TProp_Text_HorzAlign,
    TProp_Text_VertAlign,
    TProp_Text_TextSpace,
    TProp_Text_LineSpace,
    TProp_Text_Font,
    TProp_Text_TextOrie,
    TProp_Label_Caption,
    TProp_Edit_TextColor,
    TProp_Edit_TextOrie,
    TProp_Edit_HorzAlign,
    TProp_Edit_VertAlign,
    TProp_Edit_Font,
    TProp_Edit_AutoFit,
    TProp_Edit_Prefix,
    TProp_Edit_Suffix,
    TProp_Edit_ReadOnly,
    TProp_Edit_OnlyDigit,
    TProp_Edit_CurrencySymbol,
    TProp_Edit_AutoUpper,
    TProp_Edit_Decimal,
    TProp_Edit_ThousandSplit,
    TProp_Edit_Name,
    TProp_Edit_SaveToPrtRec,
    TProp_ComboBox_TextColor,
    TProp_ComboBox_HorzAlign,
    TProp_ComboBox_VertAlign,
    TProp_ComboBox_Font,
    TProp_ComboBox_AutoFit,
    TProp_ComboBox_ReadOnly,
    TProp_ComboBox_Items,
    TProp_ComboBox_DataSource,
    TProp_ComboBox_Group,
    TProp_ComboBox_Name,
    TProp_ComboBox_SaveToPrtRec,
    TProp_Date_TextColor,
    TProp_Date_Font,
    TProp_Date_Type,
    TProp_Date_Format,
    TProp_Date_ReadOnly,
    TProp_Date_Name,
    TProp_Date_SaveToPrtRec,
    TProp_Currency_TextColor,
    TProp_Currency_Font,
    TProp_Currency_ShowCurrencyColumn,
    TProp_Currency_ShowCurrencySign,
    TProp_Currency_CurrencySign,
    TProp_Currency_High,
    TProp_Currency_Low,
    TProp_Currency_ShowLimitation,
    TProp_Currency_Limitation,
    TProp_Currency_ReadOnly,
    TProp_Currency_Name,
    TProp_Currency_SaveToPrtRec,
    TProp_BarCode_Data,
    TProp_BarCode_Typ,
    TProp_Barcode_ReadOnly,
    TProp_BarCode_Name,
    TProp_BarCode_SaveToPrtRec,
    TProp_Picture_Stretch,
    TProp_Picture_FileName,
    TProp_Picture_Name,
    TProp_Picture_SaveToPrtRec,
    TProp_Password_Font,
    TProp_Password_TextColor,
    TProp_Password_Type,
    TProp_Password_ReadOnly,
    TProp_Password_Name,
    TProp_Password_SaveToPrtRec,
    TProp_UpperCurrency_TextColor,
    TProp_UpperCurrency_Font,
    TProp_UpperCurrency_High,
    TProp_UpperCurrency_Low,
    TProp_UpperCurrency_ReadOnly,
    TProp_UpperCurrency_Name,
    TProp_UpperCurrency_SaveToPrtRec,
    TProp_Check_SignStyle,
    TProp_Check_Group,
    TProp_Check_Checked,
    TProp_Check_Name,
    TProp_Check_SaveToPrtRec,
    TProp_PostalCode_TextColor,
    TProp_PostalCode_Font,
    TProp_PostalCode_CellCount,
    TProp_PostalCode_SpaceWidth,
    TProp_PostalCode_ReadOnly,
    TProp_PostalCode_Name,
    TProp_PostalCode_SaveToPrtRec,
};
inline constexpr int kPropClassCount = 100;

// "TProp_Item_LeftMargin" …
const char* PropClassName(TPropClass cls);

// How a value is edited.
enum TPropEditorKind : std::uint8_t { ekInPlace = 0, ekDialog = 1, ekList = 2 };

// A value the item cannot take: an empty or repeated name, no cells, a highest place below
// the lowest, text code page 936 cannot hold, a picture file that cannot be read. The field
// is unchanged and the property shows the field's text again. what() is the message (UTF-8).
class TPropRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TProp {
public:
    virtual ~TProp() = default;
    TProp(const TProp&) = delete;
    TProp& operator=(const TProp&) = delete;

    TPropClass Class() const { return class_; }
    // Whether a change repaints the owning canvas.
    bool Repaints() const;

    // Stores the text in Value, then writes the field. Text that does not parse restores the
    // field's text in Value and Editor; a refused value raises TPropRefused.
    virtual void SetValue(const QString& text);
    // Appends the drop-down choices in the order shown.
    virtual void GetValues(QStringList& list) const;
    // Never refuses.
    virtual bool Validate(const QString& text) const;
    // Runs the property's dialog (parent: the editor's window); Cancel changes nothing.
    virtual void Edit();
    // Value as one left-aligned, vertically centred line, cut with an ellipsis.
    void DrawValue(QPainter& canvas, const QRect& rect) const;

    TKxItem* Item;   // not owned
    QString Caption; // the name column
    QString Value;   // the value column
    std::uint8_t EditorKind = ekInPlace;
    bool ReadOnly = false;
    QLineEdit* Editor; // the inspector's edit box (not owned; may be null)

protected:
    TProp(TPropClass cls, TKxItem& item, QLineEdit* editor);
    // Puts text into Value and the edit box.
    void Show(const QString& text);
    void RepaintOwner() const;
    QWidget* DialogParent() const;

private:
    TPropClass class_;
};

// The virtual constructor: a property of the class over the item. An item of a kind the class
// does not belong to raises std::bad_cast.
std::unique_ptr<TProp> CreateProp(TPropClass cls, TKxItem& item, QLineEdit* editor);

class TPropGroup {
public:
    explicit TPropGroup(QString caption)
        : Caption(std::move(caption)) {}

    TProp& AddProp(TKxItem& item, TPropClass cls, QLineEdit* editor);
    int PropCount() const { return static_cast<int>(Props.size()); }
    // nullptr outside 0..PropCount()-1.
    TProp* GetProp(int index) const;

    QString Caption;
    bool Expanded = true;
    std::vector<std::unique_ptr<TProp>> Props;
};

// The groups of the item's kind, each with its properties, in display order.
std::vector<std::unique_ptr<TPropGroup>> BuildGroups(TKxItem& item, QLineEdit* editor);

// One line of text in a row of the inspector: left-aligned, vertically centred, cut with an
// ellipsis at the right.
void DrawRowText(QPainter& canvas, const QRect& rect, const QString& text);
