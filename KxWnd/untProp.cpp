// The property model: one descriptor per property class (caption, value convention, choices,
// repaint) and a few property kinds that implement the conventions. The items list their
// groups and hand out the field of each row (TKxItem::InspectorGroups).
#include "untProp.h"

#include "untAmountPlaces.h"
#include "untAssociateDataSource.h"
#include "untDropdownList.h"
#include "untInputText.h"
#include "untKxWnd.h"
#include "untKxWndHelper.h"

#include "kx/EnteredText.h"
#include "kx/KxDialogService.h"
#include "kx/NumberText.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"
#include "kx/Units.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>

namespace {

// ---------------------------------------------------------------------------------------------
// Choice tables. Stored texts are code page 936 byte literals (0x80 is the euro sign, which no
// other spelling of this code page has); each entry's text is in its comment.

struct TChoice {
    // Text is the shown text as code page 936 bytes. Code is the number stored in the item's field
    // when that text is chosen.
    std::string_view Text;
    std::int32_t Code;
};

// yes/no: a stored non-zero byte shows the first.
constexpr TChoice kYesNo[] = {
    {"\xCA\xC7", 1}, // 是
    {"\xB7\xF1", 0}, // 否
};

// Horizontal alignment.
constexpr TChoice kHorzAlign[] = {
    {"\xBE\xD3\xD7\xF3", 0}, // 居左
    {"\xBE\xD3\xD6\xD0", 2}, // 居中
    {"\xBE\xD3\xD3\xD2", 1}, // 居右
};

// Vertical alignment.
constexpr TChoice kVertAlign[] = {
    {"\xBE\xD3\xC9\xCF", 0}, // 居上
    {"\xBE\xD3\xD6\xD0", 1}, // 居中
    {"\xBE\xD3\xCF\xC2", 2}, // 居下
};

// Text direction.
constexpr TChoice kTextOrie[] = {
    {"\xCB\xAE\xC6\xBD", 0}, // 水平
    {"\xB4\xB9\xD6\xB1", 1}, // 垂直
};

// Amount in capitals of an edit.
constexpr TChoice kAutoUpper[] = {
    {"\xB2\xBB\xB4\xF3\xD0\xB4", 0}, // 不大写
    {"\xD6\xD0\xCE\xC4", 1},         // 中文
    {"\xD3\xA2\xCE\xC4", 2},         // 英文
};

// Decimals of an edit.
constexpr TChoice kDecimal[] = {
    {"0", 0}, // 0
    {"1", 1}, // 1
    {"2", 2}, // 2
    {"3", 3}, // 3
    {"4", 4}, // 4
    {"5", 5}, // 5
    {"6", 6}, // 6
};

// Date layouts.
constexpr TChoice kDateType[] = {
    {"____\xC4\xEA__\xD4\xC2__\xC8\xD5", 0}, // ____年__月__日
    {"____\xC4\xEA__\xD4\xC2", 1},           // ____年__月
    {"____\xC4\xEA", 2},                     // ____年
    {"__\xD4\xC2__\xC8\xD5", 3},             // __月__日
};

// Date formats (the zero of the lower-case numerals is A1 F0).
constexpr TChoice kDateFormat[] = {
    {"\xB7\xA1\xC1\xE3\xC1\xE3\xCB\xC1-\xC1\xE3\xB7\xA1-\xC1\xE3\xD2\xBC\xCA\xB0", 0}, // 贰零零肆-零贰-零壹拾
    {"\xB7\xA1\xC1\xE3\xC1\xE3\xCB\xC1-\xB7\xA1-\xD2\xBC\xCA\xB0", 1}, // 贰零零肆-贰-壹拾
    {"2004-02-10", 2},                                                 // 2004-02-10
    {"2004-2-10", 3},                                                  // 2004-2-10
    {"\xB6\xFE\xA1\xF0\xA1\xF0\xCB\xC4-\xA1\xF0\xB6\xFE-\xD2\xBB\xCA\xAE\xA1\xF0", 4}, // 二○○四-○二-一十○
    {"\xB6\xFE\xA1\xF0\xA1\xF0\xCB\xC4-\xB6\xFE-\xD2\xBB\xCA\xAE\xA1\xF0", 5}, // 二○○四-二-一十○
    {"04-02-10", 6},                                                           // 04-02-10
    {"04-2-10", 7},                                                            // 04-2-10
    {"\xB7\xA1\xC1\xE3\xC1\xE3\xCB\xC1-\xC1\xE3\xB7\xA1-\xD2\xBC\xCA\xB0", 8}, // 贰零零肆-零贰-壹拾
    {"\xB7\xA1\xC1\xE3\xC1\xE3\xCB\xC1-\xC1\xE3\xB7\xA1-\xD2\xBC\xCA\xB0(\xD0\xC2)",
     9}, // 贰零零肆-零贰-壹拾(新)
    {"\xB6\xFE\xA1\xF0\xA1\xF0\xCB\xC4-\xA1\xF0\xB6\xFE-\xD2\xBB\xCA\xAE\xA1\xF0(\xD0\xC2)",
     10},                         // 二○○四-○二-一十○(新)
    {"2004-02-10(\xD0\xC2)", 11}, // 2004-02-10(新)
};

// The places of an amount from code First to Last, by their names.
template <int First, int Last> constexpr std::array<TChoice, Last - First + 1> PlaceChoices() {
    // Entry i gets the name AmountPlaceNames[First + i] and the code First + i. For example,
    // PlaceChoices<0, 6> gives seven entries with codes 0 through 6. The name table must therefore
    // reach index Last.
    std::array<TChoice, Last - First + 1> out{};
    for (int place = First; place <= Last; ++place)
        out[static_cast<std::size_t>(place - First)] = {AmountPlaceNames[static_cast<std::size_t>(place)],
                                                        place};
    return out;
}

// Highest place of an amount: the tens and up.
constexpr auto kHigh = PlaceChoices<3, kHighestAmountPlace>();

// Lowest place of an amount: up to the ten thousands.
constexpr auto kLow = PlaceChoices<0, 6>();

// Password cell layout and check-mark style.
constexpr TChoice kCellType[] = {
    {"\xC0\xE0\xD0\xCD"
     "1",
     0}, // 类型1
    {"\xC0\xE0\xD0\xCD"
     "2",
     1}, // 类型2
};

// Barcode symbologies by type code.
constexpr TChoice kBarcodeTypes[] = {
    {"Code_2_5_interleaved", 0}, // Code_2_5_interleaved
    {"Code_2_5_industrial", 1},  // Code_2_5_industrial
    {"Code_2_5_matrix", 2},      // Code_2_5_matrix
    {"Code39", 3},               // Code39
    {"Code39Extended", 4},       // Code39Extended
    {"Code128A", 5},             // Code128A
    {"Code128B", 6},             // Code128B
    {"Code128C", 7},             // Code128C
    {"Code93", 8},               // Code93
    {"Code93Extended", 9},       // Code93Extended
    {"CodeMSI", 10},             // CodeMSI
    {"CodePostNet", 11},         // CodePostNet
    {"CodeCodabar", 12},         // CodeCodabar
    {"CodeEAN8", 13},            // CodeEAN8
    {"CodeEAN13", 14},           // CodeEAN13
    {"CodeUPC_A", 15},           // CodeUPC_A
    {"CodeUPC_E0", 16},          // CodeUPC_E0
    {"CodeUPC_E1", 17},          // CodeUPC_E1
    {"CodeUPC_Supp2", 18},       // CodeUPC_Supp2
    {"CodeUPC_Supp5", 19},       // CodeUPC_Supp5
    {"CodeEAN128A", 20},         // CodeEAN128A
    {"CodeEAN128B", 21},         // CodeEAN128B
    {"CodeEAN128C", 22},         // CodeEAN128C
};

// Currency symbols of an edit; the first stores the empty text.
constexpr std::string_view kCurrencySymbols[] = {
    "(\xCE\xDE)",               // (无)
    "\xA3\xA4",                 // ￥
    "$",                        // $
    "\x80",                     // €
    "RMB",                      // RMB
    "USD",                      // USD
    "EUR",                      // EUR
    "GPY",                      // GPY
    "HKD",                      // HKD
    "AUD",                      // AUD
    "$A",                       // $A
    "\xC8\xCB\xC3\xF1\xB1\xD2", // 人民币
    "\xC3\xC0\xD4\xAA",         // 美元
    "\xC5\xB7\xD4\xAA",         // 欧元
    "\xC8\xD5\xD4\xAA",         // 日元
    "\xB8\xDB\xB1\xD2",         // 港币
    "\xD3\xA2\xB0\xF7",         // 英镑
    "\xB7\xA8\xC0\xC9",         // 法郎
    "\xB0\xC4\xD4\xAA",         // 澳元
};

// Currency signs of an amount: the choice shown and the sign stored.
constexpr std::pair<std::string_view, std::string_view> kCurrencySigns[] = {
    {"\xC8\xCB\xC3\xF1\xB1\xD2\xA3\xA4", "\xA3\xA4"}, // 人民币￥
    {"\xC3\xC0\xD4\xAA$", "$"},                       // 美元$
    {"\xC5\xB7\xD4\xAA\x80", "\x80"},                 // 欧元€
    {"\xD3\xA2\xB0\xF7\xA1\xEA", "\xA1\xEA"},         // 英镑￡
    {"\xB7\xA8\xC0\xC9\xA1\xE9", "\xA1\xE9"},         // 法郎￠
    {"\xC3\xC0\xD4\xAAUSD", "USD"},                   // 美元USD
    {"\xC8\xD5\xD4\xAAJPY", "JPY"},                   // 日元JPY
    {"\xB8\xDB\xD4\xAAHKD", "HKD"},                   // 港元HKD
    {"\xC5\xB7\xD4\xAA"
     "EUR",
     "EUR"},                                // 欧元EUR
    {"\xC8\xCB\xC3\xF1\xB1\xD2RMB", "RMB"}, // 人民币RMB
    {"\xC8\xF0\xCA\xBF\xB7\xA8\xC0\xC9"
     "CHF",
     "CHF"},                                        // 瑞士法郎CHF
    {"\xD0\xC2\xBC\xD3\xC6\xC2\xD4\xAASGD", "SGD"}, // 新加坡元SGD
    {"\xC8\xF0\xB5\xE4\xBF\xCB\xC0\xCASEK", "SEK"}, // 瑞典克朗SEK
    {"\xC5\xB2\xCD\xFE\xBF\xCB\xC0\xCANOK", "NOK"}, // 挪威克朗NOK
    {"\xB5\xA4\xC2\xF3\xBF\xCB\xC0\xCA"
     "DKK",
     "DKK"}, // 丹麦克朗DKK
    {"\xBC\xD3\xC4\xC3\xB4\xF3\xD4\xAA"
     "CAD",
     "CAD"}, // 加拿大元CAD
    {"\xB0\xC4\xD4\xAA"
     "AUD",
     "AUD"},                      // 澳元AUD
    {"\xB0\xC4\xD4\xAA$A", "$A"}, // 澳元$A
};

// Limitation texts of an amount: the empty text, then the limitation names.
constexpr auto kLimitations = [] {
    // The array is one longer than LimitationNames so that index 0 can hold the empty text. Index
    // i + 1 holds LimitationNames[i].
    std::array<std::string_view, 1 + LimitationNames.size()> out{};
    out[0] = "";
    for (std::size_t i = 0; i < LimitationNames.size(); ++i)
        out[i + 1] = LimitationNames[i];
    return out;
}();

// How an enumerated property shows and stores its codes.
struct TChoiceRule {
    std::span<const TChoice> Choices;
    int OtherShows = -1;          // index of the choice shown for a stored code no choice has; -1 nothing
    int OtherStores = -1;         // code stored for a text no choice has; -1 nothing
    bool RewriteValue = false;    // Value becomes the choice stored
    bool RepaintUnmatched = true; // a text no choice has still repaints
    enum { NoBound, IsHigh, IsLow } Bound = NoBound; // the amount's places must not cross
};

// A stored code that no choice matches shows index 0, which is the entry with code 1. A text that
// no choice matches stores 0.
constexpr TChoiceRule kYesNoRule{kYesNo, 0, 0};
constexpr TChoiceRule kHorzAlignRule{kHorzAlign};
// An unmatched stored code shows index 2, the entry with code 2, and an unmatched text also stores
// 2. Both fallbacks therefore land on the same entry.
constexpr TChoiceRule kVertAlignRule{kVertAlign, 2, 2};
// An unmatched text stores code 1. Because RewriteValue is set, the typed text is then replaced in
// Value by the text of the stored choice.
constexpr TChoiceRule kTextOrieRule{kTextOrie, 1, 1, true};
constexpr TChoiceRule kAutoUpperRule{kAutoUpper};
constexpr TChoiceRule kDecimalRule{kDecimal};
constexpr TChoiceRule kDateTypeRule{kDateType};
constexpr TChoiceRule kDateFormatRule{kDateFormat};
// The place rules have no fallback in either direction. A picked place is also checked against the
// amount's other bound before it is stored.
constexpr TChoiceRule kHighRule{kHigh, -1, -1, false, true, TChoiceRule::IsHigh};
constexpr TChoiceRule kLowRule{kLow, -1, -1, false, true, TChoiceRule::IsLow};
constexpr TChoiceRule kCellTypeRule{kCellType, 1, 1};
// An unmatched text neither stores a code nor repaints.
constexpr TChoiceRule kBarcodeTypeRule{kBarcodeTypes, -1, -1, false, false};

// Turns code page 936 bytes from the tables into a QString. The comparisons in the kinds below go
// through this, so a table text matches a typed text only after decoding.
QString Decode(std::string_view bytes) {
    return kx::FromCp936(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A table's stored bytes as a QByteArray, so they can be compared with a field's bytes or assigned
// to it.
QByteArray Bytes(std::string_view bytes) {
    return kx::ToQByteArray(bytes);
}

// ---------------------------------------------------------------------------------------------
// Descriptors

// Value conventions, each implemented by one property kind below.
enum class TConv : std::uint8_t {
    Position,   // mm, read-only, never written
    Integer,    // typed in place, or picked (Decimal)
    TypedMm,    // typed millimetres into units
    Colour,     // colour dialog
    Font,       // font dialog
    Choice,     // a byte picked from a list
    Text,       // typed text
    Name,       // typed text that names an input item
    Symbol,     // an edit's currency symbol, picked
    Sign,       // an amount's currency sign, picked by its currency name
    Limitation, // an amount's limitation text, picked
    Caption,    // a label's text, through the text dialog
    Items,      // a combo box's entries, through the list dialog
    DataSource, // a combo box's data source, through the association dialog
    Picture,    // a picture file, through the open-file dialog
};

// The field of a property is the item's: its InspectorGroups() hand it out with the class.
struct TPropInfo {
    // Name is the class's enumerator spelled as text, filled in by KX_PROP.
    TPropClass Class;
    const char* Name;
    const char* Caption; // UTF-8
    TConv Conv;
    // Repaint says whether a change to this property repaints the item's owner.
    bool Repaint;
    // Only the Choice rows and the Decimal integer row carry a rule.
    const TChoiceRule* Rule = nullptr;
};

// An Integer row becomes a list when it has a rule, which only Decimal has here. Otherwise it is
// typed in place. The dialog conventions leave the switch and fall through to ekDialog, and so
// does any value outside the enum.
std::uint8_t EditorKindOf(const TPropInfo& info) {
    switch (info.Conv) {
    case TConv::Position:
    case TConv::TypedMm:
    case TConv::Text:
    case TConv::Name:
        return ekInPlace;
    case TConv::Integer:
        return info.Rule ? ekList : ekInPlace;
    case TConv::Choice:
    case TConv::Symbol:
    case TConv::Sign:
    case TConv::Limitation:
        return ekList;
    case TConv::Colour:
    case TConv::Font:
    case TConv::Caption:
    case TConv::Items:
    case TConv::DataSource:
    case TConv::Picture:
        break;
    }
    return ekDialog;
}

// Expands to the enumerator and its name as a string literal, so each row fills Class and Name
// from one token.
#define KX_PROP(cls) TPropClass::cls, #cls

constexpr bool Yes = true;
constexpr bool No = false;

// clang-format off
constexpr TPropInfo kProps[] = {
    {KX_PROP(TProp_Item_LeftMargin), "左边距", TConv::Position, No},
    {KX_PROP(TProp_Item_TopMargin), "上边距", TConv::Position, No},
    {KX_PROP(TProp_Item_Width), "宽度", TConv::Position, No},
    {KX_PROP(TProp_Item_Height), "高度", TConv::Position, No},
    {KX_PROP(TProp_Line_Width), "粗细", TConv::Integer, Yes},
    {KX_PROP(TProp_Item_PrintSelf), "是否打印", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Rect_LeftBorderWidth), "左边框", TConv::Integer, Yes},
    {KX_PROP(TProp_Rect_TopBorderWidth), "上边框", TConv::Integer, Yes},
    {KX_PROP(TProp_Rect_RightBorderWidth), "右边框", TConv::Integer, Yes},
    {KX_PROP(TProp_Rect_BottomBorderWidth), "下边框", TConv::Integer, Yes},
    {KX_PROP(TProp_Rect_BGColor), "背景色", TConv::Colour, Yes},
    {KX_PROP(TProp_Rect_Transparent), "背景透明", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Text_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_Text_HorzAlign), "水平对齐", TConv::Choice, Yes, &kHorzAlignRule},
    {KX_PROP(TProp_Text_VertAlign), "垂直对齐", TConv::Choice, Yes, &kVertAlignRule},
    {KX_PROP(TProp_Text_TextSpace), "字间距", TConv::Integer, Yes},
    {KX_PROP(TProp_Text_LineSpace), "行间距", TConv::Integer, Yes},
    {KX_PROP(TProp_Text_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_Text_TextOrie), "文字方向", TConv::Choice, Yes, &kTextOrieRule},
    {KX_PROP(TProp_Label_Caption), "内容", TConv::Caption, Yes},
    {KX_PROP(TProp_Edit_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_Edit_TextOrie), "文字方向", TConv::Choice, Yes, &kTextOrieRule},
    {KX_PROP(TProp_Edit_HorzAlign), "水平对齐", TConv::Choice, Yes, &kHorzAlignRule},
    {KX_PROP(TProp_Edit_VertAlign), "垂直对齐", TConv::Choice, Yes, &kVertAlignRule},
    {KX_PROP(TProp_Edit_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_Edit_AutoFit), "字体缩小", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Edit_Prefix), "前缀", TConv::Text, Yes},
    {KX_PROP(TProp_Edit_Suffix), "后缀", TConv::Text, Yes},
    {KX_PROP(TProp_Edit_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Edit_OnlyDigit), "仅数字", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Edit_CurrencySymbol), "货币符号", TConv::Symbol, Yes},
    {KX_PROP(TProp_Edit_AutoUpper), "金额大写", TConv::Choice, Yes, &kAutoUpperRule},
    {KX_PROP(TProp_Edit_Decimal), "小数位", TConv::Integer, Yes, &kDecimalRule},
    {KX_PROP(TProp_Edit_ThousandSplit), "千分位分隔", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Edit_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Edit_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_ComboBox_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_ComboBox_HorzAlign), "水平对齐", TConv::Choice, Yes, &kHorzAlignRule},
    {KX_PROP(TProp_ComboBox_VertAlign), "垂直对齐", TConv::Choice, Yes, &kVertAlignRule},
    {KX_PROP(TProp_ComboBox_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_ComboBox_AutoFit), "字体缩小", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_ComboBox_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_ComboBox_Items), "下拉列表", TConv::Items, No},
    {KX_PROP(TProp_ComboBox_DataSource), "关联数据源", TConv::DataSource, No},
    {KX_PROP(TProp_ComboBox_Group), "编组", TConv::Text, No},
    {KX_PROP(TProp_ComboBox_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_ComboBox_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Date_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_Date_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_Date_Type), "类型", TConv::Choice, Yes, &kDateTypeRule},
    {KX_PROP(TProp_Date_Format), "格式", TConv::Choice, Yes, &kDateFormatRule},
    {KX_PROP(TProp_Date_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Date_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Date_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Currency_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_Currency_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_Currency_ShowCurrencyColumn), "显示金额栏", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Currency_ShowCurrencySign), "显示货币符号", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Currency_CurrencySign), "货币符号", TConv::Sign, Yes},
    {KX_PROP(TProp_Currency_High), "最高位", TConv::Choice, Yes, &kHighRule},
    {KX_PROP(TProp_Currency_Low), "最低位", TConv::Choice, Yes, &kLowRule},
    {KX_PROP(TProp_Currency_ShowLimitation), "显示限额栏", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Currency_Limitation), "限额", TConv::Limitation, Yes},
    {KX_PROP(TProp_Currency_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Currency_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Currency_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_BarCode_Data), "数据", TConv::Text, Yes},
    {KX_PROP(TProp_BarCode_Typ), "类型", TConv::Choice, Yes, &kBarcodeTypeRule},
    {KX_PROP(TProp_Barcode_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_BarCode_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_BarCode_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Picture_Stretch), "缩放", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Picture_FileName), "文件", TConv::Picture, Yes},
    {KX_PROP(TProp_Picture_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Picture_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Password_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_Password_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_Password_Type), "类型", TConv::Choice, Yes, &kCellTypeRule},
    {KX_PROP(TProp_Password_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Password_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Password_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_UpperCurrency_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_UpperCurrency_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_UpperCurrency_High), "最高位", TConv::Choice, Yes, &kHighRule},
    {KX_PROP(TProp_UpperCurrency_Low), "最低位", TConv::Choice, Yes, &kLowRule},
    {KX_PROP(TProp_UpperCurrency_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_UpperCurrency_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_UpperCurrency_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_Check_SignStyle), "标记类型", TConv::Choice, Yes, &kCellTypeRule},
    {KX_PROP(TProp_Check_Group), "编组", TConv::Text, No},
    {KX_PROP(TProp_Check_Checked), "选中状态", TConv::Choice, Yes, &kYesNoRule},
    {KX_PROP(TProp_Check_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_Check_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_PostalCode_TextColor), "文本色", TConv::Colour, Yes},
    {KX_PROP(TProp_PostalCode_Font), "字体", TConv::Font, Yes},
    {KX_PROP(TProp_PostalCode_CellCount), "单元格个数", TConv::Integer, Yes},
    {KX_PROP(TProp_PostalCode_SpaceWidth), "单元格间距", TConv::TypedMm, Yes},
    {KX_PROP(TProp_PostalCode_ReadOnly), "只读", TConv::Choice, No, &kYesNoRule},
    {KX_PROP(TProp_PostalCode_Name), "名称", TConv::Name, No},
    {KX_PROP(TProp_PostalCode_SaveToPrtRec), "保存打印记录", TConv::Choice, No, &kYesNoRule},
};
// clang-format on
#undef KX_PROP

