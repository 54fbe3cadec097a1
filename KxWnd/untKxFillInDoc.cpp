#include "untKxFillInDoc.h"

#include "untKxWndView.h"

#include "kx/Clock.h"
#include "kx/Cp936Case.h"
#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"

#include <QFile>
#include <QIODevice>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

QString FormatMessage() {
    return QStringLiteral("文件格式不正确!");
}

QString OpenFailedMessage(const QString& reason) {
    return QStringLiteral("打开文件失败：") + QStringLiteral("\r\n") + reason;
}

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
    throw KxConvertError("\xE2\x80\x9C" + text.toStdString() +
                             "\xE2\x80\x9D\xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84"
                             "\xE5\xB8\x83\xE5\xB0\x94\xE5\x80\xBC", // 不是有效的布尔值
                         text);
}

// Integers as digits; floats as '%.15g' with "." and without "-0"; strings unchanged.
QByteArray ResultText(const TecEvaluationResult& r) {
    switch (r.ValueType) {
    case vtInteger:
        return QByteArray::number(r.IntValue);
    case vtFloat: {
        const double v = r.FloatValue == 0.0 ? 0.0 : r.FloatValue;
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        return QByteArray(buf, static_cast<qsizetype>(res.ptr - buf));
    }
    case vtBoolean:
        return r.BoolValue ? QByteArray("TRUE") : QByteArray("FALSE");
    default:
        return r.StrValue;
    }
}

bool IsVariable(const TKxItem& item) {
    return item.Kind() >= ikEdit && item.Kind() <= ikPostalCode && item.Kind() != ikPicture;
}

double NumberOf(const TKxItem& item) {
    if (item.Kind() == ikCheck)
        return static_cast<const TKxCheck&>(item).Checked ? 1.0 : 0.0;
    const QByteArray text = ValueText(item);
    if (item.Kind() == ikDate) {
        const std::optional<std::int32_t> days = kx::ParseDate(kx::View(text));
        return days ? *days : 0.0;
    }
    return kx::ParseNumber(kx::View(text)).value_or(0.0);
}

// Input order of an item that enters the input order.
std::optional<std::int32_t> TabOrder(const TKxItem& item) {
    return VisitItem(item, [](const auto& it) -> std::optional<std::int32_t> {
        if constexpr (requires {
                          it.ReadOnly;
                          it.InputOrder;
                      })
            return it.ReadOnly ? std::nullopt : std::optional<std::int32_t>(it.InputOrder);
        else if constexpr (requires { it.InputOrder; })
            return it.InputOrder; // a check mark cannot be read-only
        return std::nullopt;
    });
}

const char* const kAmountNegative = "金额不能为负数！";
const char* const kAmountTooLong = "金额超出该项目的位数！";

template <class Item> void SetAmount(Item& item, const QByteArray& text, bool (*fits)(const Item&)) {
    QByteArray previous = item.Value;
    item.SetValue(text);
    if (fits(item))
        return;
    const bool negative = item.Value.startsWith('-');
    item.Value.swap(previous);
    throw KxAmountError(negative ? kAmountNegative : kAmountTooLong);
}

// Capital words run to 仟亿 (14 digits with the two decimals) and have no sign.
bool CapitalsFit(const TKxEdit& edit) {
    if (!edit.OnlyDigit || edit.AutoUpper != 1 || edit.Value.isEmpty())
        return true;
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(edit.Value), 2);
    if (!fixed)
        return true;
    if (!fixed->empty() && (*fixed)[0] == '-')
        return false;
    std::string digits;
    for (char c : *fixed)
        if (c >= '0' && c <= '9')
            digits += c;
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos || digits.size() - first <= 14;
}

} // namespace

void SetCheckedValue(TKxEdit& edit, const QByteArray& text) {
    SetAmount<TKxEdit>(edit, text, &CapitalsFit);
}

