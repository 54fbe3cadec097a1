// The design document without a canvas, and the field groups each item kind answers with.
#include "untKxDesignDoc.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Reads a file from KX_FIXTURE_DIR. A file that cannot be opened is reported as a test failure
// naming it, and the function goes on to return whatever readAll gives.
QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Counts repaints; the document never needs a window.
class Owner : public IKxItemOwner {
public:
    // Every logical rect maps to an empty device rect, so the document can lay out and invalidate
    // with no window behind it.
    QRect LogicalToDevice(const kx::LRect&) const override { return {}; }
    void InvalidateDevice(const QRect&, bool) override { ++invalidated; }
    void UpdateNow() override {}
    void Repaint() override {}
    // Counts InvalidateDevice calls. The layout check only asks that the count grew.
    int invalidated = 0;
};

TEST(DesignDoc, LoadsPastesLaysOutAndStreamsWithoutACanvas) {
    const QByteArray stream = Fixture("all-kinds.tpl");
    Owner owner;
    TKxDesignDoc doc;
    doc.SetItemOwner(&owner);
    ASSERT_TRUE(doc.Load(stream).ok);
    EXPECT_EQ(doc.Stream(), stream);
    const int loaded = doc.ItemCount();
    for (const auto& item : doc.ItemList())
        EXPECT_EQ(item->Owner, &owner);

    // A paste of every item: each named one gets a name no other item has.
    std::vector<TKxItem*> all;
    for (const auto& item : doc.ItemList())
        all.push_back(item.get());
    // One allocator serves the whole paste. NameInUse is asked only after every copy has been
    // added, so the check covers clashes among the pasted items as well as with the loaded ones.
    TKxDesignDoc::NameAllocator names = doc.NewNames();
    std::vector<TKxItem*> pasted;
    for (auto& read : ReadClipboardBlock(MakeClipboardBlock(all)))
        pasted.push_back(&doc.AddNew(std::move(read), names));
    // The paste doubles the count, so every item came back from the clipboard block.
    ASSERT_EQ(doc.ItemCount(), 2 * loaded);
    for (const TKxItem* item : pasted) {
        EXPECT_EQ(item->Owner, &owner);
        if (const QByteArray* name = ItemName(*item)) {
            EXPECT_FALSE(doc.NameInUse(*name, item)) << name->constData();
        }
    }

    // Layout of given items repaints through the owner; one item is no pair.
    EXPECT_FALSE(doc.SameWidth({pasted[0]}));
    ASSERT_TRUE(doc.SameWidth({all[2], pasted[2]}));
    EXPECT_EQ(pasted[2]->Width, all[2]->Width);
    EXPECT_GT(owner.invalidated, 0);

    // What it streams reads back as the same bytes.
    TKxDesignDoc again;
    ASSERT_TRUE(again.Load(doc.Stream()).ok);
    EXPECT_EQ(again.Stream(), doc.Stream());

    // A bad stream leaves an empty page of the same size and says why.
    const TKxReadResult bad = doc.Load("no template");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, QStringLiteral("文件格式不正确!"));
    EXPECT_EQ(doc.ItemCount(), 0);
    EXPECT_EQ(doc.PageWidth(), again.PageWidth());
}

// Each row's bits name the groups a kind must expose, and a set bit means the accessor returns
// non-null. read is a const reference to the same item, so each const accessor must return the
// very pointer its non-const twin does. IsInputItem follows the Record bit and TakesText the Input
// bit. For example, ikPicture is an input item that takes no text, and ikLabel is neither.
TEST(ItemGroups, EachKindAnswersWithTheGroupsItsRecordHolds) {
    enum : unsigned { Font = 1, Record = 2, Order = 4, Input = 8, Text = 16, Places = 32, Choice = 64 };
    const std::pair<TKxItemKind, unsigned> kinds[] = {
        {ikLine, 0},
        {ikRect, 0},
        {ikLabel, Font},
        {ikEdit, Font | Record | Order | Input | Text},
        {ikComboBox, Font | Record | Order | Input | Text | Choice},
        {ikDate, Font | Record | Order | Input},
        {ikCurrency, Font | Record | Order | Input | Text | Places},
        {ikBarcode, Record | Order | Input},
        {ikPicture, Record},
        {ikPassword, Font | Record | Order | Input | Text},
        {ikUpperCurrency, Font | Record | Order | Input | Text | Places},
        {ikCheck, Record | Order},
        {ikPostalCode, Font | Record | Order | Input | Text},
    };
    for (const auto& [kind, groups] : kinds) {
        SCOPED_TRACE(int(kind));
        std::unique_ptr<TKxItem> item = CreateItem(kind);
        const TKxItem& read = *item;
        const auto has = [&](unsigned group, const void* mine, const void* asRead) {
            EXPECT_EQ(mine != nullptr, (groups & group) != 0) << group;
            EXPECT_EQ(mine, asRead) << group;
        };
        has(Font, item->FontFields(), read.FontFields());
        has(Record, item->RecordFields(), read.RecordFields());
        has(Order, item->OrderField(), read.OrderField());
        has(Input, item->InputFields(), read.InputFields());
        has(Text, item->TextValue(), read.TextValue());
        has(Places, item->PlaceFields(), read.PlaceFields());
        has(Choice, item->ChoiceFields(), read.ChoiceFields());
        EXPECT_EQ(IsInputItem(*item), (groups & Record) != 0);
        EXPECT_EQ(item->TakesText(), (groups & Input) != 0);
    }
}

} // namespace