// The table must have exactly one row per class. Together with the order check below, this lets
// InfoOf index by the class value.
static_assert(std::size(kProps) == kPropClassCount);

constexpr bool InClassOrder() {
    for (std::size_t i = 0; i < std::size(kProps); ++i)
        if (kProps[i].Class != static_cast<TPropClass>(i))
            return false;
    return true;
}
static_assert(InClassOrder(), "one descriptor per class, in the order of TPropClass");

// A direct index into the table, valid for any class below kPropClassCount thanks to the two
// static_asserts above.
const TPropInfo& InfoOf(TPropClass cls) {
    return kProps[static_cast<std::size_t>(cls)];
}

// ---------------------------------------------------------------------------------------------
// Value texts

QString MmText(std::int32_t units) {
    // Converts units to millimetres with two decimals and appends "(mm)". For example, 12.5 mm
    // shows as "12.50(mm)".
    return QString::number(kx::Units(units).Mm(), 'f', 2) + QStringLiteral("(mm)");
}

QString ColourText(std::uint32_t bgr) {
    // Shows the low 24 bits as six upper-case hex digits. The field is in BGR order, so the blue
    // byte comes first: a pure red stored as 0x0000FF shows as "#0000FF".
    return QStringLiteral("#%1").arg(bgr & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QString FontText(const TKxFontFields& f) {
    // The size is printed as its absolute value with up to 15 significant digits and no trailing
    // zeros. A name with size 10.5 gives "name(10.5pt)".
    return kx::FromCp936(f.FontName) + QLatin1Char('(') +
           QString::asprintf("%.15g", std::fabs(f.FontSize.toDouble())) + QStringLiteral("pt)");
}

// Only space and tab count as blanks. Other whitespace makes a typed integer invalid.
bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// [blanks][+|-]digits[blanks] within 32 bits.
std::optional<std::int32_t> ParseTypedInt(const QString& text) {
    // Examples: " -12 " gives -12. "+" alone and "1 2" give nothing. The scan stops once the
    // magnitude passes 2^31, so digit strings of any length cannot overflow 64 bits. "-2147483648"
    // passes because 2^31 is allowed while scanning, but "2147483648" is refused by the final
    // check after the sign is applied.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digitsFrom = i;
    std::int64_t v = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        v = v * 10 + (text[i++].unicode() - '0');
        if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (i == digitsFrom)
        return std::nullopt;
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i != n)
        return std::nullopt;
    if (negative)
        v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// The text as code page 936 bytes; a character the code page cannot hold is refused.
std::optional<QByteArray> Encode(const QString& text) {
    // No result when any character has no code page 936 form. Callers use that to refuse the whole
    // text.
    return kx::ToCp936(text);
}

// A UTF-8 literal, turned into a QString with fromUtf8 where a place choice would cross the other
// bound.
const char* const kPlacesCross = "最高位不能低于最低位！";

// ---------------------------------------------------------------------------------------------
// Property kinds

// What every kind shares: its descriptor, the field the item handed out, the text of that
// field, refusals and repaints.
class TPropKind : public TProp {
public:
    // Info refers to the static table row for the class. Field is the typed pointer variant the
    // item handed out, used through the typed accessors below.
    TPropKind(TPropClass cls, TKxItem& item, TKxFieldRef field, QLineEdit* editor)
        : TProp(cls, item, editor)
        , Info(InfoOf(cls))
        , Field(field) {}

    // The value text of the field as it stands.
    virtual QString FieldText() const = 0;

protected:
    // The field stays; Value and the edit box show it again.
    [[noreturn]] void Refuse(const QString& message) {
        // The field's current text is shown first, so Value and the edit box go back to what is
        // stored. Then TPropRefused carries the message as std::string. Nothing after a call to
        // Refuse runs, so no refused value is ever stored.
        Show(FieldText());
        throw TPropRefused(message.toStdString());
    }
    QByteArray EncodeOrRefuse(const QString& text) {
        // Refuses with a message naming the text when it cannot be encoded. Otherwise it returns
        // the bytes to store.
        std::optional<QByteArray> bytes = Encode(text);
        if (!bytes)
            Refuse(kx::UnencodableTextMessage(text));
        return *bytes;
    }
    // Repaints the owner only when the class's descriptor asks for it, whether or not the field
    // actually changed.
    void Changed() const {
        if (Info.Repaint)
            RepaintOwner();
    }
    // The template the item is designed in; none off the design canvas.
    const TKxDesignDoc* DesignDoc() const { return Item->Owner ? Item->Owner->DesignDoc() : nullptr; }
    // Adds nothing for rows without a rule. That is why plain Integer rows offer an empty list.
    void ListChoices(QStringList& list) const {
        if (Info.Rule)
            for (const TChoice& c : Info.Rule->Choices)
                list << Decode(c.Text);
    }

    // The field as the convention's type; a class listed with a field of another type is a
    // fault of the listing (std::bad_variant_access).
    std::int32_t& I32() const { return *std::get<std::int32_t*>(Field); }
    // Each accessor dereferences the field pointer inside the variant. The item that handed the
    // field out must outlive the property.
    std::uint8_t& U8() const { return *std::get<std::uint8_t*>(Field); }
    std::uint32_t& U32() const { return *std::get<std::uint32_t*>(Field); }
    QByteArray& Text() const { return *std::get<QByteArray*>(Field); }
    TKxFontFields& Font() const { return *std::get<TKxFontFields*>(Field); }

    // A reference to a constexpr table row, valid for the whole run.
    const TPropInfo& Info;
    const TKxFieldRef Field;
};

// The four "位置" rows: the geometry when the inspector was built; never written.
class TPropPosition final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // Has no SetValue of its own, so the base one only records the text in Value. The constructor
    // also marks these rows read-only.
    QString FieldText() const override { return MmText(I32()); }
};

class TPropInteger final : public TPropKind {
public:
    using TPropKind::TPropKind;
    QString FieldText() const override { return QString::number(I32()); }
    // Value first takes the typed text. Text that does not parse leaves the field alone and shows
    // the stored value again. A parsed cell count of zero or less is refused. Picked decimals are
    // the digit texts, so "3" parses straight to code 3. The owner is repainted on every path that
    // does not refuse.
    void SetValue(const QString& text) override {
        TProp::SetValue(text);
        const std::optional<std::int32_t> v = ParseTypedInt(text);
        if (!v) {
            Show(FieldText());
        } else {
            if (Class() == TPropClass::TProp_PostalCode_CellCount && *v <= 0)
                Refuse(QStringLiteral("单元格个数必须大于0！"));
            I32() = *v;
        }
        Changed();
    }
    void GetValues(QStringList& list) const override { ListChoices(list); }
};

// Millimetres typed, units stored; the shown "(mm)" may stay in the text.
class TPropTypedMm final : public TPropKind {
public:
    using TPropKind::TPropKind;
    QString FieldText() const override { return MmText(I32()); }
    void SetValue(const QString& text) override {
        TProp::SetValue(text);
        // Only the text before the first '(' is read, so a shown "12.50(mm)" typed back parses as
        // 12.50. Text without a '(' is taken whole.
        const QByteArray number = text.section(QLatin1Char('('), 0, 0).toUtf8();
        if (const std::optional<double> mm = kx::ParseNumber(kx::View(number))) {
            // A millimetre number that is out of the 32-bit range, or that cannot be rounded,
            // leaves the field unchanged. The field's text is shown again either way, so typing
            // "3" ends up showing "3.00(mm)".
            const double units = kx::Units::FromMm(*mm).Value();
            // Beyond 32 bits the text is as bad as no number at all.
            if (std::fabs(units) <= std::numeric_limits<std::int32_t>::max())
                if (const std::optional<std::int32_t> v = kx::RoundToInt<std::int32_t>(units))
                    I32() = *v;
        }
        Show(FieldText());
        Changed();
    }
};

class TPropColour final : public TPropKind {
public:
    using TPropKind::TPropKind;
    QString FieldText() const override { return ColourText(U32()); }
    void Edit() override {
        // The dialog answers nothing when cancelled. The chosen colour is stored in BGR order: red
        // in the low byte, blue shifted 16 bits up.
        std::uint32_t& field = U32();
        const std::optional<QColor> chosen = kx::Dialogs().Color(DialogParent(), kx::ColorFromBgr(field));
        if (!chosen)
            return;
        field = std::uint32_t(chosen->red()) | std::uint32_t(chosen->green()) << 8 |
                std::uint32_t(chosen->blue()) << 16;
        Show(FieldText());
        Changed();
    }
};

class TPropFont final : public TPropKind {
public:
    using TPropKind::TPropKind;
    QString FieldText() const override { return FontText(Font()); }
    void Edit() override {
        TKxFontFields& f = Font();
        // The dialog starts from the field's name, size, bold and italic.
        const std::optional<QFont> chosen = kx::Dialogs().Font(
            DialogParent(),
            FontDialogPreset({f.FontName, f.FontSize.toDouble(), f.Bold != 0, f.Italic != 0}));
        if (!chosen)
            return;
        TKxFontChoice choice;
        try {
            // Only a std::runtime_error from the font choice becomes a refusal. Other exceptions
            // pass through unchanged.
            choice = FontChoiceFromDialog(*chosen, f.FontName);
        } catch (const std::runtime_error& e) {
            throw TPropRefused(e.what());
        }
        // The size is rounded to a whole point and kept at least 1: 10.4 becomes 10, and 0.3
        // rounds to 0 and is raised to 1.
        const double chosenSize = std::nearbyint(choice.Size);
        f.FontName = choice.FontName;
        f.Bold = choice.Bold ? 1 : 0;
        f.Italic = choice.Italic ? 1 : 0;
        f.FontSize = kx::Ext80::fromDouble(chosenSize >= 1 ? chosenSize : 1.0);
        Show(FieldText());
        Changed();
    }
};

// A byte picked from a list of codes.
class TPropChoice final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // The first choice whose code matches the stored byte gives the text. Otherwise the OtherShows
    // entry is used, or an empty text when there is none. For example, a vertical alignment stored
    // as 7 shows index 2.
    QString FieldText() const override {
        const TChoiceRule& rule = *Info.Rule;
        const std::uint8_t code = U8();
        for (const TChoice& c : rule.Choices)
            if (c.Code == code)
                return Decode(c.Text);
        return rule.OtherShows >= 0 ? Decode(rule.Choices[std::size_t(rule.OtherShows)].Text) : QString();
    }
    void GetValues(QStringList& list) const override { ListChoices(list); }
    // The code starts at OtherStores and is replaced by the code of the first choice whose decoded
    // text equals the typed text. A negative result means no match and no fallback: the field is
    // left unchanged, Value keeps the typed text, and the owner repaints only when the rule allows
    // it.
    void SetValue(const QString& text) override {
        TProp::SetValue(text);
        const TChoiceRule& rule = *Info.Rule;
        int code = rule.OtherStores;
        for (const TChoice& c : rule.Choices)
            if (Decode(c.Text) == text) {
                code = c.Code;
                break;
            }
        if (code < 0) {
            if (rule.RepaintUnmatched)
                Changed();
            return;
        }
        // The check applies only when the item exposes place fields. A highest place below the
        // stored lowest, or a lowest place above the stored highest, is refused. For example, with
        // Low at 5, picking a highest place with code 3 refuses.
        if (rule.Bound != TChoiceRule::NoBound)
            if (const TKxPlaceFields* places = Item->PlaceFields())
                if ((rule.Bound == TChoiceRule::IsHigh && code < places->Low) ||
                    (rule.Bound == TChoiceRule::IsLow && code > places->High))
                    Refuse(QString::fromUtf8(kPlacesCross));
        // Every table code and fallback is a small non-negative number, so the cast to a byte
        // keeps it whole.
        U8() = static_cast<std::uint8_t>(code);
        // With RewriteValue, the text shown afterwards is the stored choice's text. An unknown
        // text typed for text direction therefore ends up showing the text of the choice with code
        // 1.
        if (rule.RewriteValue)
            Show(FieldText());
        Changed();
    }
};