void SetCheckedValue(TKxCurrency& amount, const QByteArray& text) {
    SetAmount<TKxCurrency>(amount, text,
                           [](const TKxCurrency& a) { return a.Value.isEmpty() || a.ValueFits(); });
}

void SetCheckedValue(TKxUpperCurrency& amount, const QByteArray& text) {
    SetAmount<TKxUpperCurrency>(amount, text,
                                [](const TKxUpperCurrency& a) { return a.Value.isEmpty() || a.ValueFits(); });
}

namespace {

// Puts a typed or computed text into an item that holds a value text; amounts are checked.
// False for the kinds without one (check marks and pictures have their own ways in).
bool AssignValueText(TKxItem& item, const QByteArray& text) {
    switch (item.Kind()) {
    case ikEdit:
        SetCheckedValue(static_cast<TKxEdit&>(item), text);
        return true;
    case ikCurrency:
        SetCheckedValue(static_cast<TKxCurrency&>(item), text);
        return true;
    case ikUpperCurrency:
        SetCheckedValue(static_cast<TKxUpperCurrency&>(item), text);
        return true;
    case ikDate:
        static_cast<TKxDate&>(item).SetValue(text);
        return true;
    case ikBarcode:
        static_cast<TKxBarcode&>(item).Data = text;
        return true;
    case ikComboBox:
        static_cast<TKxComboBox&>(item).Value = text;
        return true;
    case ikPassword:
        static_cast<TKxPassword&>(item).Value = text;
        return true;
    case ikPostalCode:
        static_cast<TKxPostalCode&>(item).Value = text;
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray ValueText(const TKxItem& item) {
    switch (item.Kind()) {
    case ikEdit:
        return static_cast<const TKxEdit&>(item).Value;
    case ikComboBox:
        return static_cast<const TKxComboBox&>(item).Value;
    case ikDate:
        return static_cast<const TKxDate&>(item).GetValueText();
    case ikCurrency:
        return static_cast<const TKxCurrency&>(item).Value;
    case ikUpperCurrency:
        return static_cast<const TKxUpperCurrency&>(item).Value;
    case ikBarcode:
        return static_cast<const TKxBarcode&>(item).Data;
    case ikPassword:
        return static_cast<const TKxPassword&>(item).Value;
    case ikPostalCode:
        return static_cast<const TKxPostalCode&>(item).Value;
    case ikCheck:
        return static_cast<const TKxCheck&>(item).Checked ? QByteArray("TRUE") : QByteArray("FALSE");
    default:
        return {};
    }
}

bool IsInputItem(const TKxItem& item) {
    return item.Kind() >= ikEdit && item.Kind() <= ikPostalCode;
}

const QByteArray* ItemName(const TKxItem& item) {
    return VisitItem(item, [](const auto& it) -> const QByteArray* {
        if constexpr (KxRecordedItem<decltype(it)>)
            return &it.Name;
        return nullptr;
    });
}

TKxFillInDoc::TKxFillInDoc()
    : calculator_(std::make_unique<TecExpCalc>()) {
    // The canvas calculator keeps an empty function table: template formulas know no
    // functions. Only these three variable events are bound.
    calculator_->OnGetNumber = [this](const QByteArray& n, double& v) { GetVarNumber(n, v); };
    calculator_->OnGetText = [this](const QByteArray& n, QByteArray& t) { GetVarText(n, t); };
    calculator_->OnGetInteger = [this](const QByteArray& n, std::int32_t& v) { GetVarInteger(n, v); };
}

TKxFillInDoc::~TKxFillInDoc() = default;

// ---------------------------------------------------------------------------------------------
// Template

bool TKxFillInDoc::Adopt(QByteArrayView data, QString* message) {
    empty_ = false;
    inputOrder_.clear();
    TKxTemplate read;
    read.PageWidth = tpl_.PageWidth;
    read.PageHeight = tpl_.PageHeight;
    read.BkColor = tpl_.BkColor;
    const TKxReadResult result = ReadTemplateStream(data, read);
    if (!result.ok) {
        // An empty page: nothing of the bad stream is kept, page size and colour stay.
        tpl_.Clear();
        if (message)
            *message = FormatMessage();
        AllChanged();
        return false;
    }
    const QByteArray today = kx::ToQByteArray(kx::FormatDate(static_cast<std::int64_t>(kx::Today())));
    for (const std::unique_ptr<TKxItem>& item : read.ItemList) {
        item->Owner = owner_;
        if (item->Kind() == ikDate)
            static_cast<TKxDate&>(*item).SetValue(today);
    }
    tpl_ = std::move(read);
    BuildInputOrder();
    AllChanged();
    return true;
}

bool TKxFillInDoc::LoadFromStream(QByteArrayView data, QString* message) {
    return Adopt(data, message);
}

bool TKxFillInDoc::LoadFromStream(QIODevice& device, QString* message) {
    return Adopt(device.readAll(), message);
}

bool TKxFillInDoc::LoadFromFile(const QString& fileName, QString* message) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Clear();
        if (message)
            *message = OpenFailedMessage(file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Clear();
        if (message)
            *message = OpenFailedMessage(file.errorString());
        return false;
    }
    return Adopt(data, message);
}

void TKxFillInDoc::Clear() {
    QList<QByteArray> formulas = std::move(tpl_.ExpList);
    tpl_.Clear();
    tpl_.ExpList = std::move(formulas);
    inputOrder_.clear();
    empty_ = true;
    AllChanged();
}

TKxItem& TKxFillInDoc::GetItem(std::int32_t index) const {
    if (index < 0 || index >= ItemCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *tpl_.ItemList[static_cast<std::size_t>(index)];
}

std::int32_t TKxFillInDoc::InputIndexOf(const TKxItem* item) const {
    for (std::size_t i = 0; i < inputOrder_.size(); ++i)
        if (inputOrder_[i] == item)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TKxFillInDoc::SetItemOwner(IKxItemOwner* owner) {
    owner_ = owner;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        item->Owner = owner;
}

void TKxFillInDoc::BuildInputOrder() {
    TTabOrdAr pairs;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (const std::optional<std::int32_t> order = TabOrder(*item))
            pairs.push_back({item.get(), *order});
    SortTabOrdAr(pairs);
    inputOrder_.clear();
    for (const TTabOrd& p : pairs)
        inputOrder_.push_back(p.Item);
}

void TKxFillInDoc::ItemChanged(TKxItem& item) {
    if (OnItemChanged)
        OnItemChanged(item);
}

void TKxFillInDoc::AllChanged() {
    if (OnAllChanged)
        OnAllChanged();
}

// ---------------------------------------------------------------------------------------------
// Hit tests and checks

TKxItem* TKxFillInDoc::ItemAt(QPoint logical) const {
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        if ((*it)->ContainsPoint(logical))
            return it->get();
    return nullptr;
}

TKxPicture* TKxFillInDoc::PictureAt(QPoint logical) const {
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        if ((*it)->Kind() == ikPicture && (*it)->ContainsPoint(logical))
            return static_cast<TKxPicture*>(it->get());
    return nullptr;
}

void TKxFillInDoc::ToggleCheck(TKxCheck& check) {
    check.Checked = check.Checked ? 0 : 1;
    ItemChanged(check);
    if (!check.Checked)
        return;
    const QByteArray group = check.Group.trimmed();
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        if (item.get() == &check || item->Kind() != ikCheck)
            continue;
        auto& other = static_cast<TKxCheck&>(*item);
        if (other.Group.trimmed() == group && other.Checked) {
            other.Checked = 0;
            ItemChanged(other);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Values

void TKxFillInDoc::CommitValue(TKxItem& item, const QByteArray& text) {
    if (!AssignValueText(item, text))
        return;
    ItemChanged(item);
    Recalculate();
}

void TKxFillInDoc::GetItemValues(TKxPrintRecord& list) const {
    for (const std::unique_ptr<TKxItem>& p : tpl_.ItemList) {
        const TKxItem& item = *p;
        if (!IsInputItem(item))
            continue;
        TKxItemValue v;
        v.ItemKind = item.Kind();
        v.Name = *ItemName(item);
        switch (item.Kind()) {
        case ikPicture:
            v.Value = static_cast<const TKxPicture&>(item).Data;
            break;
        case ikCheck:
            v.Value = static_cast<const TKxCheck&>(item).Checked ? "Y" : "N";
            break;
        case ikCurrency: {
            const auto& c = static_cast<const TKxCurrency&>(item);
            v.Value = c.Value;
            if (c.ShowLimitation)
                v.Extra = c.Limitation;
            break;
        }
        default:
            v.Value = ValueText(item);
        }
        list.push_back(std::move(v));
    }
}

void TKxFillInDoc::ClearValues() {
    for (const std::unique_ptr<TKxItem>& p : tpl_.ItemList) {
        switch (p->Kind()) {
        case ikEdit:
            static_cast<TKxEdit&>(*p).SetValue({});
            break;
        case ikComboBox:
            static_cast<TKxComboBox&>(*p).Value.clear();
            break;
        case ikDate:
            static_cast<TKxDate&>(*p).SetValue({});
            break;
        case ikCurrency: {
            auto& c = static_cast<TKxCurrency&>(*p);
            c.SetValue({});
            if (c.ShowLimitation)
                c.Limitation.clear();
            break;
        }
        case ikPassword:
            static_cast<TKxPassword&>(*p).Value.clear();
            break;
        case ikUpperCurrency:
            static_cast<TKxUpperCurrency&>(*p).SetValue({});
            break;
        case ikCheck:
            static_cast<TKxCheck&>(*p).Checked = 0;
            break;
        case ikPostalCode:
            static_cast<TKxPostalCode&>(*p).Value.clear();
            break;
        case ikPicture:
            static_cast<TKxPicture&>(*p).SetData({});
            break;
        default:
            break;
        }
    }
    AllChanged();
}

void TKxFillInDoc::SetItemValues(const TKxPrintRecord& list) {
    ClearValues();
    for (const std::unique_ptr<TKxItem>& p : tpl_.ItemList) {
        if (!IsInputItem(*p))
            continue;
        const TKxItemValue* rec = FindValueByName(list, *ItemName(*p));
        if (!rec)
            continue;
        const QByteArray& v = rec->Value;
        switch (p->Kind()) {
        case ikEdit:
            SetCheckedValue(static_cast<TKxEdit&>(*p), v);
            break;
        case ikComboBox:
            static_cast<TKxComboBox&>(*p).Value = v;
            break;
        case ikDate:
            static_cast<TKxDate&>(*p).SetValue(v);
            break;
        case ikCurrency: {
            auto& c = static_cast<TKxCurrency&>(*p);
            SetCheckedValue(c, v);
            if (!rec->Extra.isEmpty()) {
                c.ShowLimitation = 1;
                c.Limitation = rec->Extra;
            }
            break;
        }
        case ikBarcode:
            static_cast<TKxBarcode&>(*p).Data = v;
            break;
        case ikPicture:
            static_cast<TKxPicture&>(*p).SetData(v);
            break;
        case ikPassword:
            static_cast<TKxPassword&>(*p).Value = v;
            break;
        case ikUpperCurrency:
            SetCheckedValue(static_cast<TKxUpperCurrency&>(*p), v);
            break;
        case ikCheck:
            static_cast<TKxCheck&>(*p).Checked = IsCheckedText(v) ? 1 : 0;
            break;
        case ikPostalCode:
            static_cast<TKxPostalCode&>(*p).Value = v;
            break;
        default:
            break;
        }
    }
    AllChanged();
    Recalculate();
}

const TKxItemValue* TKxFillInDoc::FindValueByName(const TKxPrintRecord& list, const QByteArray& name) {
    for (const TKxItemValue& v : list)
        if (v.Name == name)
            return &v;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TKxFillInDoc::PaintTo(QPainter& painter, std::int32_t xOff, std::int32_t yOff) const {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        item->Paint(painter, pmPrint, xOff, yOff);
}

void TKxFillInDoc::PaintPage(QPainter& painter, const QRect& u) const {
    PaintTemplatePage(painter, tpl_, u, pmFillIn, !empty_);
}

// ---------------------------------------------------------------------------------------------
// Formulas

void TKxFillInDoc::Recalculate() {
    // Lines are copied: a result never changes the list, but a handler might reload.
    const QList<QByteArray> lines = tpl_.ExpList;
    for (const QByteArray& line : lines) {
        try {
            const QByteArray value = EvalFormula(line);
            const qsizetype eq = line.indexOf('=');
            // A line without "=" or with an empty name sets nothing (it would otherwise hit
            // the first item without a name).
            if (eq <= 0)
                continue;
            if (TKxItem* item = FindItemByName(line.left(eq)))
                SetItemText(*item, value);
        } catch (const TecException&) {
        } catch (const EcMathError&) {
        } catch (const KxConvertError&) {
        } catch (const KxAmountError&) {
        }
    }
}

QByteArray TKxFillInDoc::EvalFormula(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    const qsizetype eq = trimmed.indexOf('=');
    const QByteArray expression = eq < 0 ? trimmed : trimmed.mid(eq + 1).trimmed();
    calculator_->Compile(expression);
    return ResultText(calculator_->Evaluate());
}

TKxItem* TKxFillInDoc::FindItemByName(const QByteArray& name) const {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (IsVariable(*item) && *ItemName(*item) == name)
            return item.get();
    return nullptr;
}

void TKxFillInDoc::SetItemText(TKxItem& item, const QByteArray& text) {
    if (item.Kind() == ikCheck) {
        auto& check = static_cast<TKxCheck&>(item);
        const std::uint8_t checked = TextToBool(text) ? 1 : 0;
        if ((check.Checked != 0) == (checked != 0))
            return;
        check.Checked = checked;
        ItemChanged(item);
        return;
    }
    if (!IsVariable(item) || text == ValueText(item))
        return;
    if (!AssignValueText(item, text))
        return;
    ItemChanged(item);
}

TKxItem* TKxFillInDoc::FindVariable(const QByteArray& upperName) const {
    TKxItem* found = nullptr;
    const std::string_view wanted = kx::View(upperName);
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (IsVariable(*item) && kx::Cp936AsciiUpper(kx::View(*ItemName(*item))) == wanted)
            found = item.get();
    return found;
}

void TKxFillInDoc::GetVarNumber(const QByteArray& upperName, double& value) const {
    if (const TKxItem* item = FindVariable(upperName))
        value = NumberOf(*item);
}

void TKxFillInDoc::GetVarText(const QByteArray& upperName, QByteArray& text) const {
    if (const TKxItem* item = FindVariable(upperName))
        text = ValueText(*item);
}

void TKxFillInDoc::GetVarInteger(const QByteArray& upperName, std::int32_t& value) const {
    const TKxItem* item = FindVariable(upperName);
    if (!item)
        return;
    if (item->Kind() == ikCheck || item->Kind() == ikDate) {
        value = kx::RoundToInt<std::int32_t>(NumberOf(*item)).value_or(0);
        return;
    }
    const std::optional<double> v = kx::ParseNumber(kx::View(ValueText(*item)));
    value = 0;
    if (v && *v == std::trunc(*v))
        value = kx::TruncToInt<std::int32_t>(*v).value_or(0);
}
