/*
 * Holds the template being designed and the edits that need no window: page and background, items
 * kept in paint order in tpl_.ItemList, naming, alignment and sizing of given items, paint-order
 * swaps, fonts, input order, and template streams, files and clipboard blocks. The document owns
 * the items as unique_ptrs and hands out raw pointers, which stay valid until RemoveItems frees
 * them. New items go through AddNew with a NameAllocator built from the current list, so names
 * given during one paste do not collide. A clipboard block is written by MakeClipboardBlock and
 * parsed whole by ReadClipboardBlock before any item is used.
 */
#include "untKxDesignDoc.h"

#include "kx/AtomicSave.h"
#include "kx/ByteStream.h"
#include "kx/Cp936Case.h"
#include "kx/FormatError.h"
#include "kx/QtBytes.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

// SetPage refuses a picture once width times height reaches this: 8192 x 4096 = 33,554,432 is
// refused, while 8192 x 4095 passes.
constexpr std::int64_t kMaxPicturePixels = 33554432; // 128 MiB of 32-bit pixels

// The smallest record: a kind byte and the 17-byte head every item starts with.
constexpr qsizetype kMinRecord = 1 + 17;

// Narrows the 64-bit sums and negations of the layout code back to 32 bits through
// kx::LRect::clamp32.
std::int32_t Clamp32(std::int64_t v) {
    return kx::LRect::clamp32(v);
}

// Works in 64 bits so that the magnitude of INT32_MIN, 2147483648, can be represented.
std::int64_t Abs64(std::int32_t v) {
    return v < 0 ? -std::int64_t(v) : std::int64_t(v);
}

// The layout code treats a negative extent as a line drawn backwards only for items where
// SignedExtent is true.
bool IsLine(const TKxItem& item) {
    return item.SignedExtent();
}

// Lowercases the ASCII letters with the code page 936 helper, so "Ab1" and "AB1" share one key in
// the allocator's set.
QByteArray FoldedName(const QByteArray& name) {
    return kx::ToQByteArray(kx::Cp936AsciiLower(kx::View(name)));
}

// Every malformed clipboard block ends here, so callers see one message whatever the fault.
[[noreturn]] void RefuseBlock() {
    throw std::runtime_error("剪贴板中的数据格式不正确!");
}

std::string FileText(const QString& fileName) {
    return QDir::toNativeSeparators(fileName).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers

std::optional<TKxFontChoice> ItemFont(const TKxItem& item) {
    // A null pointer means the item's kind has no font, which gives nullopt.
    const TKxFontFields* f = item.FontFields();
    if (!f)
        return std::nullopt;
    return TKxFontChoice{f->FontName, f->FontSize.toDouble(), f->Bold != 0, f->Italic != 0};
}

bool RectsTouch(const kx::LRect& a, const kx::LRect& b) {
    // The comparisons are inclusive, so rectangles that share only an edge or a corner count, e.g.
    // a.right 10 and b.left 10.
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

QByteArray MakeClipboardBlock(const std::vector<TKxItem*>& items) {
    kx::ByteWriter out;
    out.i32(static_cast<std::int32_t>(items.size()));
    // Starts at 4 for the i32 count; each item then adds its kind byte plus BufferSize.
    std::int64_t expected = 4;
    for (const TKxItem* item : items) {
        out.u8(item->Kind());
        item->SaveToBuffer(out);
        expected += 1 + std::int64_t(item->BufferSize());
    }
    // A mismatch means SaveToBuffer and BufferSize disagree. Raising here avoids handing out a
    // block that ReadClipboardBlock would parse at the wrong offsets.
    if (std::int64_t(out.size()) != expected)
        throw std::logic_error("clipboard block of " + std::to_string(out.size()) + " bytes, expected " +
                               std::to_string(expected));
    return kx::ToQByteArray(out.data());
}

std::vector<std::unique_ptr<TKxItem>> ReadClipboardBlock(QByteArrayView block) {
    if (block.size() < 4)
        RefuseBlock();
    kx::ByteReader in(kx::View(block));
    const std::int32_t count = in.i32();
    // Each record takes at least 18 bytes, so a 94-byte block can hold (94 - 4) / 18 = 5 records
    // and a count of 6 is refused. The check comes before reserve, so a huge count never
    // allocates.
    if (count > 0 && count > (block.size() - 4) / kMinRecord)
        RefuseBlock();
    std::vector<std::unique_ptr<TKxItem>> items;
    // A zero or negative count gives an empty list without reading further.
    if (count <= 0)
        return items;
    items.reserve(static_cast<std::size_t>(count));
    // A reader FormatError, such as a record running past the end, becomes the same runtime_error.
    // The items already built are destroyed with the vector.
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t kind = in.u8();
            // The kind is checked before CreateItemFromBuffer sees it.
            if (kind >= kKxItemKindCount)
                RefuseBlock();
            items.push_back(CreateItemFromBuffer(kind, in));
        }
    } catch (const kx::FormatError&) {
        RefuseBlock();
    }
    return items;
}

