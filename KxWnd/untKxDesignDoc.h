#pragma once
// The template being designed, without any window (Qt Core/Gui only): page, background, items
// in paint order, formula lines and the data sources combo boxes bind to; the operations that
// need no selection (the layout of given items, names, fonts, the input order) and the template
// stream, files and clipboard block. The design canvas (TKxWnd) shows one and edits it, as the
// fill-in canvas does a TKxFillInDoc.
//
// Operations change the template and repaint items through their owner; they fire nothing.
// The canvas tells its host what changed.
#include "untKXItem.h"
#include "untKxTemplate.h"
#include "untKxWndHelper.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QIODevice;

// What the font dialog chose, as the text items store it.
struct TKxFontChoice {
    QByteArray FontName; // code page 936
    double Size = 0;     // points; a dialog size is positive (a cell height)
    bool Bold = false;
    bool Italic = false;
};

// The font of an item of the eight text kinds (label, edit, combo box, date, amount, password,
// capital amount, postal code); nullopt for the others.
std::optional<TKxFontChoice> ItemFont(const TKxItem& item);

// Two rectangles touch when each one's right edge is at or right of the other's left edge and
// each one's bottom at or below the other's top (edges count).
bool RectsTouch(const kx::LRect& a, const kx::LRect& b);

// The clipboard block of the items: i32 count, then per item its kind byte and clipboard record.
QByteArray MakeClipboardBlock(const std::vector<TKxItem*>& items);
// Reads a whole clipboard block into new items before any is used. A block under 4 bytes, a
// count beyond what the bytes can hold, a kind above 12 or a record running past the end is
// refused whole: std::runtime_error "剪贴板中的数据格式不正确!". A count of 0 or less gives no
// items; bytes after the last record are ignored.
std::vector<std::unique_ptr<TKxItem>> ReadClipboardBlock(QByteArrayView block);

class TKxDesignDoc {
public:
    TKxDesignDoc();
    ~TKxDesignDoc();
    TKxDesignDoc(const TKxDesignDoc&) = delete;
    TKxDesignDoc& operator=(const TKxDesignDoc&) = delete;

    // --- Page ----------------------------------------------------------------------------
    // Sets the page size, the colour and the background. With hasPicture the picture is
    // stretched into a width x height RGB32 image (a null picture gives a white one). Raises
    // std::invalid_argument and changes nothing for a side outside 1..32767
    // ("模板的宽度和高度必须在1到32767之间！") and, with a picture, for width x height of
    // 33,554,432 pixels or more ("背景图片过大，无法设置！": the template reader could never read
    // such a picture back).
    void SetPage(std::int32_t width, std::int32_t height, const QImage& picture, bool hasPicture,
                 std::uint32_t colour);
    // picture is the background, or a null image without one.
    void GetPage(std::int32_t& width, std::int32_t& height, QImage& picture, bool& hasPicture,
                 std::uint32_t& colour) const;
    std::int32_t PageWidth() const { return tpl_.PageWidth; }
    std::int32_t PageHeight() const { return tpl_.PageHeight; }
    std::uint32_t BkColor() const { return tpl_.BkColor; } // 0x00BBGGRR
    bool HasPicture() const { return tpl_.HasPicture != 0 && !tpl_.Picture.isNull(); }
    const QImage& Background() const { return tpl_.Picture; }
    const TKxTemplate& Template() const { return tpl_; }

    // --- Items -----------------------------------------------------------------------------
    std::int32_t ItemCount() const { return static_cast<std::int32_t>(tpl_.ItemList.size()); }
    // The item at that paint-order position; nullptr outside 0..ItemCount()-1.
    TKxItem* Items(std::int32_t index) const;
    const std::vector<std::unique_ptr<TKxItem>>& ItemList() const { return tpl_.ItemList; }
    bool Holds(const TKxItem* item) const;
    // The topmost item whose ContainsPoint holds at the logical point, or nullptr.
    TKxItem* TopmostAt(QPoint p) const;
    const QList<QByteArray>& ExpList() const { return tpl_.ExpList; }
    // Replaces the formula lines (code page 936, without line breaks).
    void ReplaceExpList(QList<QByteArray> lines) { tpl_.ExpList = std::move(lines); }
    TKxDataSources& DataSources() { return dataSources_; }
    const TKxDataSources& DataSources() const { return dataSources_; }

