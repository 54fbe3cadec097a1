/*
 * Holds one template being filled in. Adopt reads a stream through ReadTemplateStream into a
 * temporary, gives every item the owner and today's date, and then builds the input order from the
 * items' fill-in orders. Entered values go into the items through CommitValue or SetItemValues,
 * and each of these then calls Recalculate. Recalculate runs every formula line through the one
 * calculator, whose variable callbacks read item values back through FindVariable. Changes are
 * reported through OnItemChanged for one item and OnAllChanged for many.
 */
#include "untKxFillInDoc.h"

#include "untKxWndView.h"

#include "kx/AtomicSave.h"
#include "kx/Clock.h"
#include "kx/Cp936Case.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QIODevice>
#include <QPainter>

#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace {

// The text given when a stream is not a sound template; Adopt puts it into the caller's message.
QString FormatMessage() {
    return QStringLiteral("文件格式不正确!");
}

// The reason goes on its own line after the fixed text, separated by CR LF.
QString OpenFailedMessage(const QString& reason) {
    return QStringLiteral("打开文件失败：") + QStringLiteral("\r\n") + reason;
}

// Integers as digits; floats as '%.15g' with "." and without "-0"; strings unchanged.
QByteArray ResultText(const TecEvaluationResult& r) {
    switch (r.ValueType) {
    case vtInteger:
        return QByteArray::number(r.IntValue);
    case vtFloat: {
        // The comparison -0.0 == 0.0 holds, so a negative zero is replaced by the literal 0.0 and
        // prints as "0" rather than "-0".
        const double v = r.FloatValue == 0.0 ? 0.0 : r.FloatValue;
        char buf[64];
        // std::to_chars does not depend on the locale, so the decimal point is always "."; at 15
        // significant digits 0.1+0.2 prints "0.3" and 1e20 prints "1e+20".
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        return QByteArray(buf, static_cast<qsizetype>(res.ptr - buf));
    }
    case vtBoolean:
        return r.BoolValue ? QByteArray("TRUE") : QByteArray("FALSE");
    default:
        // Strings, and any other value type, return the string field unchanged.
        return r.StrValue;
    }
}

} // namespace

TKxFillInDoc::TKxFillInDoc()
    : calculator_(std::make_unique<TecExpCalc>()) {
    // The canvas calculator keeps an empty function table: template formulas know no
    // functions. Only these three variable events are bound.
    calculator_->OnGetNumber = [this](const QByteArray& n, double& v) { GetVarNumber(n, v); };
    // The callbacks capture this; the calculator is owned by the document and copying is deleted,
    // so the pointer they hold stays the document's own.
    calculator_->OnGetText = [this](const QByteArray& n, QByteArray& t) { GetVarText(n, t); };
    calculator_->OnGetInteger = [this](const QByteArray& n, std::int32_t& v) { GetVarInteger(n, v); };
}

TKxFillInDoc::~TKxFillInDoc() = default;

// ---------------------------------------------------------------------------------------------
// Template

bool TKxFillInDoc::Adopt(QByteArrayView data, QString* message) {
    // Set before reading, so even a rejected stream leaves an open, empty page rather than a
    // closed document.
    empty_ = false;
    // Cleared first: the old pointers would point into items that the new template replaces or
    // frees.
    inputOrder_.clear();
    TKxTemplate read;
    // The temporary starts with the current page size and colour, so a failed read has these
    // values to keep.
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
    // The date is taken once, so every item starts filling in with the same day.
    const auto today = static_cast<std::int64_t>(kx::Today());
    for (const std::unique_ptr<TKxItem>& item : read.ItemList) {
        item->Owner = owner_;
        item->StartFillIn(today);
    }
    // The prepared items are moved in whole, so no half-prepared template is ever held.
    tpl_ = std::move(read);
    // Runs after the move because the input order holds pointers to the items now in tpl_.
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
    // Reset so that FileErrorReason sees only an errno set by this open or read.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason = kx::FileErrorReason(file, errno);
        // A failed open closes the document (Empty true), unlike a bad stream, which leaves an
        // empty open page.
        Clear();
        if (message)
            *message = OpenFailedMessage(reason);
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll may return only part of the file, so the device error is checked before the data is
    // trusted.
    if (file.error() != QFileDevice::NoError) {
        const QString reason = kx::FileErrorReason(file, errno);
        Clear();
        if (message)
            *message = OpenFailedMessage(reason);
        return false;
    }
    return Adopt(data, message);
}