// Text typed or picked, stored as code page 936 bytes: prefixes, groups, barcode data, names,
// an edit's currency symbol, an amount's limitation, a label's text.
class TPropText final : public TPropKind {
public:
    using TPropKind::TPropKind;
    QString FieldText() const override { return kx::FromCp936(Text()); }
    // Only the currency symbol and limitation rows offer a list. The other text conventions list
    // nothing.
    void GetValues(QStringList& list) const override {
        if (Info.Conv == TConv::Symbol)
            for (std::string_view s : kCurrencySymbols)
                list << Decode(s);
        else if (Info.Conv == TConv::Limitation)
            for (std::string_view s : kLimitations)
                list << Decode(s);
    }
    void SetValue(const QString& text) override {
        TProp::SetValue(text);
        QByteArray bytes;
        // The first currency symbol stands for "none" and stores empty bytes. Every other text is
        // encoded, or refused when it cannot be.
        if (!(Info.Conv == TConv::Symbol && text == Decode(kCurrencySymbols[0])))
            bytes = EncodeOrRefuse(text);
        // A name is checked after encoding, so the checks see the bytes that would be stored.
        if (Info.Conv == TConv::Name)
            CheckName(bytes);
        Text() = bytes;
        Changed();
    }
    // Only the label text opens a dialog. The edited text is stored only when the dialog returns
    // 1, and it is taken as the dialog's bytes with no further checking.
    void Edit() override {
        if (Info.Conv != TConv::Caption)
            return;
        TfrmInputText frm(DialogParent());
        frm.setWindowTitle(QStringLiteral("输入标签内容"));
        frm.SetText(Text());
        if (kx::Dialogs().Exec(frm) != 1)
            return;
        Text() = frm.Text();
        Show(FieldText());
        Changed();
    }

private:
    // Names are formula variables and print-record columns: one name, one item.
    void CheckName(const QByteArray& name) {
        // An empty name is always refused. A name in use is looked for only when the item sits on
        // the design canvas, by asking the design document with this item.
        if (name.isEmpty())
            Refuse(QStringLiteral("名称不能为空！"));
        if (const TKxDesignDoc* doc = DesignDoc())
            if (doc->NameInUse(name, Item))
                Refuse(QStringLiteral("名称已被其他部件使用！"));
    }
};

