// The design canvas's clipboard (the private format "KXCERTIFICATEDATA") and the loads of its
// template stream and files. The block and the stream themselves are the design document's.
#include "untKxWnd.h"

#include "untMessage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

#include <stdexcept>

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
    TKxDesignDoc::NameAllocator names = doc_.NewNames();
    for (std::unique_ptr<TKxItem>& read : items) {
        TKxItem& item = doc_.AddNew(std::move(read), names);
        item.Selected = 1;
        selection_.push_back(&item);
        FireSelectedChanged();
    }
    viewport()->update();
    FireModified();
}

// ---------------------------------------------------------------------------------------------
// Template stream and files

bool TKxWnd::LoadData(const QByteArray& data) {
    // No item may be freed in the middle of a drag or stay selected after it is freed.
    EndDrag();
    selection_.clear();
    drag_ = {};
    const TKxReadResult result = doc_.Load(data);
    if (result.ok) {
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

bool TKxWnd::LoadFromFile(const QString& fileName) {
    EndDrag();
    return LoadData(TKxDesignDoc::ReadFile(fileName));
}
