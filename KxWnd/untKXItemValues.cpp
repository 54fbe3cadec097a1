// The fill-in values of every item kind: the value text formulas read and the editor shows,
// typed and computed texts going in (amounts an item cannot show refused), formula numbers,
// the check mark's switch, and the values of print records.
#include "untAmountPlaces.h"
#include "untKXItem.h"
#include "untKxWndHelper.h"

#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

const char* const kAmountNegative = "金额不能为负数！";
const char* const kAmountTooLong = "金额超出该项目的位数！";

// Stores the text, then asks fits whether the item can show it; if not, the previous value is
// swapped back before throwing, so a refused amount leaves the item as it was. The sign is read
// from the stored value after SetValue.
template <class Item> void SetAmount(Item& item, const QByteArray& text, bool (*fits)(const Item&)) {
    QByteArray previous = item.Value;
    item.SetValue(text);
    if (fits(item))
        return;
    const bool negative = item.Value.startsWith('-');
    item.Value.swap(previous);
    throw KxAmountError(negative ? kAmountNegative : kAmountTooLong);
}

// Capital words run to 14 digits with the two decimals (CapitalPlaceWords) and have no sign.
bool CapitalsFit(const TKxEdit& edit) {
    // Only digit-only edits that turn amounts into capital words are checked; anything else, and
    // an empty value, is accepted.
    if (!edit.OnlyDigit || edit.AutoUpper != 1 || edit.Value.isEmpty())
        return true;
    // Text that FormatFixed cannot turn into two decimals is accepted unchecked.
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(edit.Value), 2);
    if (!fixed)
        return true;
    if (!fixed->empty() && (*fixed)[0] == '-')
        return false;
    // Counts significant digits, decimals included, against the number of place words: "123.456"
    // becomes "123.46", giving digits "12346", so five places are needed; "0.05" gives "005",
    // which needs one; all zeros always fit.
    std::string digits;
    for (char c : *fixed)
        if (c >= '0' && c <= '9')
            digits += c;
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos || digits.size() - first <= CapitalPlaceWords.size();
}

// An exact match of either fixed caption counts as checked, as does Y or YES in any case; any
// other text, empty included, reads as unchecked.
bool IsCheckedText(const QByteArray& v) {
    static const QByteArray tick("\xB9\xB4\xD1\xA1"); // 勾选
    static const QByteArray yes("\xCA\xC7");          // 是
    if (v == tick || v == yes)
        return true;
    const QByteArray upper = v.toUpper();
    return upper == "Y" || upper == "YES";
}

// The platform's text-to-Boolean conversion: true/false in any case, or a number (0 false).
bool TextToBool(const QByteArray& text) {
    const QByteArray lower = text.toLower();
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    if (const std::optional<double> v = kx::ParseNumber(kx::View(text)))
        return *v != 0.0;
    // Throwing rather than returning a default means a bad formula result reaches the caller, and
    // TKxCheck::SetFormulaResult leaves Checked untouched.
    throw KxConvertError("\xE2\x80\x9C" + text.toStdString() +
                             "\xE2\x80\x9D\xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84"
                             "\xE5\xB8\x83\xE5\xB0\x94\xE5\x80\xBC", // 不是有效的布尔值
                         text);
}

// A whole number of a value text, else 0.
std::int32_t WholeNumber(const QByteArray& text) {
    // Only exact whole numbers count: "3" gives 3, but "2.5", text that is not a number, and
    // values outside the int32 range all give 0.
    const std::optional<double> v = kx::ParseNumber(kx::View(text));
    if (v && *v == std::trunc(*v))
        return kx::TruncToInt<std::int32_t>(*v).value_or(0);
    return 0;
}

} // namespace

void SetCheckedValue(TKxEdit& edit, const QByteArray& text) {
    SetAmount<TKxEdit>(edit, text, &CapitalsFit);
}

// An empty amount is always accepted, whatever ValueFits says.
void SetCheckedValue(TKxCurrency& amount, const QByteArray& text) {
    SetAmount<TKxCurrency>(amount, text,
                           [](const TKxCurrency& a) { return a.Value.isEmpty() || a.ValueFits(); });
}

