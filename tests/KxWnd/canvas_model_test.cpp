// The design canvas as a model: page and zoom limits, selection events, layout operations,
// names, fonts, the cheque check, painting and items at the ends of the 32-bit range.
#include "canvas_rig.h"

#include "untKxWnd_RT.h"

#include <QScrollBar>

#include <cmath>
#include <limits>
#include <set>

using namespace canvastest;

namespace {

using CanvasModel = CanvasRig;

// Item bounds as four plain ints, so whole geometries compare with EXPECT_EQ and print as
// (left,top,width,height) when a check fails.
struct Geometry {
    int left, top, width, height;
    friend bool operator==(const Geometry&, const Geometry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Geometry& g) {
        return os << "(" << g.left << "," << g.top << "," << g.width << "," << g.height << ")";
    }
};

// Copies the four public bounds fields of an item; width and height keep their sign, which for a
// line gives the direction it was drawn in.
Geometry Of(const TKxItem& item) {
    return {item.Left, item.Top, item.Width, item.Height};
}

} // namespace

// Each case: items (a line or a box) selected in order, one operation, what they become.
TEST_F(CanvasModel, LayoutOperationsFollowTheReference) {
    // One table row: the operation as a pointer to a TKxWnd member taking no arguments, the items
    // to add in selection order with the first as reference, and the geometry each must have
    // afterwards, index for index.
    struct Case {
        const char* name;
        void (TKxWnd::*op)();
        std::vector<std::pair<bool, Geometry>> items; // line?, geometry
        std::vector<Geometry> expect;
    };
    // In AlignLefts the reference line {100,0,-40,0} spans x 60..100, so lefts move to 60, and the
    // line {200,10,-30,20} comes back as {60,30,30,-20}: its ends are swapped so the width turns
    // positive while it keeps y 10..30. In AlignRights far the reference right edge max-5+100 is
    // clamped to max, and the box of width -100 gets Left max instead of a wrapped value. In the
    // last row the magnitude of INT_MIN does not fit in an int, so the other line gets max.
    const std::vector<Case> cases = {
        {"AlignLefts",
         &TKxWnd::AlignLefts,
         {{true, {100, 0, -40, 0}}, {true, {200, 10, -30, 20}}, {false, {5, 0, 10, 10}}},
         {{100, 0, -40, 0}, {60, 30, 30, -20}, {60, 0, 10, 10}}},
        {"AlignTops",
         &TKxWnd::AlignTops,
         {{false, {0, 50, 10, 10}}, {true, {20, 10, 10, -20}}},
         {{0, 50, 10, 10}, {30, 50, -10, 20}}},
        // A reference line drawn to the left ends at its Left.
        {"AlignRights",
         &TKxWnd::AlignRights,
         {{true, {100, 0, -40, 0}}, {false, {0, 0, 30, 10}}, {true, {0, 5, -20, 0}}, {true, {0, 6, 20, 0}}},
         {{100, 0, -40, 0}, {70, 0, 30, 10}, {100, 5, -20, 0}, {80, 6, 20, 0}}},
        // A reference line drawn upwards has its bottom at Top.
        {"AlignBottoms",
         &TKxWnd::AlignBottoms,
         {{true, {0, 100, 0, -40}}, {false, {0, 0, 10, 30}}, {true, {5, 0, 0, -20}}},
         {{0, 100, 0, -40}, {0, 70, 10, 30}, {5, 100, 0, -20}}},
        {"SameWidth",
         &TKxWnd::SameWidth,
         {{true, {0, 0, -40, 0}}, {false, {0, 0, 10, 10}}, {true, {0, 0, -5, 0}}, {true, {0, 0, 0, 0}}},
         {{0, 0, -40, 0}, {0, 0, 40, 10}, {0, 0, -40, 0}, {0, 0, 40, 0}}},
        // Zero counts as negative for lines only: a box of height 0 grows downwards.
        {"SameHeight",
         &TKxWnd::SameHeight,
         {{false, {0, 0, 10, 30}}, {true, {0, 0, 10, 0}}, {true, {0, 0, 10, -5}}, {false, {0, 0, 10, 0}}},
         {{0, 0, 10, 30}, {0, 0, 10, -30}, {0, 0, 10, -30}, {0, 0, 10, 30}}},
        {"SameSize",
         &TKxWnd::SameSize,
         {{false, {0, 0, 40, 30}}, {true, {0, 0, 0, 0}}},
         {{0, 0, 40, 30}, {0, 0, 40, 30}}},
        // Sums are clamped to the 32-bit range.
        {"AlignRights far",
         &TKxWnd::AlignRights,
         {{false, {std::numeric_limits<int>::max() - 5, 0, 100, 10}}, {false, {0, 0, -100, 10}}},
         {{std::numeric_limits<int>::max() - 5, 0, 100, 10}, {std::numeric_limits<int>::max(), 0, -100, 10}}},
        {"SameWidth of the lowest width",
         &TKxWnd::SameWidth,
         {{true, {0, 0, std::numeric_limits<int>::min(), 0}}, {true, {0, 0, 3, 0}}},
         {{0, 0, std::numeric_limits<int>::min(), 0}, {0, 0, std::numeric_limits<int>::max(), 0}}},
    };
    // Each row starts with SelectOnly(nullptr) and DeleteSelection and then adds its own items;
    // only those are kept in items and checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.SelectOnly(nullptr);
        canvas.DeleteSelection();
        std::vector<TKxItem*> items;
        // The cast gives both arms of the conditional the type TKxItem*, since Add and AddLine
        // return references to different item types.
        for (const auto& [line, g] : c.items)
            items.push_back(line ? static_cast<TKxItem*>(&AddLine(g.left, g.top, g.width, g.height))
                                 : &Add(g.left, g.top, g.width, g.height));
        canvas.SelectItems(items);
        // Discards the selection events so that the check after the operation sees only what the
        // operation itself fired.
        Events();
        (canvas.*c.op)();
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(Of(*items[i]), c.expect[i]) << "item " << i;
        // A layout change on several items fires exactly one modified event, however many items
        // move.
        EXPECT_EQ(Events(), std::vector<std::string>{"modified"});

        // With one item selected nothing happens.
        canvas.SelectOnly(items[1]);
        // Every row has at least two items, so items[1] always exists.
        const Geometry before = Of(*items[1]);
        Events();
        for (auto op : {&TKxWnd::AlignLefts, &TKxWnd::AlignTops, &TKxWnd::AlignRights, &TKxWnd::AlignBottoms,
                        &TKxWnd::SameWidth, &TKxWnd::SameHeight, &TKxWnd::SameSize})
            (canvas.*op)();
        EXPECT_EQ(Of(*items[1]), before);
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(CanvasModel, StackingSwapsWithTheNearestTouchingItem) {
    // A shared corner at (10,10) counts as touching; a gap of one unit in x or in y does not.
    EXPECT_TRUE(RectsTouch({0, 0, 10, 10}, {10, 10, 15, 15}));
    EXPECT_FALSE(RectsTouch({0, 0, 10, 10}, {11, 0, 15, 15}));
    EXPECT_FALSE(RectsTouch({0, 0, 10, 10}, {0, 11, 15, 15}));

    // Every pair of these four overlaps; they are added back to front as a, b, c, d.
    TKxItem& a = Add(0, 0, 20, 20);
    TKxItem& b = Add(10, 10, 20, 20);
    TKxItem& c = Add(15, 15, 20, 20);
    TKxItem& d = Add(18, 18, 20, 20);
    const auto order = [&] {
        std::vector<TKxItem*> list;
        for (int i = 0; i < canvas.ItemCount(); ++i)
            list.push_back(canvas.Items(i));
        return list;
    };
    // With the order a,b,c,d, sending d backward swaps it with a and leaves b and c in place;
    // bringing d forward swaps them back.
    canvas.SendBackward(&d);
    EXPECT_EQ(order(), (std::vector<TKxItem*>{&d, &b, &c, &a}));
    EXPECT_EQ(Events(), std::vector<std::string>{"modified"});
    canvas.BringForward(&d);
    EXPECT_EQ(order(), (std::vector<TKxItem*>{&a, &b, &c, &d}));

    // Nothing touching: the order stays, the event still fires.
    TKxItem& far = Add(500, 500, 5, 5);
    canvas.SendBackward(&far);
    canvas.BringForward(&far);
    EXPECT_EQ(order(), (std::vector<TKxItem*>{&a, &b, &c, &d, &far}));
    // The three events are the BringForward of d, not read yet, and the two calls on far; adding
    // far recorded none.
    EXPECT_EQ(Events(), (std::vector<std::string>{"modified", "modified", "modified"}));
    // An index below zero or equal to ItemCount, five here, gives nullptr rather than throwing.
    EXPECT_EQ(canvas.Items(-1), nullptr);
    EXPECT_EQ(canvas.Items(5), nullptr);
}

TEST_F(CanvasModel, NamesIgnoreTheCaseOfAsciiLettersOnly) {
    Add<TKxEdit>(0, 0, 10, 10).Name = "Edit1";
    Add<TKxEdit>(0, 0, 10, 10).Name = "edit2";
    Add<TKxLabel>(0, 0, 10, 10).Caption = "Edit3"; // labels have no name
    // Edit1 and edit2 take the numbers 1 and 2 once case is ignored, and a label's caption is not
    // a name, so Edit3 is the next free one.
    EXPECT_EQ(canvas.UniqueItemName(ikEdit), "Edit3");
    EXPECT_EQ(canvas.UniqueItemName(ikPostalCode), "PostalCode1");
    // Labels carry no Name, so asking for a name of that kind throws.
    EXPECT_THROW(canvas.UniqueItemName(ikLabel), std::invalid_argument);

    TKxEdit& other = Add<TKxEdit>(0, 0, 10, 10);
    other.Name = Gbk("金额");
    // Matches Edit1 with case ignored; nullptr as the second argument excludes no item.
    EXPECT_TRUE(canvas.NameInUse("EDIT1", nullptr));
    EXPECT_FALSE(canvas.NameInUse("Edit3", nullptr));
    // The second argument is the item to skip, so an item does not collide with its own name.
    EXPECT_FALSE(canvas.NameInUse(Gbk("金额"), &other));
    EXPECT_TRUE(canvas.NameInUse(Gbk("金额"), nullptr));
    // A trail byte in a-z is no letter: 0x95 0x78 does not match 0x95 0x58.
    other.Name = "\x95\x78";
    EXPECT_FALSE(canvas.NameInUse("\x95\x58", nullptr));
    // Setting Name directly and the name queries fire no canvas events.
    EXPECT_TRUE(Events().empty());
}

// CheckChequeTemplate writes only the first fault it finds into msg and returns false; on success
// it returns true and leaves msg as it was.
TEST_F(CanvasModel, ChequeCheckNamesTheFirstFault) {
    QString msg = QStringLiteral("unchanged");
    // An empty canvas already fails the first check, so msg is replaced.
    EXPECT_FALSE(canvas.CheckChequeTemplate(msg));
    EXPECT_EQ(msg, QStringLiteral("缺少支票号码部件"));

    Add<TKxEdit>(0, 0, 10, 10).Name = Gbk("收款人");
    EXPECT_FALSE(canvas.CheckChequeTemplate(msg));
    EXPECT_EQ(msg, QStringLiteral("收款人部件必须是组合框"));
    // With the item present the next fault is its kind, an edit where a combo box is required; it
    // is then deleted so the full set below starts from an empty canvas.
    canvas.SelectItems({canvas.Items(0)});
    canvas.DeleteSelection();

    // Lambda with an explicit template parameter; since T cannot be deduced from the argument it
    // is called as named.operator()<T>(...).
    const auto named = [&]<class T>(const char* name) -> T& {
        T& item = Add<T>(0, 0, 10, 10);
        item.Name = Gbk(name);
        return item;
    };
    named.operator()<TKxComboBox>("支票号码");
    named.operator()<TKxDate>("出票日期");
    named.operator()<TKxComboBox>("收款人");
    named.operator()<TKxEdit>("金额大写");
    named.operator()<TKxCurrency>("金额小写");
    // Five of the six required items are present, so the check stops at the missing one.
    EXPECT_FALSE(canvas.CheckChequeTemplate(msg));
    EXPECT_EQ(msg, QStringLiteral("缺少用途部件"));
    TKxComboBox& use = named.operator()<TKxComboBox>("用途");
    msg = QStringLiteral("unchanged");
    // All six are present with the required kinds, so the check passes and msg keeps the text set
    // just before.
    EXPECT_TRUE(canvas.CheckChequeTemplate(msg));
    EXPECT_EQ(msg, QStringLiteral("unchanged"));
    // Compared byte for byte: another case of a letter is another name.
    use.Name = Gbk("用途") + "x";
    // The appended byte makes the name differ, so the required item counts as missing again.
    EXPECT_FALSE(canvas.CheckChequeTemplate(msg));
}

// ApplyFont must change exactly the kinds that have font fields and leave every other item byte
// for byte as it was saved.
TEST_F(CanvasModel, ApplyFontChangesTheTextKindsOnly) {
    ASSERT_TRUE(Load(Fixture("all-kinds.tpl")));
    std::vector<TKxItem*> all;
    for (int i = 0; i < canvas.ItemCount(); ++i)
        all.push_back(canvas.Items(i));
    canvas.SelectItems(all);
    // Serialises one item into a byte string that serves as a fingerprint for proving the item was
    // untouched.
    const auto record = [](const TKxItem& item) {
        kx::ByteWriter out;
        item.SaveToBuffer(out);
        return out.take();
    };
    std::vector<std::string> before;
    for (const TKxItem* item : all)
        before.push_back(record(*item));
    Events();
    canvas.ApplyFont({Gbk("黑体"), 12.5, true, false});
    // Applying a font to the selection records no event at all.
    EXPECT_TRUE(Events().empty());
    std::set<int> changed;
    for (std::size_t i = 0; i < all.size(); ++i) {
        VisitItem(*all[i], [&](auto& it) {
            // The requires expression is checked for each visited item type at compile time, so
            // kinds with no FontName member take the else branch and are compared with their saved
            // bytes.
            if constexpr (requires { it.FontName; }) {
                EXPECT_EQ(it.FontName, Gbk("黑体")) << int(it.Kind());
                EXPECT_EQ(it.FontSize.toDouble(), 12.5);
                EXPECT_EQ(it.Bold, 1);
                EXPECT_EQ(it.Italic, 0);
                changed.insert(it.Kind());
            } else {
                EXPECT_EQ(record(it), before[i]) << int(it.Kind());
            }
        });
    }
    // The set also proves that the fixture holds an item of each of these eight kinds.
    EXPECT_EQ(changed, (std::set<int>{ikLabel, ikEdit, ikComboBox, ikDate, ikCurrency, ikPassword,
                                      ikUpperCurrency, ikPostalCode}));
}

TEST_F(CanvasModel, EmptySelectionStillFiresItsEvents) {
    canvas.DeleteSelection();
    // Deleting with nothing selected still fires selected and then modified.
    EXPECT_EQ(Events(), (std::vector<std::string>{"selected", "modified"}));
    canvas.ClearSelection();
    EXPECT_EQ(Events(), std::vector<std::string>{"selected"});
    // Lock fires only selected and turns off CanEdit; Unlock turns it back on.
    canvas.Lock();
    EXPECT_EQ(Events(), std::vector<std::string>{"selected"});
    EXPECT_FALSE(canvas.CanEdit);
    canvas.Unlock();
    EXPECT_TRUE(canvas.CanEdit);

    TKxItem& a = Add(0, 0, 10, 10);
    TKxItem& b = Add(20, 0, 10, 10);
    canvas.SelectItems({&b, &a});
    // Selection keeps the order the items were passed in, b before a, not the order they were
    // added.
    EXPECT_EQ(canvas.Selection(), (std::vector<TKxItem*>{&b, &a}));
    EXPECT_TRUE(a.Selected && b.Selected);
    canvas.SetPrintSelf(false);
    // A sum of 0 shows that both items were cleared.
    EXPECT_EQ(a.PrintSelf + b.PrintSelf, 0);
    canvas.Lock();
    // Lock drops the whole selection and clears each item's Selected flag.
    EXPECT_FALSE(a.Selected || b.Selected);
    EXPECT_TRUE(canvas.Selection().empty());
    // Each of these arguments is rejected with std::invalid_argument: an item listed twice, an
    // item never added to this canvas, and create kind 13.
    EXPECT_THROW(canvas.SelectItems({&a, &a}), std::invalid_argument);
    TKXRect stranger;
    EXPECT_THROW(canvas.SelectOnly(&stranger), std::invalid_argument);
    EXPECT_THROW(canvas.SetCreateKind(13), std::invalid_argument);
}

TEST_F(CanvasModel, PageAndZoomLimits) {
    canvas.SetPage(500, 600, QImage(), false, 0x00123456);
    // Setting the page fires a scroll-position event at 0,0 with both flags set, then modified.
    EXPECT_EQ(Events(), (std::vector<std::string>{"lefttop 0,0 h v", "modified"}));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    struct Refused {
        std::int32_t w, h;
        bool picture;
        const char* message;
    };
    // Each refusal throws with the message shown; 8000x8000 and 8192x4096 are within the size
    // limit and fail only because a picture is given.
    for (const Refused& r : {Refused{0, 100, false, "模板的宽度和高度必须在1到32767之间！"},
                             Refused{100, -1, false, "模板的宽度和高度必须在1到32767之间！"},
                             Refused{40000, 100, false, "模板的宽度和高度必须在1到32767之间！"},
                             Refused{8000, 8000, true, "背景图片过大，无法设置！"},
                             Refused{8192, 4096, true, "背景图片过大，无法设置！"}}) {
        try {
            canvas.SetPage(r.w, r.h, picture, r.picture, 0xFF);
            ADD_FAILURE() << r.w << "x" << r.h;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    // An accepted zoom is finite, above 0 and at most 16: 16 passes below, 16.5 does not.
    for (double z : {0.0, -1.0, 16.5, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(canvas.SetZoom(z)) << z;
    // None of the refused calls changed the page, colour, picture or zoom, and none fired an
    // event.
    EXPECT_EQ(canvas.Zoom(), 1.0);
    EXPECT_EQ(canvas.PageWidth(), 500);
    EXPECT_EQ(canvas.PageHeight(), 600);
    EXPECT_EQ(canvas.BkColor(), 0x00123456u);
    EXPECT_FALSE(canvas.HasPicture());
    EXPECT_TRUE(Events().empty());

    // A picture is stretched to the page and written as a BMP that reads back.
    canvas.SetPage(400, 300, picture, true, 0xFF);
    // The 3x2 picture is scaled to 400x300 and has one colour, so its corner pixel keeps it.
    EXPECT_EQ(canvas.Background().size(), QSize(400, 300));
    EXPECT_EQ(canvas.Background().pixelColor(399, 299), QColor(10, 20, 30));
    TKxTemplate back;
    // Saving and reading the stream back gives the stored picture at page size.
    ASSERT_TRUE(ReadTemplateStream(Save(), back).ok);
    EXPECT_EQ(back.Picture.size(), QSize(400, 300));
    EXPECT_TRUE(canvas.SetZoom(16));
    EXPECT_TRUE(canvas.SetZoom(1));
    std::int32_t w = 0, h = 0;
    QImage got;
    bool has = false;
    std::uint32_t colour = 0;
    canvas.GetPage(w, h, got, has, colour);
    EXPECT_EQ(std::tuple(w, h, has, colour, got.size()), std::tuple(400, 300, true, 0xFFu, QSize(400, 300)));
    // Passing a picture with the flag false drops it: GetPage then reports no picture and a null
    // image.
    canvas.SetPage(100, 100, picture, false, 0xFF);
    canvas.GetPage(w, h, got, has, colour);
    EXPECT_FALSE(has);
    EXPECT_TRUE(got.isNull());
}

TEST_F(CanvasModel, PaintsThePageAndScalesIsotropically) {
    // The 300x200 viewport is larger than the 200x100 page, so the area around the page is grey
    // and both scrollbars stay disabled.
    ViewportSize(300, 200);
    canvas.SetPage(200, 100, QImage(), false, 0x0000FF00);
    const QImage img = Grab();
    // (205,10) lies right of the page and (10,105) below it; (100,50) lies inside and shows the
    // page colour.
    EXPECT_EQ(img.pixelColor(205, 10), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(10, 105), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(100, 50), QColor(0, 0xFF, 0));
    EXPECT_FALSE(canvas.horizontalScrollBar()->isEnabled());
    EXPECT_FALSE(canvas.verticalScrollBar()->isEnabled());

    // A background smaller than the page (as a file may hold) leaves the page colour beyond it.
    QImage small(50, 40, QImage::Format_RGB32);
    small.fill(QColor(0xA0, 0x20, 0x40));
    canvas.SetPage(200, 100, small, true, 0x0000FF00);
    // The bottom-right page pixel shows the picture colour, so the 50x40 picture covers the whole
    // 200x100 page.
    EXPECT_EQ(Grab().pixelColor(199, 99), QColor(0xA0, 0x20, 0x40));

    ViewportSize(400, 500);
    canvas.SetPage(794, 1123, QImage(), false, 0xFFFFFF);
    // At 0.4 the 794x1123 page is about 318x449 pixels, inside the 400x500 viewport, so neither
    // scrollbar is enabled.
    ASSERT_TRUE(canvas.SetZoom(0.4));
    const TKxViewMapping m = canvas.Mapping();
    // Device point 40,40 divided by 0.4 gives logical 100,100, and the reverse mapping of a
    // rectangle at 100,100 starts at 40,40.
    EXPECT_EQ(m.DeviceToLogical(QPointF(40, 40)), QPoint(100, 100));
    EXPECT_EQ(m.LogicalToDevice({100, 100, 101, 101}).topLeft(), QPoint(40, 40));
    EXPECT_FALSE(canvas.horizontalScrollBar()->isEnabled());
    EXPECT_FALSE(canvas.verticalScrollBar()->isEnabled());
    ASSERT_TRUE(canvas.SetZoom(1));
    EXPECT_TRUE(canvas.verticalScrollBar()->isEnabled());
    // At zoom 1 the page is 1123 high in a 500 high viewport: the scroll range is 1123-500 = 623,
    // with one viewport as the page step.
    EXPECT_EQ(canvas.verticalScrollBar()->maximum(), 1123 - 500);
    EXPECT_EQ(canvas.verticalScrollBar()->pageStep(), 500);
}

// An item may lie anywhere in the 32-bit range: growing its rectangle and mapping it to pixels
// must not overflow, on either canvas, at any zoom.
TEST_F(CanvasModel, ItemsAtTheEndOfTheRangePaintOnBothCanvases) {
    // 2147483640+100 and -2147483640-100 fall outside int, so any edge computed from these items
    // overflows unless it is clamped.
    TKxItem& far = Add(2147483640, 10, 100, 20);
    TKxLine& line = AddLine(-2147483640, 10, -100, 5);
    for (double z : {1.0, 2.0}) {
        ASSERT_TRUE(canvas.SetZoom(z));
        canvas.SelectItems({&far, &line});
        Grab();
        canvas.ClearSelection();
        Grab();
        // The device right edge is (1<<29)-1 at zoom 1 and at zoom 2, so the mapping clamps rather
        // than scaling past that value.
        EXPECT_EQ(canvas.LogicalToDevice(far.GetRect()).right(), (1 << 29) - 1);
    }
    // The same items go through a save into a TKxWnd_RT, which must paint them at both zooms too.
    const QByteArray stream = Save();
    TKxWnd_RT fillIn(&window);
    fillIn.resize(300, 200);
    ASSERT_TRUE(fillIn.LoadFromStream(stream));
    for (double z : {1.0, 2.0}) {
        ASSERT_TRUE(fillIn.SetZoom(z));
        fillIn.viewport()->grab();
    }
}

TEST_F(CanvasModel, TheFontDialogFamilyKeepsThePresetFace) {
    const QByteArray song = Gbk("宋体");
    // The dialog answers with what "宋体" resolves to.
    const QFont resolved(QFontInfo(QFont(QStringLiteral("宋体"))).family(), 12);
    // When the family equals what the preset face resolves to, FontChoiceFromDialog keeps the
    // preset bytes instead of the resolved family name.
    TKxFontChoice c = FontChoiceFromDialog(resolved, song);
    EXPECT_EQ(c.FontName, song);
    EXPECT_EQ(c.Size, 12.0);
    QFont liberation(QStringLiteral("Liberation Sans"));
    liberation.setPointSizeF(10.5);
    liberation.setBold(true);
    liberation.setItalic(true);
    // Any other family is stored under its own name, with size, bold and italic taken from the
    // font.
    c = FontChoiceFromDialog(liberation, song);
    EXPECT_EQ(c.FontName, "Liberation Sans");
    EXPECT_EQ(c.Size, 10.5);
    EXPECT_TRUE(c.Bold && c.Italic);
    // This family name makes the conversion throw std::runtime_error.
    EXPECT_THROW(FontChoiceFromDialog(QFont(QString::fromUtf8("Font \xE0\xB8\x81")), song),
                 std::runtime_error);
}
