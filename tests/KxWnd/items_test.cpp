/*
 * Tests the template items. It checks each kind's defaults from the factory and which fields
 * survive the stream and buffer records. It also checks the geometry the design canvas relies on:
 * bounds, resize handles, hit tests with cursor codes, line bands and angles, date parts, and
 * repaint areas. A small owner records invalidations as device rectangles, and bounds at the i32
 * limits check that the sums stay defined.
 */
#include "untKXItem.h"
#include "untKxWndHelper.h"

#include "kx/Clock.h"

#include <gtest/gtest.h>

#include <QRect>

#include <cmath>
#include <vector>

namespace {

const QByteArray kSongTi("\xCB\xCE\xCC\xE5"); // 宋体

// Makes the item through the factory and checks its kind and concrete class. It then hands the
// same object on as T; release() comes before the new unique_ptr takes it, so the object is owned
// once.
template <class T> std::unique_ptr<T> New(TKxItemKind kind) {
    std::unique_ptr<TKxItem> item = CreateItem(kind);
    EXPECT_EQ(item->Kind(), kind);
    auto* typed = dynamic_cast<T*>(item.get());
    EXPECT_NE(typed, nullptr);
    item.release();
    return std::unique_ptr<T>(typed);
}

// These defaults are shared by every kind: no geometry, not selected, printed, and no owner.
void ExpectCommon(const TKxItem& item) {
    EXPECT_EQ(item.Left, 0);
    EXPECT_EQ(item.Top, 0);
    EXPECT_EQ(item.Width, 0);
    EXPECT_EQ(item.Height, 0);
    EXPECT_EQ(item.Selected, 0);
    EXPECT_EQ(item.PrintSelf, 1);
    EXPECT_EQ(item.Owner, nullptr);
}

// In the defaults checked here, the four border widths share one value and the background starts
// at 0xFFFFFF.
void ExpectBox(const TKXRect& box, std::uint8_t transparent, std::int32_t border) {
    ExpectCommon(box);
    EXPECT_EQ(box.BGColor, 0xFFFFFFu);
    EXPECT_EQ(box.Transparent, transparent);
    EXPECT_EQ(box.LeftBorderWidth, border);
    EXPECT_EQ(box.TopBorderWidth, border);
    EXPECT_EQ(box.RightBorderWidth, border);
    EXPECT_EQ(box.BottomBorderWidth, border);
}

template <class T> void ExpectFont(const T& item) {
    EXPECT_EQ(item.FontName, kSongTi);
    EXPECT_EQ(item.Bold, 0);
    EXPECT_EQ(item.Italic, 0);
    EXPECT_EQ(item.FontSize.toDouble(), -10.0);
    EXPECT_EQ(item.TextColor, 0u);
}

template <class T> void ExpectInput(const T& item) {
    EXPECT_EQ(item.Name, QByteArray());
    EXPECT_EQ(item.Value, QByteArray());
    EXPECT_EQ(item.SaveToPrtRec, 1);
    EXPECT_EQ(item.ReadOnly, 0);
    EXPECT_EQ(item.InputOrder, -1);
}

} // namespace

TEST(ItemDefaults, LineRectLabel) {
    auto line = New<TKxLine>(ikLine);
    ExpectCommon(*line);
    EXPECT_EQ(line->LineWidth, 1);

    auto rect = New<TKXRect>(ikRect);
    ExpectBox(*rect, 1, 1);

    auto label = New<TKxLabel>(ikLabel);
    ExpectBox(*label, 0, 1);
    ExpectFont(*label);
    EXPECT_EQ(label->HorzAlign, 2);
    EXPECT_EQ(label->VertAlign, 1);
    EXPECT_EQ(label->LineSpace, 0);
    EXPECT_EQ(label->TextSpace, 0);
    EXPECT_EQ(label->TextOrie, 0);
    EXPECT_EQ(label->Caption, QByteArray("\xB1\xEA\xC7\xA9")); // 标签
    EXPECT_EQ(label->GetText(), label->Caption);
}