void TKxFillInDoc::Clear() {
    // TKxTemplate::Clear also empties ExpList, so the formula lines are moved out first and moved
    // back afterwards.
    QList<QByteArray> formulas = std::move(tpl_.ExpList);
    tpl_.Clear();
    tpl_.ExpList = std::move(formulas);
    inputOrder_.clear();
    empty_ = true;
    AllChanged();
}

TKxItem& TKxFillInDoc::GetItem(std::int32_t index) const {
    // The bound is ItemCount, the item list's size cast to int32.
    if (index < 0 || index >= ItemCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *tpl_.ItemList[static_cast<std::size_t>(index)];
}

std::int32_t TKxFillInDoc::InputIndexOf(const TKxItem* item) const {
    // This is a linear search; an item with no fill-in order, or nullptr, gives -1.
    for (std::size_t i = 0; i < inputOrder_.size(); ++i)
        if (inputOrder_[i] == item)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TKxFillInDoc::SetItemOwner(IKxItemOwner* owner) {
    // Kept so that items adopted later by Adopt get the same owner.
    owner_ = owner;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        item->Owner = owner;
}

void TKxFillInDoc::BuildInputOrder() {
    TTabOrdAr pairs;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (const std::optional<std::int32_t> order = item->FillInOrder())
            pairs.push_back({item.get(), *order});
    // The entries are ordered by SortTabOrdAr before the item pointers are copied out in that
    // order.
    SortTabOrdAr(pairs);
    inputOrder_.clear();
    for (const TTabOrd& p : pairs)
        inputOrder_.push_back(p.Item);
}

void TKxFillInDoc::ItemChanged(TKxItem& item) {
    // An unset handler is skipped; an empty std::function would throw when called.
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
    // The walk goes from back to front because later items paint over earlier ones, so the first
    // hit is the one on top.
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        if ((*it)->ContainsPoint(logical))
            return it->get();
    return nullptr;
}

TKxPicture* TKxFillInDoc::PictureAt(QPoint logical) const {
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        // The picture menu works on a picture's own data and stretch flag.
        if (auto* picture = dynamic_cast<TKxPicture*>(it->get()); picture && picture->ContainsPoint(logical))
            return picture;
    return nullptr;
}

void TKxFillInDoc::ToggleCheck(TKxItem& check) {
    // Items that do not toggle are left unchanged and nothing is reported.
    if (!check.Toggles())
        return;
    const bool on = check.Toggle();
    ItemChanged(check);
    // Switching off does not touch the rest of the group.
    if (!on)
        return;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (item->ReleaseForGroupOf(check))
            ItemChanged(*item);
}

// ---------------------------------------------------------------------------------------------
// Values

void TKxFillInDoc::CommitValue(TKxItem& item, const QByteArray& text) {
    // A false return means the value did not change, so there is no notification and no
    // recalculation.
    if (!item.SetValueText(text))
        return;
    ItemChanged(item);
    Recalculate();
}

void TKxFillInDoc::GetItemValues(TKxPrintRecord& list) const {
    // Records are appended to the list, which is not emptied first.
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        if (!IsInputItem(*item))
            continue;
        TKxItemValue v;
        item->GetRecordValue(v);
        list.push_back(std::move(v));
    }
}

void TKxFillInDoc::ClearValues() {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        item->ClearValue();
    AllChanged();
}

void TKxFillInDoc::SetItemValues(const TKxPrintRecord& list) {
    // Clearing first means that an input item with no record in the list ends up empty.
    ClearValues();
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        if (!IsInputItem(*item))
            continue;
        // The first record whose Name equals the item's name byte for byte is used.
        if (const TKxItemValue* rec = FindValueByName(list, *ItemName(*item)))
            item->SetRecordValue(*rec);
    }
    AllChanged();
    // Recalculation runs once, after all the values are in, so formulas see the whole record.
    Recalculate();
}

