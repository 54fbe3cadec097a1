/*
 * Checks one fuzz input against a freshly built canvas, so apart from the shared clipboard nothing
 * carries over between runs. The bytes go on the clipboard under the program's own format and are
 * pasted. A refused paste is checked for its exact message and an unchanged canvas. An accepted
 * paste is checked for owners and names, then saved, loaded into a second canvas, saved again, and
 * both canvases are painted.
 */
#include "fuzz_clipboard.h"

#include "untKxFillInDoc.h"
#include "untKxWnd.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

// The canvas is saved into an in-memory buffer and the bytes are returned, so two saves can be
// compared.
QByteArray SaveOf(const TKxWnd& canvas) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    canvas.SaveToStream(out);
    return out.data();
}

// Aborting makes a broken rule show up to libFuzzer as a crash.
void Require(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

void fuzzClipboardOne(const std::uint8_t* data, std::size_t size) {
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TKxWnd canvas;
    canvas.resize(260, 180);
    auto& edit = static_cast<TKxEdit&>(canvas.AddItem(CreateItem(ikEdit)));
    edit.Name = "Edit1";
    // The owner is set by hand because every item, this one included, is later required to point
    // at the canvas.
    edit.Owner = &canvas;

    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(kKxClipboardFormat), block);
    QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
    try {
        if (!canvas.PasteItems())
            return;
    } catch (const std::runtime_error& e) {
        // Only this exact refusal text is accepted; any other exception leaves the function and is
        // reported as a crash.
        Require(std::string_view(e.what()) == "剪贴板中的数据格式不正确!");
        Require(canvas.ItemCount() == 1 && canvas.Selection().empty());
        return;
    }
    // Every item except the existing edit must be selected after the paste.
    Require(canvas.Selection().size() == static_cast<std::size_t>(canvas.ItemCount() - 1));
    for (const std::unique_ptr<TKxItem>& item : canvas.ItemList()) {
        Require(item->Owner == &canvas);
        // The item itself is excluded, so this holds only if no other item shares its name.
        if (const QByteArray* name = ItemName(*item))
            Require(!canvas.NameInUse(*name, item.get()));
    }

    const QByteArray saved = SaveOf(canvas);
    TKxWnd again;
    again.resize(260, 180);
    QBuffer in;
    in.setData(saved);
    in.open(QIODevice::ReadOnly);
    Require(again.LoadFromStream(in));
    Require(again.ItemCount() == canvas.ItemCount());
    // Saving the reloaded canvas must give back the very same bytes.
    Require(SaveOf(again) == saved);

    canvas.viewport()->grab();
    Require(again.SetZoom(2));
    // The last item is selected so that the paint at zoom 2 includes a selection.
    again.SelectItems({again.Items(again.ItemCount() - 1)});
    again.viewport()->grab();
}