TEST(ItemDefaults, EditComboDate) {
    auto edit = New<TKxEdit>(ikEdit);
    ExpectBox(*edit, 0, 1);
    ExpectFont(*edit);
    ExpectInput(*edit);
    EXPECT_EQ(edit->HorzAlign, 0);
    EXPECT_EQ(edit->VertAlign, 1);
    EXPECT_EQ(edit->OnlyDigit, 1);
    EXPECT_EQ(edit->Decimal, 2);
    EXPECT_EQ(edit->Reserved, 1);
    EXPECT_EQ(edit->AutoUpper, 1);
    EXPECT_EQ(edit->ThousandSplit, 1);
    EXPECT_EQ(edit->CurrencySymbol, QByteArray());
    EXPECT_EQ(edit->Prefix, QByteArray());
    EXPECT_EQ(edit->Suffix, QByteArray());
    EXPECT_EQ(edit->AutoFit, 1);
    EXPECT_EQ(edit->TextOrie, 0);

    auto combo = New<TKxComboBox>(ikComboBox);
    ExpectBox(*combo, 0, 1);
    ExpectFont(*combo);
    ExpectInput(*combo);
    EXPECT_TRUE(combo->Items.isEmpty());
    EXPECT_EQ(combo->DataSourceTable, QByteArray());
    EXPECT_EQ(combo->DataSourceColumn, QByteArray());
    EXPECT_EQ(combo->HorzAlign, 0);
    EXPECT_EQ(combo->VertAlign, 1);
    EXPECT_EQ(combo->AutoFit, 1);
    EXPECT_EQ(combo->Group, QByteArray());

    // The date's default Value comes from the clock, so a fixed time makes it exact: 8:30 adds 8.5
    // / 24 = 0.354166 of a day to the day count 38027.
    const kx::FixedClock clock(kx::EncodeDateTime(2004, 2, 10, 8, 30));
    auto date = New<TKxDate>(ikDate);
    ExpectBox(*date, 0, 1);
    ExpectFont(*date);
    EXPECT_EQ(date->Name, QByteArray());
    EXPECT_NEAR(date->Value, 38027.354166, 1e-6);
    EXPECT_EQ(date->SaveToPrtRec, 1);
    EXPECT_EQ(date->Type, 0);
    EXPECT_EQ(date->Format, 0);
    EXPECT_EQ(date->PartWidth1, 68);
    EXPECT_EQ(date->PartWidth2, 68);
    EXPECT_EQ(date->PartWidth3, 68);
    EXPECT_EQ(date->UnitWidth, 0);
    EXPECT_EQ(date->ReadOnly, 0);
    EXPECT_EQ(date->InputOrder, -1);
    EXPECT_EQ(date->ValueEmpty, 0);
}