const TKxItemValue* TKxFillInDoc::FindValueByName(const TKxPrintRecord& list, const QByteArray& name) {
    // When names repeat, the first record wins.
    for (const TKxItemValue& v : list)
        if (v.Name == name)
            return &v;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TKxFillInDoc::PaintTo(QPainter& painter, std::int32_t xOff, std::int32_t yOff) const {
    // Items paint in list order in print mode, so later items cover earlier ones.
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        item->Paint(painter, pmPrint, xOff, yOff);
}

void TKxFillInDoc::PaintPage(QPainter& painter, const QRect& u) const {
    // The last argument tells PaintTemplatePage whether a template is open.
    PaintTemplatePage(painter, tpl_, u, pmFillIn, !empty_);
}

// ---------------------------------------------------------------------------------------------
// Formulas

void TKxFillInDoc::Recalculate() {
    // Lines are copied: a result never changes the list, but a handler might reload.
    const QList<QByteArray> lines = tpl_.ExpList;
    // Lines run in order, and results are stored into items that the variable callbacks read. With
    // "A=1" followed by "B=A+1", B therefore gets 2.
    for (const QByteArray& line : lines) {
        try {
            // The line is evaluated before its target is checked, so a line without a name is
            // still run and any error it raises is caught below.
            const QByteArray value = EvalFormula(line);
            const qsizetype eq = line.indexOf('=');
            // A line without "=" or with an empty name sets nothing (it would otherwise hit
            // the first item without a name).
            if (eq <= 0)
                continue;
            // The target must be a formula variable whose name matches exactly; a line naming no
            // such item only evaluates.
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
    // A line without "=" is its whole trimmed text; for " X = A*2 " the expression is "A*2".
    const QByteArray expression = eq < 0 ? trimmed : trimmed.mid(eq + 1).trimmed();
    // The one shared calculator is recompiled for every line, and its callbacks read this
    // document's items while it evaluates.
    calculator_->Compile(expression);
    return ResultText(calculator_->Evaluate());
}

TKxItem* TKxFillInDoc::FindItemByName(const QByteArray& name) const {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (item->IsFormulaVariable() && *ItemName(*item) == name)
            return item.get();
    return nullptr;
}

void TKxFillInDoc::SetItemText(TKxItem& item, const QByteArray& text) {
    // SetFormulaResult reports whether the value changed; only a change is announced.
    if (item.SetFormulaResult(text))
        ItemChanged(item);
}

// Unlike FindItemByName, this keeps the last match. Only the item names are upper-cased (ASCII
// letters, code page 936 aware); upperName is compared as given.
TKxItem* TKxFillInDoc::FindVariable(const QByteArray& upperName) const {
    TKxItem* found = nullptr;
    const std::string_view wanted = kx::View(upperName);
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (item->IsFormulaVariable() && kx::Cp936AsciiUpper(kx::View(*ItemName(*item))) == wanted)
            found = item.get();
    return found;
}

void TKxFillInDoc::GetVarNumber(const QByteArray& upperName, double& value) const {
    // When no variable is found, value keeps whatever the calculator passed in.
    if (const TKxItem* item = FindVariable(upperName))
        value = item->NumberValue();
}

void TKxFillInDoc::GetVarText(const QByteArray& upperName, QByteArray& text) const {
    // When no variable is found, text is left as the calculator passed it.
    if (const TKxItem* item = FindVariable(upperName))
        text = item->ValueText();
}

void TKxFillInDoc::GetVarInteger(const QByteArray& upperName, std::int32_t& value) const {
    // When no variable is found, value is left unchanged.
    if (const TKxItem* item = FindVariable(upperName))
        value = item->IntegerValue();
}
