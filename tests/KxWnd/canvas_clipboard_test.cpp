// Copy, cut and paste through the clipboard: the block's bytes, names of pasted items, the
// paste notice, and blocks that are refused whole. The fuzz target's seeds and findings replay here.
#include "canvas_rig.h"

#include "fuzz_clipboard.h"
#include "untKxFillInDoc.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>

using namespace canvastest;

namespace {

using CanvasClipboard = CanvasRig;
using Log = std::vector<std::string>;

// Reads only the canvas's own format. With no mime data, or without that format, the result is
// empty.
QByteArray OnClipboard() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(QString::fromLatin1(kKxClipboardFormat)) : QByteArray();
}

// setMimeData takes ownership, hence release(). Setting it also fires the canvas's can-paste
// notice, seen as "canpaste 1" in the logs below.
void PutOnClipboard(const QByteArray& block) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(kKxClipboardFormat), block);
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

QRect Bounds(const TKxItem& item) {
    return QRect(item.Left, item.Top, item.Width, item.Height);
}

} // namespace

TEST_F(CanvasClipboard, CopiesTheSelectionAsOneBlock) {
    TKxItem& box = Add(10, 20, 30, 40);
    canvas.SelectOnly(&box);
    canvas.CopySelection();
    // The block is checked both as hex and against the stored fixture.
    EXPECT_EQ(OnClipboard().toHex(),
              "01000000010a000000140000001e0000002800000001ffffff000101000000010000000100000001000000");
    // Only the canvas format is offered; no text format is put beside it.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              QStringList{QString::fromLatin1(kKxClipboardFormat)});
    EXPECT_EQ(OnClipboard(), Fixture("clip-rect.bin"));

    // Selection order, not paint order.
    auto& edit = Add<TKxEdit>(100, 200, 120, 30);
    edit.Name = "Edit1";
    // The edit's record size is pinned because the two-item block below is built from the
    // fixtures' bytes.
    EXPECT_EQ(edit.BufferSize(), 105);
    canvas.SelectItems({&edit, &box});
    canvas.CopySelection();
    // The two-item block is the single-item fixtures without their first four bytes, behind one
    // new four-byte head. They come in selection order, so the edit is first though it was added
    // last.
    EXPECT_EQ(OnClipboard(), QByteArray::fromHex("02000000") + Fixture("clip-edit.bin").mid(4) +
                                 Fixture("clip-rect.bin").mid(4));
}

TEST_F(CanvasClipboard, PastedItemsGetFreshNamesOverTheOriginals) {
    auto& edit = Add<TKxEdit>(100, 200, 120, 30);
    edit.Name = "Edit1";
    TKxItem& box = Add(10, 20, 30, 40);
    canvas.SelectOnly(&edit);
    canvas.CopySelection();
    canvas.SelectOnly(&box);
    Events();
    ASSERT_TRUE(canvas.PasteItems());
    EXPECT_EQ(Events(), (Log{"selected", "modified"}));
    ASSERT_EQ(canvas.ItemCount(), 3);
    auto& pasted = static_cast<TKxEdit&>(*canvas.Items(2));
    // Edit1 is taken by the original, so the copy gets the next free number and keeps its bounds.
    EXPECT_EQ(pasted.Name, "Edit2");
    EXPECT_EQ(Bounds(pasted), Bounds(edit));
    EXPECT_EQ(pasted.Owner, &canvas);
    // Pasted items join the existing selection instead of replacing it.
    EXPECT_EQ(canvas.Selection(), (std::vector<TKxItem*>{&box, &pasted}));

    // Names given within one block see each other.
    const QByteArray two = Block({&edit, &edit});
    PutOnClipboard(two);
    ASSERT_TRUE(canvas.PasteItems());
    // Edit2 is in use, and the block's first item counts as taken for the second, giving Edit3
    // then Edit4.
    EXPECT_EQ(static_cast<TKxEdit&>(*canvas.Items(3)).Name, "Edit3");
    EXPECT_EQ(static_cast<TKxEdit&>(*canvas.Items(4)).Name, "Edit4");
    // canpaste comes from putting the block on the clipboard. Then there is one selected per item
    // and a single modified for the whole paste.
    EXPECT_EQ(Events(), (Log{"canpaste 1", "selected", "selected", "modified"}));
}

