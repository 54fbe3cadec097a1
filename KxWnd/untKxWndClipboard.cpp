// The design canvas's clipboard (the private format "KXCERTIFICATEDATA") and its template
// stream and files.
#include "untKxWnd.h"

#include "untMessage.h"

#include "kx/AtomicSave.h"
#include "kx/ByteStream.h"
#include "kx/FormatError.h"
#include "kx/QtBytes.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

#include <stdexcept>

namespace {

// The smallest record: a kind byte and the 17-byte head every item starts with.
constexpr qsizetype kMinRecord = 1 + 17;

[[noreturn]] void RefuseBlock() {
    throw std::runtime_error("剪贴板中的数据格式不正确!");
}

std::string FileText(const QString& fileName) {
    return QDir::toNativeSeparators(fileName).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The clipboard block

QByteArray MakeClipboardBlock(const std::vector<TKxItem*>& items) {
    kx::ByteWriter out;
    out.i32(static_cast<std::int32_t>(items.size()));
    std::int64_t expected = 4;
    for (const TKxItem* item : items) {
        out.u8(item->Kind());
        item->SaveToBuffer(out);
        expected += 1 + std::int64_t(item->BufferSize());
    }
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
    if (count > 0 && count > (block.size() - 4) / kMinRecord)
        RefuseBlock();
    std::vector<std::unique_ptr<TKxItem>> items;
    if (count <= 0)
        return items;
    items.reserve(static_cast<std::size_t>(count));
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t kind = in.u8();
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
// Copy and paste

bool TKxWnd::ClipboardHasItems() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime && mime->hasFormat(QString::fromLatin1(kKxClipboardFormat));
}

void TKxWnd::CopySelection() {
    if (selection_.empty())
        throw std::runtime_error("请选择欲复制的条目");
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(kKxClipboardFormat), MakeClipboardBlock(selection_));
    // The clipboard takes the data over.
    QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
}

void TKxWnd::CutSelection() {
    EndDrag();
    CopySelection();
    DeleteSelection();
}

bool TKxWnd::PasteItems() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QString format = QString::fromLatin1(kKxClipboardFormat);
    if (!mime || !mime->hasFormat(format))
        return false;
    PasteBlock(mime->data(format));
    return true;
}

void TKxWnd::PasteBlock(QByteArrayView block) {
    // Every record is read before anything is added: a bad block adds nothing.
    std::vector<std::unique_ptr<TKxItem>> items = ReadClipboardBlock(block);
    NameAllocator names(tpl_.ItemList);
    for (std::unique_ptr<TKxItem>& read : items) {
        Adopt(*read, &names);
        TKxItem& item = AddItem(std::move(read));
        item.Selected = 1;
        selection_.push_back(&item);
        FireSelectedChanged();
    }
    viewport()->update();
    FireModified();
}

// ---------------------------------------------------------------------------------------------
// Template stream and files

void TKxWnd::SaveToStream(QIODevice& device) const {
    const QByteArray data = WriteTemplateStream(tpl_);
    if (device.write(data) != data.size())
        throw std::runtime_error("写入模板失败：" + device.errorString().toStdString());
}

bool TKxWnd::LoadData(const QByteArray& data) {
    // No item may be freed in the middle of a drag or stay selected after it is freed.
    EndDrag();
    selection_.clear();
    drag_ = {};
    const TKxReadResult result = ReadTemplateStream(data, tpl_);
    if (result.ok) {
        for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
            item->Owner = this;
            item->Selected = 0;
        }
        scrollX_ = 0;
        scrollY_ = 0;
        Layout();
    }
    viewport()->update();
    // The host drops what it showed of the old items before anything else can run.
    FireSelectedChanged();
    if (!result.ok)
        ShowPlainMessage(this, result.message);
    return result.ok;
}

bool TKxWnd::LoadFromStream(QIODevice& device) {
    return LoadData(device.readAll());
}

void TKxWnd::SaveToFile(const QString& fileName) const {
    kx::AtomicSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("保存文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
    SaveToStream(file);
    if (!file.commit())
        throw std::runtime_error("保存文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
}

bool TKxWnd::LoadFromFile(const QString& fileName) {
    EndDrag();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("打开文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("读取文件失败：" + FileText(fileName) + "\r\n" +
                                 file.errorString().toStdString());
    return LoadData(data);
}