TEST(ItemDefaults, AmountsBarcodePicture) {
    auto amount = New<TKxCurrency>(ikCurrency);
    ExpectBox(*amount, 0, 1);
    ExpectFont(*amount);
    ExpectInput(*amount);
    EXPECT_EQ(amount->High, 10);
    EXPECT_EQ(amount->Low, 0);
    EXPECT_EQ(amount->Reserved, 0);
    EXPECT_EQ(amount->CurrencySign, QByteArray("\xA3\xA4")); // ￥
    EXPECT_EQ(amount->ShowCurrencySign, 1);
    EXPECT_EQ(amount->ShowCurrencyColumn, 1);
    EXPECT_EQ(amount->ShowLimitation, 1);
    EXPECT_EQ(amount->LimitColumnWidth, 0);
    EXPECT_EQ(amount->Limitation, QByteArray());

    auto barcode = New<TKxBarcode>(ikBarcode);
    ExpectBox(*barcode, 0, 0);
    EXPECT_EQ(barcode->Typ, 14);
    EXPECT_EQ(barcode->Checksum, 0);
    EXPECT_EQ(barcode->Reserved1, 2);
    EXPECT_EQ(barcode->Angle, 0);
    EXPECT_EQ(barcode->Reserved2, 1);
    EXPECT_EQ(barcode->ModuleWidth.toDouble(), 1.0);
    EXPECT_EQ(barcode->Name, QByteArray());
    EXPECT_EQ(barcode->Data, QByteArray("9787302101994"));
    EXPECT_EQ(barcode->SaveToPrtRec, 1);
    EXPECT_EQ(barcode->ReadOnly, 0);
    EXPECT_EQ(barcode->InputOrder, -1);

    auto picture = New<TKxPicture>(ikPicture);
    ExpectBox(*picture, 0, 0);
    EXPECT_EQ(picture->Name, QByteArray());
    EXPECT_EQ(picture->Data, QByteArray());
    EXPECT_TRUE(picture->Image.isNull());
    EXPECT_EQ(picture->Stretch, 1);
    EXPECT_EQ(picture->SaveToPrtRec, 0);

    auto upper = New<TKxUpperCurrency>(ikUpperCurrency);
    ExpectBox(*upper, 0, 0);
    ExpectFont(*upper);
    ExpectInput(*upper);
    EXPECT_EQ(upper->High, 8);
    EXPECT_EQ(upper->Low, 0);
}

TEST(ItemDefaults, PasswordCheckPostal) {
    auto password = New<TKxPassword>(ikPassword);
    ExpectBox(*password, 0, 1);
    ExpectFont(*password);
    ExpectInput(*password);
    EXPECT_EQ(password->Type, 0);

    auto check = New<TKxCheck>(ikCheck);
    ExpectBox(*check, 1, 1);
    EXPECT_EQ(check->Name, QByteArray());
    EXPECT_EQ(check->SignStyle, 0);
    EXPECT_EQ(check->Checked, 1);
    EXPECT_EQ(check->Group, QByteArray());
    EXPECT_EQ(check->SaveToPrtRec, 0);
    EXPECT_EQ(check->InputOrder, -1);

    auto postal = New<TKxPostalCode>(ikPostalCode);
    ExpectBox(*postal, 0, 1);
    ExpectFont(*postal);
    ExpectInput(*postal);
    EXPECT_EQ(postal->CellCount, 6);
    EXPECT_EQ(postal->SpaceWidth, 0);
}

// Each kind is saved with Selected set and read back. Reading must consume exactly the saved
// record, and Selected, Owner and PrintSelf come from the reader's start values, not from the
// record.
TEST(ItemDefaults, ReadItemsStartFromZero) {
    // Unstored fields read as zero; stored ones as the record says.
    for (std::uint8_t kind = 0; kind < kKxItemKindCount; ++kind) {
        std::unique_ptr<TKxItem> fresh = CreateItem(TKxItemKind(kind));
        fresh->Selected = 1;
        kx::ByteWriter out;
        fresh->SaveToStream(out);
        kx::ByteReader in(out.data());
        std::unique_ptr<TKxItem> read = CreateItemFromStream(kind, in);
        EXPECT_TRUE(in.atEnd()) << int(kind);
        EXPECT_EQ(read->Selected, 0);
        EXPECT_EQ(read->Owner, nullptr);
        EXPECT_EQ(read->PrintSelf, 1);
    }
    // The buffer record leaves some fields out, so they read back as 0 even where the factory
    // default differs; Stretch starts at 1 and reads back as 0.
    auto zeroOf = [](TKxItemKind kind) {
        std::unique_ptr<TKxItem> fresh = CreateItem(kind);
        kx::ByteWriter out;
        fresh->SaveToBuffer(out);
        kx::ByteReader in(out.data());
        return CreateItemFromBuffer(kind, in);
    };
    EXPECT_EQ(dynamic_cast<TKxPicture&>(*zeroOf(ikPicture)).Stretch, 0);
    auto date = zeroOf(ikDate);
    EXPECT_EQ(dynamic_cast<TKxDate&>(*date).ValueEmpty, 0);
    EXPECT_EQ(dynamic_cast<TKxCurrency&>(*zeroOf(ikCurrency)).LimitColumnWidth, 0);
    // The stream record leaves out LineSpace, so a saved 9 reads back as 0.
    TKxLabel label;
    label.LineSpace = 9;
    kx::ByteWriter out;
    label.SaveToStream(out);
    kx::ByteReader in(out.data());
    EXPECT_EQ(dynamic_cast<TKxLabel&>(*CreateItemFromStream(ikLabel, in)).LineSpace, 0);
}