// An amount's currency sign, picked by its currency name.
class TPropSign final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // The stored sign is compared with the stored column of each entry, and the first match gives
    // the shown currency name. A sign no entry stores shows empty.
    QString FieldText() const override {
        const QByteArray& sign = Text();
        for (const auto& [choice, stored] : kCurrencySigns)
            if (sign == Bytes(stored))
                return Decode(choice);
        return {};
    }
    void GetValues(QStringList& list) const override {
        for (const auto& entry : kCurrencySigns)
            list << Decode(entry.first);
    }
    // Only a text that equals a shown choice changes the stored sign. Any other text leaves the
    // field alone while Value keeps the typed text, and the owner still repaints when the
    // descriptor asks.
    void SetValue(const QString& text) override {
        TProp::SetValue(text);
        for (const auto& [choice, stored] : kCurrencySigns)
            if (Decode(choice) == text) {
                Text() = Bytes(stored);
                break;
            }
        Changed();
    }
};

class TPropItems final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // The row shows no text. Edit neither calls Show nor repaints, so only the list itself
    // changes.
    QString FieldText() const override { return {}; }
    void Edit() override {
        QList<QByteArray>& entries = *std::get<QList<QByteArray>*>(Field);
        TfrmDropdownList frm(DialogParent());
        frm.SetEntries(entries);
        if (kx::Dialogs().Exec(frm) == 1)
            entries = frm.Entries();
    }
};