    // The window that shows the items: the owner of every item loaded or added as new.
    void SetItemOwner(IKxItemOwner* owner) { owner_ = owner; }
    // Appends an item and does nothing else: no owner, no name.
    TKxItem& AddItem(std::unique_ptr<TKxItem> item);

    // Hands out names that no item uses, ASCII letters compared without case. Names it gave
    // count as used, so one allocator names a whole paste in one pass.
    class NameAllocator {
    public:
        explicit NameAllocator(const std::vector<std::unique_ptr<TKxItem>>& items);
        // Raises std::invalid_argument for a kind without a name.
        QByteArray Next(std::uint8_t kind);

    private:
        QSet<QByteArray> used_;
        // The next number to try, per kind.
        std::array<std::uint64_t, kKxItemKindCount> next_ = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    };
    NameAllocator NewNames() const { return NameAllocator(tpl_.ItemList); }
    // Appends a new item (drawn or pasted): the owner becomes its owner, and a named kind gets
    // a fresh name from the allocator.
    TKxItem& AddNew(std::unique_ptr<TKxItem> item, NameAllocator& names);
    // Frees these items.
    void RemoveItems(const std::unordered_set<const TKxItem*>& items);

    // The first of prefix + 1, 2, … that no named item (kinds 3..12) uses, ASCII letters
    // compared without case (prefixes: ItemNamePrefix); other kinds raise std::invalid_argument.
    QByteArray UniqueItemName(std::uint8_t kind) const;
    // Whether a named item other than `except` has this name (ASCII letters without case).
    bool NameInUse(const QByteArray& name, const TKxItem* except) const;

    // --- Layout of given items (items[0] leads; each needs two items and answers false, doing
    // nothing, with fewer) ---------------------------------------------------------------------
    bool AlignLefts(const std::vector<TKxItem*>& items);
    bool AlignTops(const std::vector<TKxItem*>& items);
    bool AlignRights(const std::vector<TKxItem*>& items);
    bool AlignBottoms(const std::vector<TKxItem*>& items);
    // These move through TKxItem::MoveTo, which repaints.
    bool SameWidth(const std::vector<TKxItem*>& items);
    bool SameHeight(const std::vector<TKxItem*>& items);
    bool SameSize(const std::vector<TKxItem*>& items);
    // Exchanges the item with the nearest touching item below (above) it in paint order, when
    // there is one.
    void SendBackward(const TKxItem* item);
    void BringForward(const TKxItem* item);

    // --- Attributes ------------------------------------------------------------------------
    // Font name, size, bold and italic into those of the items that have a font.
    void ApplyFont(const std::vector<TKxItem*>& items, const TKxFontChoice& font);
    void SetPrintSelf(const std::vector<TKxItem*>& items, bool value);
    // Whether the items can print a cheque; on failure msg gets the first fault. Never raises.
    bool CheckChequeTemplate(QString& msg) const { return ::CheckChequeTemplate(tpl_, msg); }

    // --- Input order ----------------------------------------------------------------------------
    // The items the designer's input-order dialog lists (edits, combo boxes, dates, amounts,
    // barcodes, passwords, check marks and postal codes) with their orders, in paint order.
    TTabOrdAr InputOrderEntries() const;
    // Each item's InputOrder becomes its place in the list.
    void SetInputOrder(const std::vector<TKxItem*>& inOrder);

    // --- Template stream and files ------------------------------------------------------------
    QByteArray Stream() const { return WriteTemplateStream(tpl_); }
    // Writes the template stream at the device's position; a failed write raises.
    void SaveToStream(QIODevice& device) const;
    // Reads a whole template stream. On success the template is replaced, every item owned by
    // the owner and not selected; on failure it is left with no items, formulas or picture
    // (page size and colour kept). Shows nothing.
    TKxReadResult Load(const QByteArray& data);
    // Written atomically (kx::AtomicSaveFile): a failure raises with the reason and keeps the old file.
    void SaveToFile(const QString& fileName) const;
    // The bytes of a file; one that cannot be opened or read raises std::runtime_error naming it.
    static QByteArray ReadFile(const QString& fileName);

private:
    TKxTemplate tpl_;
    TKxDataSources dataSources_;
    IKxItemOwner* owner_ = nullptr;
};