TEST(ItemDefaults, KindAboveTwelveIsAFormatError) {
    // The readers get enough zero bytes, so the throw comes from the kind byte alone.
    const std::string bytes(200, '\0');
    for (int kind : {13, 255}) {
        kx::ByteReader in(bytes);
        EXPECT_THROW(CreateItemFromStream(std::uint8_t(kind), in), kx::FormatError);
        EXPECT_THROW(CreateItemFromBuffer(std::uint8_t(kind), in), kx::FormatError);
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Selected defaults to true because HitTest reports nothing on an unselected item.
std::unique_ptr<TKXRect> Box(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h,
                             bool selected = true) {
    auto r = std::make_unique<TKXRect>();
    r->SetBounds({l, t}, w, h);
    r->Selected = selected;
    return r;
}

// Maps logical coordinates to device coordinates one to one, records each invalidated rectangle
// with its erase flag, and counts UpdateNow calls.
struct Recorder : IKxItemOwner {
    struct Call {
        QRect rect;
        bool erase;
    };
    std::vector<Call> calls;
    int updates = 0;
    QRect LogicalToDevice(const kx::LRect& r) const override {
        return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    }
    void InvalidateDevice(const QRect& r, bool erase) override { calls.push_back({r, erase}); }
    void UpdateNow() override { ++updates; }
    void Repaint() override {}
};

// A QRect built from two corners includes both, so its width is right - left + 1.
QRect Corners(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

TEST(ItemGeometry, BoxHandlesAndHits) {
    // The box is 40 x 20 at (10, 20). Handles 0 to 3 sit at the middles of the left, top, right
    // and bottom sides, and 4 to 7 at the corners. Each handle is 4 units square and lies outside
    // the box. Handle 8 is the box itself, and 9 is empty. A middle handle's x is left + (width -
    // 4) / 2 = 10 + 18 = 28.
    const auto boxPtr = Box(10, 20, 40, 20);
    const TKXRect& box = *boxPtr;
    EXPECT_EQ(box.GetRect(), (kx::LRect{10, 20, 50, 40}));
    const std::vector<QPoint> corners = {{6, 28}, {28, 16}, {50, 28}, {28, 40},
                                         {6, 16}, {6, 40},  {50, 16}, {50, 40}};
    for (std::uint8_t i = 0; i < 8; ++i) {
        const QPoint c = corners[i];
        EXPECT_EQ(box.GetHandleRect(i), (kx::LRect{c.x(), c.y(), c.x() + 4, c.y() + 4})) << int(i);
    }
    EXPECT_EQ(box.GetHandleRect(8), (kx::LRect{10, 20, 50, 40}));
    EXPECT_FALSE(box.GetHandleRect(9));

    struct Hit {
        QPoint p;
        int cursor; // 0: no hit
    };
    // Opposite middle handles share a cursor code, as do opposite corners. A point inside the body
    // gives 1, and a miss returns false.
    const Hit hits[] = {{{7, 29}, 4}, {{29, 17}, 3}, {{51, 29}, 4}, {{29, 41}, 3}, {{7, 17}, 5},
                        {{7, 41}, 6}, {{51, 17}, 6}, {{51, 41}, 5}, {{30, 30}, 1}, {{100, 100}, 0}};
    for (const Hit& h : hits) {
        std::int16_t cursor = -1;
        EXPECT_EQ(box.HitTest(h.p, cursor), h.cursor != 0) << h.p.x() << "," << h.p.y();
        if (h.cursor) {
            EXPECT_EQ(cursor, h.cursor) << h.p.x() << "," << h.p.y();
        }
    }

    // An unselected item is not hit, but ContainsPoint still finds points inside its half-open
    // box.
    std::int16_t cursor = 0;
    const auto idle = Box(10, 20, 40, 20, false);
    EXPECT_FALSE(idle->HitTest({30, 30}, cursor));
    EXPECT_TRUE(idle->ContainsPoint({30, 30}));
    EXPECT_FALSE(idle->ContainsPoint({50, 30})); // right edge excluded

    // Integer division truncates toward zero, so (3 - 4) / 2 is 0 and the top handle of a 3-wide
    // box starts at x 0.
    EXPECT_EQ(Box(0, 0, 3, 3)->GetHandleRect(1), (kx::LRect{0, -4, 4, 0}));

    // A zero-width box widens its body by one unit each side, to 9..11. So x 9 and x 10 hit, and
    // 11, the excluded right edge, does not.
    const auto thin = Box(10, 20, 0, 20);
    EXPECT_EQ(thin->GetHandleRect(8), (kx::LRect{9, 20, 11, 40}));
    EXPECT_TRUE(thin->HitTest({9, 25}, cursor));
    EXPECT_EQ(cursor, 1);
    EXPECT_TRUE(thin->HitTest({10, 25}, cursor));
    EXPECT_EQ(cursor, 1);
    EXPECT_FALSE(thin->HitTest({11, 25}, cursor));
}

TEST(ItemGeometry, Lines) {
    TKxLine forward, backward;
    // Both lines cover the same segment, given from opposite ends, so every check below holds for
    // both. The rect pads the segment by 4. A point by an end gives cursor 7, a point within 3 of
    // the segment gives cursor 1, and a point 5 away misses.
    forward.SetBounds({100, 100}, 50, 0);
    backward.SetBounds({150, 100}, -50, 0);
    for (TKxLine* line : {&forward, &backward}) {
        line->Selected = 1;
        EXPECT_EQ(line->GetRect(), (kx::LRect{96, 96, 154, 104}));
        std::int16_t cursor = 0;
        EXPECT_TRUE(line->HitTest({101, 101}, cursor));
        EXPECT_EQ(cursor, 7);
        EXPECT_TRUE(line->HitTest({149, 99}, cursor));
        EXPECT_EQ(cursor, 7);
        EXPECT_TRUE(line->HitTest({120, 102}, cursor));
        EXPECT_EQ(cursor, 1);
        EXPECT_FALSE(line->HitTest({120, 105}, cursor));
        EXPECT_FALSE(line->GetHandleRect(0));
    }
    // Handle 10 is the start point and 11 the end point. The end at (100, 100) is therefore 10 for
    // the forward line and 11 for the backward one.
    EXPECT_EQ(forward.GetHandleRect(10), (kx::LRect{98, 98, 105, 105}));
    EXPECT_EQ(backward.GetHandleRect(11), (kx::LRect{98, 98, 105, 105}));

    TKxLine diagonal;
    diagonal.SetBounds({0, 0}, 10, 10);
    EXPECT_TRUE(diagonal.ContainsPoint({5, 5}));
    EXPECT_TRUE(diagonal.ContainsPoint({5, 9}));
    EXPECT_FALSE(diagonal.ContainsPoint({0, 5}));
    std::int16_t cursor = 0;
    EXPECT_FALSE(diagonal.HitTest({5, 5}, cursor)); // not selected
}

TEST(ItemGeometry, LineAngleAndBand) {
    struct Case {
        QPoint a, b;
        double angle;
    };
    // The angle is atan(dy / dx) in degrees and is the same whichever end comes first. For
    // example, 10 across and 5 down gives atan(0.5) = 26.565.
    const Case cases[] = {{{0, 0}, {10, 10}, 45}, {{10, 10}, {0, 0}, 45}, {{0, 0}, {10, -10}, -45},
                          {{0, 0}, {0, 10}, 90},  {{0, 0}, {10, 0}, 0},   {{0, 0}, {10, 5}, 26.5650512}};
    for (const Case& c : cases)
        EXPECT_NEAR(LineAngle(c.a, c.b), c.angle, 1e-6);

    // The band reaches 3 units either side of the segment. Its offset is 3 x (dy, -dx) / length
    // rounded to whole units, so (10, 10) gives (2, -2) and (10, 0) gives (0, -3). The corners are
    // start + offset, start - offset, end - offset, end + offset.
    const std::array<QPoint, 4> diag = {QPoint(2, -2), QPoint(-2, 2), QPoint(8, 12), QPoint(12, 8)};
    EXPECT_EQ(LineHitPolygon({0, 0}, {10, 10}), diag);
    const std::array<QPoint, 4> flat = {QPoint(0, -3), QPoint(0, 3), QPoint(10, 3), QPoint(10, -3)};
    EXPECT_EQ(LineHitPolygon({0, 0}, {10, 0}), flat);
}

TEST(ItemGeometry, DateSubFields) {
    TKxDate date;
    date.SetBounds({100, 50}, 204, 30);
    date.UnitWidth = 12;
    date.Selected = 1;
    auto cursorAt = [&](QPoint p) {
        std::int16_t cursor = 0;
        return date.HitTest(p, cursor) ? int(cursor) : 0;
    };
    EXPECT_EQ(cursorAt({160, 60}), 4);
    EXPECT_EQ(cursorAt({150, 60}), 1);
    EXPECT_EQ(cursorAt({230, 60}), 4);
    EXPECT_EQ(cursorAt({7, 60}), 0);
    EXPECT_EQ(date.GetPartRect(2, true, 7, 3), (kx::LRect{171, 57, 239, 87}));
    EXPECT_EQ(date.GetPartRect(1), (kx::LRect{100, 50, 168, 80}));
    EXPECT_FALSE(date.GetPartRect(0));
    EXPECT_TRUE(date.HitPartDivider({235, 79}));

    date.Type = 2;
    EXPECT_EQ(cursorAt({230, 60}), 1);
    date.Type = 1;
    EXPECT_FALSE(date.GetPartRect(3));

    // Types above 3 count three parts, as Type 0 does.
    const int counts[][2] = {{0, 3}, {1, 2}, {2, 1}, {3, 2}, {9, 3}};
    for (const auto& c : counts) {
        date.Type = std::uint8_t(c[0]);
        EXPECT_EQ(date.PartCount(), c[1]) << c[0];
    }
    EXPECT_EQ(cursorAt({230, 60}), 4); // Type 9 lays out as Type 0
    date.Type = 0;

    // With no unit area, the point just left of the divider is body and gives cursor 1. A part
    // narrower than its unit area is unit area from its left edge.
    date.UnitWidth = 0;
    EXPECT_EQ(cursorAt({167, 60}), 1);
    date.UnitWidth = 12;
    date.PartWidth1 = 8;
    EXPECT_EQ(cursorAt({101, 60}), 4);
}

TEST(ItemGeometry, InvalidateAndMoveTo) {
    Recorder owner;
    const auto boxPtr = Box(10, 20, 40, 20);
    TKXRect& box = *boxPtr;
    box.Owner = &owner;
    // Invalidate pads the box by the handle size 4 on each side, turning 10..50 x 20..40 into
    // corners (6, 16)-(54, 44). It asks for an erase and flushes once with UpdateNow.
    box.Invalidate();
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].rect, Corners(6, 16, 54, 44));
    EXPECT_TRUE(owner.calls[0].erase);
    EXPECT_EQ(owner.updates, 1);

    // MoveTo invalidates both the old and the new area, each padded by 4, without erasing, and
    // updates once after both.
    owner = {};
    box.MoveTo({100, 200}, 10, 10);
    EXPECT_EQ(box.GetRect(), (kx::LRect{100, 200, 110, 210}));
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[0].rect, Corners(6, 16, 54, 44));
    EXPECT_EQ(owner.calls[1].rect, Corners(96, 196, 114, 214));
    EXPECT_FALSE(owner.calls[0].erase);
    EXPECT_FALSE(owner.calls[1].erase);
    EXPECT_EQ(owner.updates, 1);

    // A wide pen reaches half its width beyond the geometry.
    owner = {};
    TKxLine line;
    line.SetBounds({100, 100}, 50, 0);
    line.LineWidth = 20;
    line.Owner = &owner;
    line.Invalidate();
    ASSERT_EQ(owner.calls.size(), 1u);
    // The margin is half the pen width rounded up, plus one; 20 gives 11, added beyond the line's
    // 4-unit pad. A border of 9 gives 6, and INT32_MAX gives 1073741825, so the half is taken
    // without i32 overflow.
    EXPECT_EQ(owner.calls[0].rect, Corners(96 - 11, 96 - 11, 154 + 11, 104 + 11));
    box.LeftBorderWidth = 9;
    EXPECT_EQ(box.InvalidateMargin(), 6);
    box.LeftBorderWidth = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(box.InvalidateMargin(), 1073741825);

    // Items without an owner repaint nothing and do not crash.
    const auto lone = Box(1, 2, 3, 4);
    // With no owner, Invalidate and MoveTo repaint nothing, and MoveTo still moves the item.
    lone->Invalidate();
    lone->MoveTo({5, 6}, 7, 8);
    EXPECT_EQ(lone->GetRect(), (kx::LRect{5, 6, 12, 14}));
}