TEST_F(CanvasClipboard, EveryKindPastesWithItsRecord) {
    ASSERT_TRUE(Load(Fixture("all-kinds.tpl")));
    PutOnClipboard(Fixture("all-kinds.clip"));
    Events();
    ASSERT_TRUE(canvas.PasteItems());
    // 13 originals and 13 copies, with only the copies selected. Each copy matches its original's
    // kind and bounds and gets a name no other item uses.
    ASSERT_EQ(canvas.ItemCount(), 26);
    EXPECT_EQ(canvas.Selection().size(), 13u);
    for (int i = 0; i < 13; ++i) {
        const TKxItem& original = *canvas.Items(i);
        const TKxItem& pasted = *canvas.Items(13 + i);
        EXPECT_EQ(pasted.Kind(), original.Kind());
        EXPECT_EQ(Bounds(pasted), Bounds(original));
        if (const QByteArray* name = ItemName(pasted)) {
            EXPECT_FALSE(canvas.NameInUse(*name, &pasted)) << name->constData();
        }
    }
    EXPECT_EQ(static_cast<TKxEdit&>(*canvas.Items(13 + 4)).Name, "Edit1");
    // The 14 events are one selected per pasted item plus one modified.
    EXPECT_EQ(Events().size(), 14u);
}

TEST_F(CanvasClipboard, ASecondCanvasHearsOfTheCopy) {
    TKxWnd second(&window);
    std::vector<bool> heard;
    second.OnCanPaste = [&](TKxWnd&, bool can) { heard.push_back(can); };
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    second.show(); // the first show tells too
    TKxItem& box = Add(10, 20, 30, 40);
    canvas.SelectOnly(&box);
    canvas.CopySelection();
    // false from the text put on the clipboard, false again at the first show, then true after the
    // copy.
    EXPECT_EQ(heard, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(TKxWnd::ClipboardHasItems());
    ASSERT_TRUE(second.PasteItems());
    EXPECT_EQ(second.ItemCount(), 1);
}

TEST_F(CanvasClipboard, CopyAndCutNeedASelection) {
    TKxItem& box = Add(10, 20, 30, 40);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Events();
    // Both operations run through a pointer to member. Each must throw before touching the items
    // or the clipboard.
    for (void (TKxWnd::*op)() : {&TKxWnd::CopySelection, &TKxWnd::CutSelection}) {
        try {
            (canvas.*op)();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "请选择欲复制的条目");
        }
    }
    EXPECT_EQ(canvas.ItemCount(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(canvas.PasteItems()); // nothing in the format: no change, no event
    EXPECT_TRUE(Events().empty());

    canvas.SelectOnly(&box);
    Events();
    canvas.CutSelection();
    EXPECT_EQ(canvas.ItemCount(), 0);
    // Cut fires canpaste for the copy, then removes the selection (selected) and reports modified.
    EXPECT_EQ(Events(), (Log{"canpaste 1", "selected", "modified"}));
    ASSERT_TRUE(canvas.PasteItems());
    EXPECT_EQ(Bounds(*canvas.Items(0)), QRect(10, 20, 30, 40));
}

TEST_F(CanvasClipboard, BadBlocksAreRefusedWhole) {
    TKxItem& box = Add(10, 20, 30, 40);
    canvas.SelectOnly(&box);
    for (const char* name : {"clip-refused-1.bin", "clip-refused-2.bin", "clip-refused-3.bin",
                             "clip-refused-4.bin", "clip-refused-5.bin"}) {
        SCOPED_TRACE(name);
        PutOnClipboard(Fixture(name));
        Events();
        try {
            // Each refused block throws and leaves the items, the selection and the event log
            // untouched.
            canvas.PasteItems();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "剪贴板中的数据格式不正确!");
        }
        EXPECT_EQ(canvas.ItemCount(), 1);
        EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&box});
        EXPECT_TRUE(Events().empty());
    }
    for (const char* name : {"clip-count0.bin", "clip-count-5.bin"}) {
        PutOnClipboard(Fixture(name));
        Events();
        // These blocks are accepted but add no item. The paste still reports modified, without a
        // selected event.
        ASSERT_TRUE(canvas.PasteItems());
        EXPECT_EQ(canvas.ItemCount(), 1);
        EXPECT_EQ(Events(), Log{"modified"}) << name;
    }
    PutOnClipboard(Fixture("clip-trailing.bin"));
    Events();
    // Extra bytes after the records do not stop the paste; one item is added.
    ASSERT_TRUE(canvas.PasteItems());
    EXPECT_EQ(canvas.ItemCount(), 2);
    EXPECT_EQ(Events(), (Log{"selected", "modified"}));
}

// The fuzz target's seeds and its findings, replayed in the test build.
TEST(CanvasClipboardFuzz, SeedsAndFindingsReplay) {
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    const QDir dir(QStringLiteral(CLIPBOARD_SEEDS));
    const QStringList files = dir.entryList(QDir::Files);
    // At least ten files are required, so an empty or wrong seed directory fails instead of
    // passing with nothing replayed.
    ASSERT_GE(files.size(), 10);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // Each file goes through the fuzz target's entry point; the test passes as long as no file
        // makes it fail.
        fuzzClipboardOne(reinterpret_cast<const std::uint8_t*>(data.constData()),
                         static_cast<std::size_t>(data.size()));
    }
}