// ---------------------------------------------------------------------------------------------
// Page

TKxDesignDoc::TKxDesignDoc() = default;
TKxDesignDoc::~TKxDesignDoc() = default;

void TKxDesignDoc::SetPage(std::int32_t width, std::int32_t height, const QImage& picture, bool hasPicture,
                           std::uint32_t colour) {
    // All checks run before any field changes, so a refused call leaves the page as it was.
    if (width < 1 || width > kKxMaxPageSide || height < 1 || height > kKxMaxPageSide)
        throw std::invalid_argument("模板的宽度和高度必须在1到32767之间！");
    if (hasPicture && std::int64_t(width) * height >= kMaxPicturePixels)
        throw std::invalid_argument("背景图片过大，无法设置！");
    QImage background;
    if (hasPicture) {
        if (picture.isNull()) {
            background = QImage(width, height, QImage::Format_RGB32);
            background.fill(Qt::white);
        } else {
            // The picture is stretched to exactly width x height, ignoring the aspect ratio, with
            // fast (unsmoothed) scaling.
            background = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        }
        // A null image here means the scale or conversion failed; nothing has been assigned yet.
        if (background.isNull())
            throw std::runtime_error("背景图片过大，无法设置！");
    }
    tpl_.PageWidth = width;
    tpl_.PageHeight = height;
    tpl_.BkColor = colour;
    tpl_.SetPicture(background);
}

void TKxDesignDoc::GetPage(std::int32_t& width, std::int32_t& height, QImage& picture, bool& hasPicture,
                           std::uint32_t& colour) const {
    width = tpl_.PageWidth;
    height = tpl_.PageHeight;
    hasPicture = HasPicture();
    // Even when an image is stored, the caller gets a null one unless HasPicture holds, since that
    // also checks the HasPicture flag.
    picture = hasPicture ? tpl_.Picture : QImage();
    colour = tpl_.BkColor;
}

// ---------------------------------------------------------------------------------------------
// Items

TKxItem* TKxDesignDoc::Items(std::int32_t index) const {
    // Out-of-range indexes, negative ones included, give nullptr instead of throwing.
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return tpl_.ItemList[static_cast<std::size_t>(index)].get();
}

bool TKxDesignDoc::Holds(const TKxItem* item) const {
    // A linear pointer comparison with no dereference of item; a null item gives false.
    return item && std::any_of(tpl_.ItemList.begin(), tpl_.ItemList.end(),
                               [&](const std::unique_ptr<TKxItem>& p) { return p.get() == item; });
}

TKxItem* TKxDesignDoc::TopmostAt(QPoint p) const {
    // Walks from the end because the last item in the list is painted last and so lies on top.
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        if ((*it)->ContainsPoint(p))
            return it->get();
    return nullptr;
}

TKxItem& TKxDesignDoc::AddItem(std::unique_ptr<TKxItem> item) {
    // A null item is refused before the list changes.
    if (!item)
        throw std::invalid_argument("AddItem: no item");
    tpl_.ItemList.push_back(std::move(item));
    return *tpl_.ItemList.back();
}