TEST(ItemGeometry, ExtremeFileValuesStayDefined) {
    // Positions and extents are any i32 in a file; sums clamp instead of overflowing.
    const auto boxPtr =
        Box(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max(), -5);
    TKXRect& box = *boxPtr;
    // The right edge INT32_MAX + INT32_MAX clamps to INT32_MAX. The later calls check no results;
    // they only have to run without signed overflow.
    EXPECT_EQ(box.GetRect().right, std::numeric_limits<std::int32_t>::max());
    for (std::uint8_t i = 0; i <= 8; ++i)
        EXPECT_TRUE(box.GetHandleRect(i));
    std::int16_t cursor = 0;
    box.HitTest({0, 0}, cursor);
    TKxLine line;
    line.SetBounds({std::numeric_limits<std::int32_t>::min(), 0}, std::numeric_limits<std::int32_t>::min(),
                   7);
    line.Selected = 1;
    line.HitTest({0, 0}, cursor);
    line.GetRect();
    TKxDate date;
    date.SetBounds({std::numeric_limits<std::int32_t>::max(), 0}, 10, 10);
    date.PartWidth1 = date.PartWidth2 = std::numeric_limits<std::int32_t>::max();
    date.UnitWidth = std::numeric_limits<std::int32_t>::min();
    date.Selected = 1;
    date.HitTest({0, 0}, cursor);
    EXPECT_TRUE(date.GetPartRect(3, true, std::numeric_limits<std::int32_t>::max(), 5));
}

// A barcode gets its Encoder whether it comes from the factory or is read back from a stream.
TEST(ItemDefaults, BarcodeOwnsAnEncoderHoweverMade) {
    const auto made = CreateItem(ikBarcode);
    EXPECT_NE(static_cast<TKxBarcode&>(*made).Encoder, nullptr);
    kx::ByteWriter w;
    made->SaveToStream(w);
    kx::ByteReader r(w.data());
    const auto read = CreateItemFromStream(ikBarcode, r);
    EXPECT_NE(static_cast<TKxBarcode&>(*read).Encoder, nullptr);
}
