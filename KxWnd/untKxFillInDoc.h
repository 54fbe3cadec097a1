#pragma once
// The bill being filled in, without any window: the template's items, formulas and input
// order, the values typed into the items, the formula recalculation and the painting of the
// filled-in bill onto a printer page. The fill-in canvas shows one; printing holds its own.
#include "untExpCalc.h"
#include "untKXItem.h"
#include "untKxTemplate.h"
#include "untKxWndHelper.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;

// The values themselves are the items' (TKxItem::ValueText, SetValueText, GetRecordValue …):
// the document walks its items and asks each.
class TKxFillInDoc {
public:
    TKxFillInDoc();
    ~TKxFillInDoc();
    TKxFillInDoc(const TKxFillInDoc&) = delete;
    TKxFillInDoc& operator=(const TKxFillInDoc&) = delete;

    // --- Template -----------------------------------------------------------------------
    // Reads a whole template stream. A stream that is not a sound template leaves an empty
    // page (page size and colour kept, Empty false) and gives "文件格式不正确!" in message.
    bool LoadFromStream(QByteArrayView data, QString* message = nullptr);
    // Reads from the device's current position to its end.
    bool LoadFromStream(QIODevice& device, QString* message = nullptr);
    // A file that cannot be opened or read gives "打开文件失败：" CR LF and the reason, and
    // leaves the document closed (Empty).
    bool LoadFromFile(const QString& fileName, QString* message = nullptr);
    // Closes the template. The formula lines and the page values stay but are unused.
    void Clear();

    bool Empty() const { return empty_; }
    std::int32_t PageWidth() const { return tpl_.PageWidth; }
    std::int32_t PageHeight() const { return tpl_.PageHeight; }
    std::uint32_t BkColor() const { return tpl_.BkColor; } // 0x00BBGGRR
    bool HasPicture() const { return tpl_.HasPicture != 0 && !tpl_.Picture.isNull(); }
    const QImage& Background() const { return tpl_.Picture; }
    const std::vector<std::unique_ptr<TKxItem>>& ItemList() const { return tpl_.ItemList; }
    const QList<QByteArray>& ExpList() const { return tpl_.ExpList; }
    const std::vector<TKxItem*>& InputOrderList() const { return inputOrder_; }
    TecExpCalc& Calculator() { return *calculator_; }

    std::int32_t ItemCount() const { return static_cast<std::int32_t>(tpl_.ItemList.size()); }
    // Throws std::out_of_range for an index outside 0..ItemCount()-1.
    TKxItem& GetItem(std::int32_t index) const;
    // Index of the item in InputOrderList, or -1.
    std::int32_t InputIndexOf(const TKxItem* item) const;

    // The window that shows the items; every item's Owner. nullptr when none.
    void SetItemOwner(IKxItemOwner* owner);

    // Called after one item's value changed, and after many did.
    std::function<void(TKxItem&)> OnItemChanged;
    std::function<void()> OnAllChanged;

    // --- Hit tests and checks ------------------------------------------------------------
    // The topmost item whose ContainsPoint holds at the logical point, or nullptr.
    TKxItem* ItemAt(QPoint logical) const;
    // The topmost picture item there (items above it do not hide it), or nullptr.
    TKxPicture* PictureAt(QPoint logical) const;
    // Switches a toggling item (a check mark; nothing for the other kinds); once on, the
    // others of its trimmed group go off. Does not recalculate.
    void ToggleCheck(TKxItem& check);

    // --- Values --------------------------------------------------------------------------
    // Stores an entered text into the item (SetValueText), then recalculates. A text the
    // item refuses throws (KxConvertError, KxAmountError) before anything changed.
    void CommitValue(TKxItem& item, const QByteArray& text);
    // Appends one record per input item, in paint order.
    void GetItemValues(TKxPrintRecord& list) const;
    // Clears every value, then takes each input item's value from the first record of its
    // name, then recalculates. A value a setter refuses throws: the items before keep their
    // new values, the rest stay cleared, and nothing is recalculated.
    void SetItemValues(const TKxPrintRecord& list);
    // Empties every input value; barcodes keep their data. No recalculation.
    void ClearValues();
    static const TKxItemValue* FindValueByName(const TKxPrintRecord& list, const QByteArray& name);

    // --- Painting ------------------------------------------------------------------------
    // Paints the items in print mode, shifted by the offsets; the caller maps one logical
    // unit to 1/96 inch. No page colour, background or outlines.
    void PaintTo(QPainter& painter, std::int32_t xOff, std::int32_t yOff) const;
    // Paints the logical rectangle of the page as the fill-in canvas shows it: grey beyond
    // the page, the page colour and background, and every item near the rectangle. The
    // painter is already mapped to logical units.
    void PaintPage(QPainter& painter, const QRect& logical) const;

    // --- Formulas ------------------------------------------------------------------------
    // Evaluates every formula line in order and stores each result into its target.
    void Recalculate();
    // The result text of one line. Throws the engine's errors.
    QByteArray EvalFormula(const QByteArray& line);
    // The first variable item in paint order whose Name equals name byte by byte.
    TKxItem* FindItemByName(const QByteArray& name) const;
    // Stores a result into an item when it differs from the item's value text.
    void SetItemText(TKxItem& item, const QByteArray& text);
    void GetVarNumber(const QByteArray& upperName, double& value) const;
    void GetVarText(const QByteArray& upperName, QByteArray& text) const;
    void GetVarInteger(const QByteArray& upperName, std::int32_t& value) const;

private:
    bool Adopt(QByteArrayView data, QString* message);
    void BuildInputOrder();
    void ItemChanged(TKxItem& item);
    void AllChanged();
    // The last variable item whose upper-cased Name equals upperName.
    TKxItem* FindVariable(const QByteArray& upperName) const;

    TKxTemplate tpl_;
    std::vector<TKxItem*> inputOrder_;
    std::unique_ptr<TecExpCalc> calculator_;
    IKxItemOwner* owner_ = nullptr;
    bool empty_ = true;
};