TKxDesignDoc::NameAllocator::NameAllocator(const std::vector<std::unique_ptr<TKxItem>>& items) {
    // Only items for which ItemName gives a name seed the used set, in their folded form.
    for (const std::unique_ptr<TKxItem>& item : items)
        if (const QByteArray* name = ItemName(*item))
            used_.insert(FoldedName(*name));
}

QByteArray TKxDesignDoc::NameAllocator::Next(std::uint8_t kind) {
    const char* const namePrefix = ItemNamePrefix(kind);
    if (!namePrefix)
        throw std::invalid_argument("no name for item kind " + std::to_string(kind));
    const QByteArray prefix(namePrefix);
    // Names are only added, so the numbers below the last one given stay taken.
    std::uint64_t& n = next_[kind];
    // Example with prefix P: with P1 and p2 in use and n = 1, P1 is taken, then P2 is taken
    // (folded), so P3 is returned and n becomes 4.
    for (;; ++n) {
        const QByteArray candidate = prefix + QByteArray::number(static_cast<qulonglong>(n));
        const QByteArray folded = FoldedName(candidate);
        if (!used_.contains(folded)) {
            used_.insert(folded);
            // Needed because returning skips the loop's own ++n.
            ++n;
            return candidate;
        }
    }
}

TKxItem& TKxDesignDoc::AddNew(std::unique_ptr<TKxItem> item, NameAllocator& names) {
    // Only kinds with record fields get a name, and it is set before the item joins the list.
    if (TKxRecordFields* record = item->RecordFields())
        record->Name = names.Next(item->Kind());
    item->Owner = owner_;
    return AddItem(std::move(item));
}

void TKxDesignDoc::RemoveItems(const std::unordered_set<const TKxItem*>& items) {
    // Erasing destroys the items, so any raw pointers to them held elsewhere dangle afterwards.
    std::erase_if(tpl_.ItemList,
                  [&](const std::unique_ptr<TKxItem>& item) { return items.contains(item.get()); });
}

QByteArray TKxDesignDoc::UniqueItemName(std::uint8_t kind) const {
    // Builds a fresh allocator on each call, so two calls with no item added between them return
    // the same name.
    return NewNames().Next(kind);
}