void SetCheckedValue(TKxUpperCurrency& amount, const QByteArray& text) {
    SetAmount<TKxUpperCurrency>(amount, text,
                                [](const TKxUpperCurrency& a) { return a.Value.isEmpty() || a.ValueFits(); });
}

// ---------------------------------------------------------------------------------------------
// TKxItem: the kinds that keep their value as text answer through their TKxTextValue

QByteArray TKxItem::ValueText() const {
    // Kinds without a TKxTextValue, such as the check mark, override this method or read as empty.
    const TKxTextValue* text = TextValue();
    return text ? text->Value : QByteArray();
}

// A false result means the kind has no text value, so nothing was stored.
bool TKxItem::SetValueText(const QByteArray& text) {
    TKxTextValue* value = TextValue();
    if (!value)
        return false;
    value->Value = text;
    return true;
}

// An item without input fields is never editable.
bool TKxItem::IsReadOnly() const {
    const TKxInputFields* input = InputFields();
    return !input || input->ReadOnly;
}

// Read-only items take no part in the fill-in order.
std::optional<std::int32_t> TKxItem::FillInOrder() const {
    if (const TKxInputFields* input = InputFields())
        return input->ReadOnly ? std::nullopt : std::optional<std::int32_t>(input->InputOrder);
    // A check mark has an order but no read-only flag.
    if (const TKxOrderField* order = OrderField())
        return order->InputOrder;
    return std::nullopt;
}

// Text that does not parse as a number counts as 0.
double TKxItem::NumberValue() const {
    return kx::ParseNumber(kx::View(ValueText())).value_or(0.0);
}

std::int32_t TKxItem::IntegerValue() const {
    return WholeNumber(ValueText());
}

// A true result means the value really changed; an equal text or an item that is not a formula
// variable is skipped.
bool TKxItem::SetFormulaResult(const QByteArray& text) {
    if (!IsFormulaVariable() || text == ValueText())
        return false;
    return SetValueText(text);
}

void TKxItem::GetRecordValue(TKxItemValue& value) const {
    value.ItemKind = Kind();
    const QByteArray* name = ItemName(*this);
    value.Name = name ? *name : QByteArray();
    value.Value = ValueText();
    // Cleared so a reused TKxItemValue does not keep the Extra of an earlier item.
    value.Extra.clear();
}

void TKxItem::SetRecordValue(const TKxItemValue& value) {
    SetValueText(value.Value);
}

void TKxItem::ClearValue() {
    if (TKxTextValue* text = TextValue())
        text->Value.clear();
}

// ---------------------------------------------------------------------------------------------
// Kinds

bool TKxEdit::SetValueText(const QByteArray& text) {
    // A refused amount throws KxAmountError here instead of returning false.
    SetCheckedValue(*this, text);
    return true;
}

TKxValueColumn TKxEdit::ValueColumn() const {
    if (!OnlyDigit)
        return {};
    // A crafted Decimal must not overflow the width.
    const std::int32_t decimals = std::clamp<std::int32_t>(Decimal, 0, 28);
    return {TKxValueColumn::Number, decimals + 10, decimals};
}

bool TKxDate::SetValueText(const QByteArray& text) {
    SetValue(text);
    return true;
}

double TKxDate::NumberValue() const {
    // The value parses to a day count; an unreadable date gives 0.
    const std::optional<std::int32_t> days = kx::ParseDate(kx::View(GetValueText()));
    return days ? *days : 0.0;
}

std::int32_t TKxDate::IntegerValue() const {
    return kx::RoundToInt<std::int32_t>(NumberValue()).value_or(0);
}

void TKxDate::StartFillIn(std::int64_t today) {
    SetValue(kx::ToQByteArray(kx::FormatDate(today)));
}

void TKxDate::ClearValue() {
    SetValue({});
}

TKxValueColumn TKxDate::ValueColumn() const {
    return {TKxValueColumn::DateTime, 0, 0};
}