class TPropDataSource final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // Table and Column point into the item. An empty table shows a placeholder; otherwise the row
    // shows "table|column".
    QString FieldText() const override {
        const TKxDataSourceRef source = std::get<TKxDataSourceRef>(Field);
        if (source.Table->isEmpty())
            return QStringLiteral("(未关联数据源)");
        return kx::FromCp936(*source.Table) + QLatin1Char('|') + kx::FromCp936(*source.Column);
    }
    void Edit() override {
        const TKxDataSourceRef source = std::get<TKxDataSourceRef>(Field);
        TfrmAssociateDataSource frm(DialogParent());
        if (const TKxDesignDoc* doc = DesignDoc())
            frm.DataSources = &doc->DataSources();
        frm.TableName = *source.Table;
        frm.ColumnName = *source.Column;
        // A result of 1 takes the selection, 2 clears both names, and any other result leaves
        // everything as it was. The descriptor does not repaint for this row.
        const int result = kx::Dialogs().Exec(frm);
        if (result == 1) {
            *source.Table = frm.SelectedTable();
            *source.Column = frm.SelectedColumn();
        } else if (result == 2) {
            source.Table->clear();
            source.Column->clear();
        } else {
            return;
        }
        Show(FieldText());
    }
};

class TPropPicture final : public TPropKind {
public:
    using TPropKind::TPropKind;
    // The row always shows the same fixed text, whatever picture is held.
    QString FieldText() const override { return QStringLiteral("JPEG图片"); }
    void Edit() override {
        TKxPicture& picture = *std::get<TKxPicture*>(Field);
        std::optional<QByteArray> data;
        try {
            // Answers nothing when no file was chosen. A std::runtime_error from reading becomes a
            // refusal.
            data = ChoosePictureData(DialogParent());
        } catch (const std::runtime_error& e) {
            throw TPropRefused(e.what());
        }
        if (!data)
            return;
        picture.SetData(*data);
        Changed();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Public

const char* PropClassName(TPropClass cls) {
    return InfoOf(cls).Name;
}

// The Caption text is taken as UTF-8 from the descriptor. A row is read-only unless it is edited
// in place, and position rows are read-only even though they are in place. So only typed rows can
// be changed in the box.
TProp::TProp(TPropClass cls, TKxItem& item, QLineEdit* editor)
    : Item(&item)
    , Caption(QString::fromUtf8(InfoOf(cls).Caption))
    , EditorKind(EditorKindOf(InfoOf(cls)))
    , ReadOnly(EditorKind != ekInPlace || InfoOf(cls).Conv == TConv::Position)
    , Editor(editor)
    , class_(cls) {}

// Comes straight from the class's descriptor.
bool TProp::Repaints() const {
    return InfoOf(class_).Repaint;
}

// Every kind calls this first, so Value holds the typed text even when the kind later ignores it.
// Refuse resets it to the field's text.
void TProp::SetValue(const QString& text) {
    Value = text;
}

void TProp::GetValues(QStringList&) const {}

bool TProp::Validate(const QString&) const {
    return true;
}

void TProp::Edit() {}

// Draws Value as it stands, which may be a typed text that was never stored.
void TProp::DrawValue(QPainter& canvas, const QRect& rect) const {
    DrawRowText(canvas, rect, Value);
}

// Keeps Value and the line edit in step. The line edit may be null.
void TProp::Show(const QString& text) {
    Value = text;
    if (Editor)
        Editor->setText(text);
}

// Items that are not on any canvas have no owner, and nothing is repainted for them.
void TProp::RepaintOwner() const {
    if (Item->Owner)
        Item->Owner->Repaint();
}

// The dialogs are parented to the line edit's top-level window, or to nothing when there is no
// line edit.
QWidget* TProp::DialogParent() const {
    return Editor ? Editor->window() : nullptr;
}

namespace {

// Each convention gets one kind. The five text conventions share TPropText, which branches on
// Info.Conv. A class whose descriptor lists a convention that does not match its field's type
// throws std::bad_variant_access at the first access, here already through FieldText.
std::unique_ptr<TProp> MakeProp(TPropClass cls, TKxItem& item, TKxFieldRef field, QLineEdit* editor) {
    std::unique_ptr<TPropKind> prop;
    switch (InfoOf(cls).Conv) {
    case TConv::Position:
        prop = std::make_unique<TPropPosition>(cls, item, field, editor);
        break;
    case TConv::Integer:
        prop = std::make_unique<TPropInteger>(cls, item, field, editor);
        break;
    case TConv::TypedMm:
        prop = std::make_unique<TPropTypedMm>(cls, item, field, editor);
        break;
    case TConv::Colour:
        prop = std::make_unique<TPropColour>(cls, item, field, editor);
        break;
    case TConv::Font:
        prop = std::make_unique<TPropFont>(cls, item, field, editor);
        break;
    case TConv::Choice:
        prop = std::make_unique<TPropChoice>(cls, item, field, editor);
        break;
    case TConv::Text:
    case TConv::Name:
    case TConv::Symbol:
    case TConv::Limitation:
    case TConv::Caption:
        prop = std::make_unique<TPropText>(cls, item, field, editor);
        break;
    case TConv::Sign:
        prop = std::make_unique<TPropSign>(cls, item, field, editor);
        break;
    case TConv::Items:
        prop = std::make_unique<TPropItems>(cls, item, field, editor);
        break;
    case TConv::DataSource:
        prop = std::make_unique<TPropDataSource>(cls, item, field, editor);
        break;
    case TConv::Picture:
        prop = std::make_unique<TPropPicture>(cls, item, field, editor);
        break;
    }
    // A new property starts out showing its field's current text.
    prop->Value = prop->FieldText();
    return prop;
}

} // namespace

// The item's listed groups are searched for the first row of the class, and that row's field is
// used. When the item lists no such row, std::bad_cast is thrown.
std::unique_ptr<TProp> CreateProp(TPropClass cls, TKxItem& item, QLineEdit* editor) {
    for (const TKxInspectorGroup& group : item.InspectorGroups())
        for (const TKxInspectorRow& row : group.Rows)
            if (row.Class == cls)
                return MakeProp(cls, item, row.Field, editor);
    throw std::bad_cast();
}

// The property is built before it is added, so a throw from CreateProp leaves Props unchanged. The
// returned reference is owned by Props.
TProp& TPropGroup::AddProp(TKxItem& item, TPropClass cls, QLineEdit* editor) {
    Props.push_back(CreateProp(cls, item, editor));
    return *Props.back();
}

// Answers null for a negative index or one past the last property.
TProp* TPropGroup::GetProp(int index) const {
    return index >= 0 && index < PropCount() ? Props[std::size_t(index)].get() : nullptr;
}

// One group is built per listed group, keeping the item's order of groups and rows. Any throw
// while building drops the groups built so far.
std::vector<std::unique_ptr<TPropGroup>> BuildGroups(TKxItem& item, QLineEdit* editor) {
    std::vector<std::unique_ptr<TPropGroup>> groups;
    for (const TKxInspectorGroup& listed : item.InspectorGroups()) {
        auto group = std::make_unique<TPropGroup>(QString::fromUtf8(listed.Caption));
        for (const TKxInspectorRow& row : listed.Rows)
            group->Props.push_back(MakeProp(row.Class, item, row.Field, editor));
        groups.push_back(std::move(group));
    }
    return groups;
}

void DrawRowText(QPainter& canvas, const QRect& rect, const QString& text) {
    // Text too wide for the rectangle is cut on the right with an ellipsis. It is drawn as one
    // line, left-aligned and vertically centred.
    const QString shown = canvas.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