bool TKxDesignDoc::NameInUse(const QByteArray& name, const TKxItem* except) const {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        // Skipping except lets an item keep its own name while being renamed.
        if (item.get() == except)
            continue;
        if (const QByteArray* n = ItemName(*item); n && kx::Cp936EqualsNoCase(kx::View(*n), kx::View(name)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

// One axis of an item's geometry, and the other one.
struct Axis {
    // Pointers to members let one routine serve both axes: pos and ext along the axis, crossPos
    // and crossExt across it.
    std::int32_t TKxItem::*pos;
    std::int32_t TKxItem::*ext;
    std::int32_t TKxItem::*crossPos;
    std::int32_t TKxItem::*crossExt;
};
constexpr Axis kHorizontal{&TKxItem::Left, &TKxItem::Width, &TKxItem::Top, &TKxItem::Height};
constexpr Axis kVertical{&TKxItem::Top, &TKxItem::Height, &TKxItem::Left, &TKxItem::Width};

// Left (top) edges on the reference's: a line drawn backwards is re-anchored at its other end,
// so its former end point lands on the edge.
bool AlignStarts(const std::vector<TKxItem*>& items, const Axis& a) {
    if (items.size() < 2)
        return false;
    const TKxItem& ref = *items[0];
    // For a reference line drawn backwards the edge is its far end: Left 100 and Width -30 give
    // 70.
    const std::int32_t edge =
        !IsLine(ref) || ref.*a.ext > 0 ? ref.*a.pos : Clamp32(std::int64_t(ref.*a.pos) + ref.*a.ext);
    for (std::size_t i = 1; i < items.size(); ++i) {
        TKxItem& it = *items[i];
        // A backwards line swaps its ends: Left 50, Top 20, Width -10, Height 5 becomes Top 25,
        // Height -5, Width 10, keeping the same two end points before pos moves to the edge.
        if (IsLine(it) && it.*a.ext < 0) {
            it.*a.crossPos = Clamp32(std::int64_t(it.*a.crossPos) + it.*a.crossExt);
            it.*a.crossExt = Clamp32(-std::int64_t(it.*a.crossExt));
            it.*a.ext = Clamp32(-std::int64_t(it.*a.ext));
        }
        it.*a.pos = edge;
    }
    return true;
}

// Right (bottom) edges on the reference's; a line drawn backwards has its start there.
bool AlignEnds(const std::vector<TKxItem*>& items, const Axis& a) {
    if (items.size() < 2)
        return false;
    const TKxItem& ref = *items[0];
    // A box or forward line ends at pos + ext; a backwards reference line ends at its pos.
    const std::int64_t edge =
        !IsLine(ref) || ref.*a.ext > 0 ? std::int64_t(ref.*a.pos) + ref.*a.ext : ref.*a.pos;
    for (std::size_t i = 1; i < items.size(); ++i) {
        TKxItem& it = *items[i];
        // For a box of width 40 and an edge at 200, Left becomes 160. A backwards line starts at
        // its right end, so its pos is the edge itself.
        it.*a.pos = Clamp32(IsLine(it) && it.*a.ext < 0 ? edge : edge - it.*a.ext);
    }
    return true;
}

// The new extent by the sign rule: only a negative value keeps the minus; a line's 0 counts
// as negative where zeroNegative asks for it (a box of height 0 would turn inside out).
std::int32_t Signed(std::int32_t old, std::int64_t magnitude, bool zeroNegative) {
    // With old -5 and magnitude 30 the result is -30; with old 0 it is -30 only when zeroNegative
    // is set.
    const bool negative = old < 0 || (zeroNegative && old == 0);
    return Clamp32(negative ? -magnitude : magnitude);
}

// Walks from `first` towards the item and swaps it with the first item whose rectangle touches its.
template <class It> void SwapWithNearestTouching(It first, It last, const TKxItem* item) {
    const auto self = std::find_if(first, last, [&](const auto& p) { return p.get() == item; });
    if (self == last)
        return;
    const kx::LRect r = item->GetRect();
    // The search runs from first up to the item's own position. Through forward iterators it
    // starts at the bottom of the paint order, through reverse iterators at the top.
    const auto other = std::find_if(first, self, [&](const auto& p) { return RectsTouch(p->GetRect(), r); });
    if (other != self)
        std::iter_swap(other, self);
}

} // namespace

bool TKxDesignDoc::AlignLefts(const std::vector<TKxItem*>& items) {
    return AlignStarts(items, kHorizontal);
}

bool TKxDesignDoc::AlignTops(const std::vector<TKxItem*>& items) {
    return AlignStarts(items, kVertical);
}

bool TKxDesignDoc::AlignRights(const std::vector<TKxItem*>& items) {
    return AlignEnds(items, kHorizontal);
}

bool TKxDesignDoc::AlignBottoms(const std::vector<TKxItem*>& items) {
    return AlignEnds(items, kVertical);
}

bool TKxDesignDoc::SameWidth(const std::vector<TKxItem*>& items) {
    if (items.size() < 2)
        return false;
    const std::int64_t w = Abs64(items[0]->Width);
    for (std::size_t i = 1; i < items.size(); ++i) {
        TKxItem& it = *items[i];
        // MoveTo keeps the position and height; only the width's magnitude changes, and a negative
        // width keeps its sign.
        it.MoveTo(QPoint(it.Left, it.Top), Signed(it.Width, w, false), it.Height);
    }
    return true;
}

bool TKxDesignDoc::SameHeight(const std::vector<TKxItem*>& items) {
    if (items.size() < 2)
        return false;
    const std::int64_t h = Abs64(items[0]->Height);
    for (std::size_t i = 1; i < items.size(); ++i) {
        TKxItem& it = *items[i];
        // A line's zero height counts as negative here, unlike in SameWidth and SameSize.
        it.MoveTo(QPoint(it.Left, it.Top), it.Width, Signed(it.Height, h, IsLine(it)));
    }
    return true;
}

bool TKxDesignDoc::SameSize(const std::vector<TKxItem*>& items) {
    if (items.size() < 2)
        return false;
    const std::int64_t w = Abs64(items[0]->Width);
    const std::int64_t h = Abs64(items[0]->Height);
    for (std::size_t i = 1; i < items.size(); ++i) {
        TKxItem& it = *items[i];
        it.MoveTo(QPoint(it.Left, it.Top), Signed(it.Width, w, false), Signed(it.Height, h, false));
    }
    return true;
}

void TKxDesignDoc::SendBackward(const TKxItem* item) {
    SwapWithNearestTouching(tpl_.ItemList.begin(), tpl_.ItemList.end(), item);
}

void TKxDesignDoc::BringForward(const TKxItem* item) {
    SwapWithNearestTouching(tpl_.ItemList.rbegin(), tpl_.ItemList.rend(), item);
}

// ---------------------------------------------------------------------------------------------
// Attributes and input order

void TKxDesignDoc::ApplyFont(const std::vector<TKxItem*>& items, const TKxFontChoice& font) {
    // Converted to the stored Ext80 form once for all items. Items without font fields are
    // skipped.
    const kx::Ext80 size = kx::Ext80::fromDouble(font.Size);
    for (TKxItem* item : items) {
        if (TKxFontFields* f = item->FontFields()) {
            f->FontName = font.FontName;
            f->FontSize = size;
            f->Bold = font.Bold ? 1 : 0;
            f->Italic = font.Italic ? 1 : 0;
        }
    }
}

void TKxDesignDoc::SetPrintSelf(const std::vector<TKxItem*>& items, bool value) {
    for (TKxItem* item : items)
        item->PrintSelf = value ? 1 : 0;
}

TTabOrdAr TKxDesignDoc::InputOrderEntries() const {
    TTabOrdAr entries;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (item->ListedInOrderDialog())
            entries.push_back({item.get(), item->OrderField()->InputOrder});
    return entries;
}

void TKxDesignDoc::SetInputOrder(const std::vector<TKxItem*>& inOrder) {
    std::int32_t place = 0;
    // The place grows only for items with an order field, so others leave no gap: A, B (no field),
    // C gives A 0 and C 1.
    for (TKxItem* item : inOrder)
        if (TKxOrderField* order = item->OrderField())
            order->InputOrder = place++;
}

// ---------------------------------------------------------------------------------------------
// Template stream and files

void TKxDesignDoc::SaveToStream(QIODevice& device) const {
    const QByteArray data = Stream();
    // A short write raises, naming the device's error.
    if (device.write(data) != data.size())
        throw std::runtime_error("写入模板失败：" + device.errorString().toStdString());
}

TKxReadResult TKxDesignDoc::Load(const QByteArray& data) {
    const TKxReadResult result = ReadTemplateStream(data, tpl_);
    // The owner and the cleared selection are set only when the read succeeded.
    if (result.ok) {
        for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
            item->Owner = owner_;
            item->Selected = 0;
        }
    }
    return result;
}

void TKxDesignDoc::SaveToFile(const QString& fileName) const {
    kx::AtomicSaveFile file(fileName);
    // If the file cannot be opened, the error is raised before anything is written.
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("保存文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
    SaveToStream(file);
    // The target file is replaced only on commit; a failed commit raises with the device's reason.
    if (!file.commit())
        throw std::runtime_error("保存文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
}

QByteArray TKxDesignDoc::ReadFile(const QString& fileName) {
    QFile file(fileName);
    // errno is cleared so that the reason reported reflects this open or read only.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("打开文件失败：" + FileText(fileName) + "\r\n" +
                                 kx::FileErrorReason(file, errno).toStdString());
    const QByteArray data = file.readAll();
    // readAll has no error return, so the device error is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("读取文件失败：" + FileText(fileName) + "\r\n" +
                                 kx::FileErrorReason(file, errno).toStdString());
    return data;
}