bool TKxCurrency::SetValueText(const QByteArray& text) {
    SetCheckedValue(*this, text);
    return true;
}

// The limitation column is the rightmost LimitColumnWidth units of the rect. For a rect from 0 to
// 100 and a width of 30, hits need x from 70; a width of 100 or more uses the whole rect.
bool TKxCurrency::HitsLimitColumn(QPoint point) const {
    if (!ShowLimitation)
        return false;
    kx::LRect column = GetRect();
    if (LimitColumnWidth < column.width())
        column.left = column.right - LimitColumnWidth;
    return column.contains(point.x(), point.y());
}

void TKxCurrency::GetRecordValue(TKxItemValue& value) const {
    TKxItem::GetRecordValue(value);
    if (ShowLimitation)
        value.Extra = Limitation;
}

// A refused amount throws before the limitation is touched. A non-empty Extra switches the
// limitation on, while an empty one leaves the current setting as it is.
void TKxCurrency::SetRecordValue(const TKxItemValue& value) {
    SetCheckedValue(*this, value.Value);
    if (!value.Extra.isEmpty()) {
        ShowLimitation = 1;
        Limitation = value.Extra;
    }
}

void TKxCurrency::ClearValue() {
    SetValue({});
    if (ShowLimitation)
        Limitation.clear();
}

TKxValueColumn TKxCurrency::ValueColumn() const {
    return {TKxValueColumn::Number, 12, 2};
}

bool TKxBarcode::SetValueText(const QByteArray& text) {
    Data = text;
    return true;
}

// A picture's record carries its image data in place of the value text.
void TKxPicture::GetRecordValue(TKxItemValue& value) const {
    TKxItem::GetRecordValue(value);
    value.Value = Data;
}

void TKxPicture::SetRecordValue(const TKxItemValue& value) {
    SetData(value.Value);
}

void TKxPicture::ClearValue() {
    SetData({});
}

bool TKxUpperCurrency::SetValueText(const QByteArray& text) {
    SetCheckedValue(*this, text);
    return true;
}

TKxValueColumn TKxUpperCurrency::ValueColumn() const {
    return {TKxValueColumn::Number, 12, 2};
}

QByteArray TKxCheck::ValueText() const {
    return Checked ? QByteArray("TRUE") : QByteArray("FALSE");
}

double TKxCheck::NumberValue() const {
    return Checked ? 1.0 : 0.0;
}

std::int32_t TKxCheck::IntegerValue() const {
    return kx::RoundToInt<std::int32_t>(NumberValue()).value_or(0);
}

// Returns true only when the checked state actually flips; text that is not a Boolean throws from
// TextToBool.
bool TKxCheck::SetFormulaResult(const QByteArray& text) {
    const std::uint8_t checked = TextToBool(text) ? 1 : 0;
    if ((Checked != 0) == (checked != 0))
        return false;
    Checked = checked;
    return true;
}

bool TKxCheck::Toggle() {
    Checked = Checked ? 0 : 1;
    // Returns the new state, so true means the item has just been checked.
    return Checked != 0;
}

bool TKxCheck::ReleaseForGroupOf(const TKxItem& on) {
    const auto* other = dynamic_cast<const TKxCheck*>(&on);
    // Only a different, currently checked check mark whose group matches once surrounding spaces
    // are trimmed is released, so " A" and "A " count as the same group.
    if (!other || other == this || !Checked || Group.trimmed() != other->Group.trimmed())
        return false;
    Checked = 0;
    return true;
}

void TKxCheck::GetRecordValue(TKxItemValue& value) const {
    TKxItem::GetRecordValue(value);
    // Y and N are both read back correctly by IsCheckedText in SetRecordValue.
    value.Value = Checked ? "Y" : "N";
}

void TKxCheck::SetRecordValue(const TKxItemValue& value) {
    Checked = IsCheckedText(value.Value) ? 1 : 0;
}

void TKxCheck::ClearValue() {
    Checked = 0;
}

TKxValueColumn TKxCheck::ValueColumn() const {
    return {TKxValueColumn::Text, 1, 0};
}
