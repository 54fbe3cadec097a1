// Page layout and page drawing: the conversions, the cutting into pages by paper, margins,
// zoom and titles, the page order, the placeholders, and what a page draws (recorded).
#include "CPrintLayout.h"
#include "PrintRig.h"
#include "RecordingDevice.h"

#include "CKXGridSheetAxis.h"

#include "kx/Painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

using gridtest::ChangePrt;
using gridtest::Cp936;
using gridtest::FillNames;
using gridtest::SheetOf;

namespace {

using Ranges = std::vector<KXPageRange>;

// Lays the sheet out with its own print settings and returns the layout by value.
CPrintLayout Paginated(CKXGridSheet& s) {
    CPrintLayout layout;
    layout.Paginate(s);
    return layout;
}

// count copies of value, used for column widths or row heights.
std::vector<std::int32_t> Repeat(std::int32_t value, int count) {
    return std::vector<std::int32_t>(static_cast<std::size_t>(count), value);
}

// Returns, in order, the drawing calls one page makes on a 2000 x 2000 recording device; preview
// selects the preview drawing.
std::vector<std::string> Record(CPrintLayout& layout, std::int32_t page, bool preview) {
    RecordingDevice device(2000, 2000);
    QPainter p(&device);
    layout.DrawPage(p, page, preview);
    // The painter must finish before the log is read.
    p.end();
    return device.Log();
}

} // namespace

// ---- Conversions and pagination

TEST(GridPagination, Conversions) {
    // Converts tenths of a millimetre to pixels at 96 per inch: 2100 is 210 mm, or 8.27 inches,
    // which is 793.7 and rounds to 794.
    for (const auto& [tenths, px] : std::vector<std::pair<int, int>>{{2100, 794},
                                                                     {2970, 1123},
                                                                     {1720, 650},
                                                                     {2470, 934},
                                                                     {2590, 979},
                                                                     {1600, 605},
                                                                     {190, 72},
                                                                     {250, 94},
                                                                     {180, 68},
                                                                     {-1030, -388}})
        EXPECT_EQ(KXTenthsToPixels(tenths), px) << tenths;
    // Results beyond the range of int stop at INT_MAX and INT_MIN instead of wrapping.
    EXPECT_EQ(KXTenthsToPixels(std::int64_t(INT_MAX) * 10), INT_MAX);
    EXPECT_EQ(KXTenthsToPixels(std::int64_t(INT_MIN) * 10), INT_MIN);

    // The zoomed size rounds to nearest: 19 x 0.75 = 14.25 gives 14, and 50 x 0.57 = 28.5 gives
    // 29.
    for (const auto& [size, scale, scaled] :
         std::vector<std::tuple<int, int, int>>{{300, 50, 150}, {19, 75, 14}, {80, 125, 100}, {50, 57, 29}})
        EXPECT_EQ(KXZoomedSize(size, KXPrintZoom(scale)), scaled) << size << " at " << scale;
    // A zoom of zero or below lays out at 100 %.
    EXPECT_EQ(KXPrintZoom(0), 1.0);
    EXPECT_EQ(KXPrintZoom(-50), 1.0);
    // Below the page-setup dialog's 10 % a file's zoom lays out at 10 %.
    EXPECT_EQ(KXPrintZoom(9), 0.1);
    EXPECT_EQ(KXPrintZoom(2), 0.1);
    EXPECT_EQ(KXPrintZoom(1), 0.1);
    EXPECT_EQ(KXPrintZoom(10), 0.1);

    // Header pixels are points x 96 / 72 x zoom, so 12 pt is 16 px at 100 %, 8 at 50 % and 32 at
    // 200 %; 0 pt gives the same 16 as 12.
    for (const auto& [points, scale, px] : std::vector<std::tuple<int, int, int>>{
             {12, 100, 16}, {9, 100, 12}, {12, 50, 8}, {12, 200, 32}, {0, 100, 16}, {-12, 100, 15}})
        EXPECT_EQ(KXHeaderFontPixels(points, KXPrintZoom(scale)), px) << points << " pt at " << scale;
    // Even at 10 %, the font is at least one pixel.
    EXPECT_GE(KXHeaderFontPixels(12, KXPrintZoom(1)), 1);
}

TEST(GridPagination, PaperAndPrintableArea) {
    auto s = SheetOf({80}, {19});
    // In portrait, the printable width of 650 is the paper's 794 less 72 on each side, and that 72
    // is the page origin's x checked below.
    CPrintLayout portrait = Paginated(*s);
    EXPECT_EQ(std::tuple(portrait.GetPaperWidth(), portrait.GetPaperHeight(), portrait.PrintableWidth(),
                         portrait.PrintableHeight()),
              std::tuple(794, 1123, 650, 934));
    // Orientation 0 is landscape, so the paper's width and height swap to 1123 x 794.
    ChangePrt(*s, [](PRTPARA& p) { p.PaperOrientation = 0; });
    CPrintLayout landscape = Paginated(*s);
    EXPECT_EQ(std::tuple(landscape.GetPaperWidth(), landscape.GetPaperHeight(), landscape.PrintableWidth(),
                         landscape.PrintableHeight()),
              std::tuple(1123, 794, 979, 605));
}

TEST(GridPagination, CutsColumnsAndRowsIntoPages) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> widths, heights;
        // change edits the sheet's print settings before paginating; cols and rows are the
        // expected first-to-last ranges, both ends included, of each column page and row page.
        std::function<void(PRTPARA&)> change;
        Ranges cols, rows;
    };
    const auto none = [](PRTPARA&) {};
    // The printable width is 650. Three 300 columns give 300 + 300 = 600, so the third starts a
    // new page, while 300 + 350 = 650 still fits exactly. A title column's 100 is taken from every
    // page, so two 300 columns no longer fit beside it. At zoom 57 each 50 becomes 29, and 22 x 29
    // = 638 fits where 23 would make 667. Rows of 19 fit 49 to a portrait page of 934 and 31 to a
    // landscape page of 605.
    const std::vector<Case> cases = {
        {"three of 300", {300, 300, 300}, {19}, none, {{0, 1}, {2, 2}}, {{0, 0}}},
        {"exactly the printable width stays", {300, 350}, {19}, none, {{0, 1}}, {{0, 0}}},
        {"a title column",
         {100, 300, 300},
         {19},
         [](PRTPARA& p) { p.LeftTitleColCount = 1; },
         {{1, 1}, {2, 2}},
         {{0, 0}}},
        {"an over-wide column is a page of its own",
         {100, 1000, 100},
         {19, 19},
         none,
         {{0, 0}, {1, 1}, {2, 2}},
         {{0, 1}}},
        {"an over-tall row", {80, 80, 80}, {1000, 19, 19}, none, {{0, 2}}, {{0, 0}, {1, 2}}},
        {"zoom 50",
         Repeat(300, 9),
         Repeat(19, 3),
         [](PRTPARA& p) { p.ZoomScale = 50; },
         {{0, 3}, {4, 7}, {8, 8}},
         {{0, 2}}},
        {"zoom 57 rounds each column",
         Repeat(50, 23),
         {19},
         [](PRTPARA& p) { p.ZoomScale = 57; },
         {{0, 21}, {22, 22}},
         {{0, 0}}},
        {"portrait rows", Repeat(80, 3), Repeat(19, 100), none, {{0, 2}}, {{0, 48}, {49, 97}, {98, 99}}},
        {"landscape rows",
         Repeat(80, 3),
         Repeat(19, 100),
         [](PRTPARA& p) { p.PaperOrientation = 0; },
         {{0, 2}},
         {{0, 30}, {31, 61}, {62, 92}, {93, 99}}},
        {"zoom 0 lays out as 100",
         Repeat(80, 3),
         Repeat(19, 5),
         [](PRTPARA& p) { p.ZoomScale = 0; },
         {{0, 2}},
         {{0, 4}}},
        {"zoom -50 lays out as 100",
         Repeat(300, 3),
         Repeat(19, 5),
         [](PRTPARA& p) { p.ZoomScale = -50; },
         {{0, 1}, {2, 2}},
         {{0, 4}}},
    };
    for (const Case& c : cases) {
        auto s = SheetOf(c.widths, c.heights);
        ChangePrt(*s, c.change);
        CPrintLayout layout = Paginated(*s);
        EXPECT_EQ(layout.ColPages(), c.cols) << c.what;
        EXPECT_EQ(layout.RowPages(), c.rows) << c.what;
        // The page count is the number of column pages times the number of row pages.
        EXPECT_EQ(layout.GetPageCount(), std::int32_t(c.cols.size() * c.rows.size())) << c.what;
        EXPECT_TRUE(layout.HasPrintableArea()) << c.what;
    }

    // WideLong's body ranges start at 1, because its first column and first row print as titles.
    auto wide = gridtest::WideLong();
    CPrintLayout layout = Paginated(*wide);
    EXPECT_EQ(layout.ColPages(), (Ranges{{1, 2}, {3, 4}}));
    EXPECT_EQ(layout.RowPages(), (Ranges{{1, 47}, {48, 94}, {95, 120}}));
    EXPECT_EQ(layout.GetPageCount(), 6);
}

TEST(GridPagination, SheetsWithoutPages) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> widths, heights;
        std::function<void(PRTPARA&)> change;
        bool printableArea;
    };
    // Titles that leave no body row or column, and empty sheets, give no pages but keep a
    // printable area; only the margin cases lose it.
    const std::vector<Case> cases = {
        {"all rows are titles", Repeat(80, 3), Repeat(19, 5), [](PRTPARA& p) { p.TopTitleRowCount = 5; },
         true},
        {"more title rows than rows", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) { p.TopTitleRowCount = 20; }, true},
        {"more title columns than columns", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) { p.LeftTitleColCount = 20; }, true},
        {"top and bottom titles take every row", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) {
             p.TopTitleRowCount = 2;
             p.BottomTitleRowCount = 20;
         },
         true},
        {"left and right margins fill the paper", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) { p.Left = p.Right = 105; }, false},
        {"top and bottom margins beyond the paper", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) { p.Top = p.Bottom = 200; }, false},
        {"a left margin at the end of the range", Repeat(80, 3), Repeat(19, 5),
         [](PRTPARA& p) { p.Left = INT_MAX; }, false},
        {"no columns", {}, Repeat(19, 5), [](PRTPARA&) {}, true},
        {"no rows", Repeat(80, 3), {}, [](PRTPARA&) {}, true},
    };
    for (const Case& c : cases) {
        auto s = SheetOf(c.widths, c.heights);
        ChangePrt(*s, c.change);
        CPrintLayout layout = Paginated(*s);
        EXPECT_EQ(layout.GetPageCount(), 0) << c.what;
        EXPECT_EQ(layout.HasPrintableArea(), c.printableArea) << c.what;
        // Page 0 of a layout without pages draws nothing, not even the preview's paper.
        EXPECT_TRUE(Record(layout, 0, true).empty()) << c.what;
    }
}

TEST(GridPagination, PageOrder) {
    // The pages of a grid two column pages wide and three row pages tall, as (col, row).
    const std::vector<KXPageCell> across = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    const std::vector<KXPageCell> down = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    for (const auto& [order, want] :
         std::vector<std::pair<int, std::vector<KXPageCell>>>{{0, across}, {1, down}, {7, down}}) {
        std::vector<KXPageCell> got;
        for (int i = 0; i < 6; ++i)
            got.push_back(KXPageOfIndex(i, 2, 3, order));
        EXPECT_EQ(got, want) << "PrintOrder " << order;
    }
}

TEST(GridPagination, Placeholders) {
    const kx::FixedClock clock(gridtest::FixtureNow());
    // Builds the placeholder values for a page index, a page count and a sheet name.
    const auto texts = [](int index, int count, const char* name) {
        return KXPlaceholdersNow(index, count, Cp936(name));
    };
    EXPECT_EQ(KXSubstitutePlaceholders(Cp936("第#PageNo#页 共#PageCount#页"), texts(1, 5, "S")),
              Cp936("第2页 共5页"));
    // Substitution makes a single pass, so a sheet name that reads "#PageNo#" comes out unchanged.
    EXPECT_EQ(KXSubstitutePlaceholders("#SheetName#", texts(0, 1, "#PageNo#")), "#PageNo#");
    // PageNo is the index plus one, so index 2 shows 3; placeholder names are case-sensitive, so
    // "#pageno#" stays as it is.
    EXPECT_EQ(KXSubstitutePlaceholders("#PageNo##PageNo#/#pageno#", texts(2, 5, "S")), "33/#pageno#");
    EXPECT_EQ(KXSubstitutePlaceholders("#CurDate# #CurTime#", texts(0, 1, "S")), "2026-12-12 09:05:07");
    // A clock a hair short of the second is that second, not the one before.
    const kx::FixedClock early(gridtest::FixtureNow() - 1e-9);
    EXPECT_EQ(KXSubstitutePlaceholders("#CurTime#", texts(0, 1, "S")), "09:05:07");
}

// ---- Drawing

TEST(GridPageDrawing, TitlesRepeatOnEveryPage) {
    auto s = gridtest::WideLong();
    const kx::FixedClock clock(gridtest::FixtureNow());
    CPrintLayout layout = Paginated(*s);
    for (std::int32_t page = 0; page < layout.GetPageCount(); ++page) {
        // Every page starts at the margins' 72, 94.
        EXPECT_EQ(layout.PageOrigin(page), QPoint(72, 94));
        // Only cell fills are kept; their left and top edges show where columns and rows begin.
        const std::vector<RecordedFill> fills = RecordedFills(Record(layout, page, false));
        std::set<double> lefts, tops;
        for (const RecordedFill& f : fills) {
            lefts.insert(f.x);
            tops.insert(f.y);
        }
        // The title column 72..172, the body from 172 (two columns of 250).
        EXPECT_EQ(lefts, (std::set<double>{72, 172, 422})) << page;
        // 94 is the top title row, and 113 = 94 + 19 is the first body row, on every page.
        EXPECT_TRUE(tops.count(94) && tops.count(113)) << page;
        if (page == 0) {
            EXPECT_EQ(*tops.rbegin(), 1006); // the bottom title row after 47 rows
            // One top title row, 47 body rows and the bottom title row, each filled in the title
            // column and the two body columns: 49 x 3.
            EXPECT_EQ(fills.size(), 49u * 3);
        }
    }
}

TEST(GridPageDrawing, CentringAndPreviewPaper) {
    auto s = SheetOf({100, 250, 250}, {19, 19, 19});
    ChangePrt(*s, [](PRTPARA& p) { p.HorzCenter = p.VertCenter = true; });
    CPrintLayout layout = Paginated(*s);
    // Centring puts the 600 of columns inside 650, so x = 72 + 25 = 97. The 57 of rows sit inside
    // 934 below 94, so y = 94 + 438.5, which rounds to 533.
    EXPECT_EQ(layout.PageOrigin(0), QPoint(97, 533));
    const std::vector<RecordedFill> print = RecordedFills(Record(layout, 0, false));
    ASSERT_FALSE(print.empty());
    EXPECT_EQ(std::tuple(print[0].x, print[0].y), std::tuple(97.0, 533.0));
    const std::vector<RecordedFill> preview = RecordedFills(Record(layout, 0, true));
    // The preview draws one extra fill first: the white paper over the whole 794 x 1123.
    ASSERT_EQ(preview.size(), print.size() + 1);
    EXPECT_EQ(std::tuple(preview[0].x, preview[0].y, preview[0].w, preview[0].h, preview[0].colour),
              std::tuple(0.0, 0.0, 794.0, 1123.0, std::string("#ffffff")));
}

TEST(GridPageDrawing, HeaderAndFooter) {
    auto s = SheetOf({80}, {19}, "工资表");
    const kx::FixedClock clock(gridtest::FixtureNow());
    CPrintLayout layout = Paginated(*s);
    // The header box spans the printable width from 72 to 722, and runs from the header margin at
    // 68 down one 16-pixel line.
    EXPECT_EQ(layout.HeaderBox().rect, (kx::LRect{72, 68, 722, 84}));
    EXPECT_EQ(layout.FooterBox().rect.bottom, 1055);

    // Where a short text lands for each alignment: left, centre, right, and left for the rest.
    for (const auto& [align, where] :
         std::vector<std::pair<int, char>>{{0, 'L'}, {1, 'C'}, {2, 'R'}, {3, 'L'}, {-1, 'L'}}) {
        // The alignment is captured by value for the edit; the footer checks the placeholders
        // together with the sheet name.
        ChangePrt(*s, [a = align](PRTPARA& p) {
            p.PaperHeader.Content = "ABC";
            p.PaperHeader.Align = a;
            p.PaperFooter.Content = "#SheetName# #CurTime#";
            p.PaperFooter.Align = a;
        });
        CPrintLayout l = Paginated(*s);
        const std::vector<RecordedText> texts = RecordedTexts(Record(l, 0, false));
        // Each page draws one header text and one footer text.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "ABC");
        EXPECT_EQ(texts[1].text, QStringLiteral("工资表 09:05:07"));
        const double w = QFontMetricsF(KXHeaderFont(l.PrtPara().PaperHeader, 1.0)).horizontalAdvance("ABC");
        // Centred text starts half of the spare 650 - w into the printable width; right-aligned
        // text ends at 722.
        const double expected = where == 'L' ? 72 : where == 'R' ? 722 - w : 72 + (650 - w) / 2;
        EXPECT_NEAR(texts[0].x, expected, 0.6) << "Align " << align;
        EXPECT_NEAR(texts[0].y, 68 + 14, 0.6) << "baseline";
        EXPECT_EQ(texts[0].pixelSize, 16);
    }

    // A text too long is elided in the middle.
    ChangePrt(*s, [](PRTPARA& p) { p.PaperHeader.Content = QByteArray(100, 'A') + QByteArray(100, 'Z'); });
    // Two hundred characters do not fit in 650 pixels, so the middle is replaced by an ellipsis
    // and both ends are kept.
    CPrintLayout l = Paginated(*s);
    const std::vector<RecordedText> texts = RecordedTexts(Record(l, 0, false));
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts[0].text.startsWith("AAA") && texts[0].text.endsWith("ZZZ") &&
                texts[0].text.contains(QChar(0x2026)))
        << texts[0].text.toStdString();
    EXPECT_LT(texts[0].text.size(), 200);
}

TEST(GridPageDrawing, OnlyPagesThatExistAreDrawn) {
    auto s = gridtest::WideLong();
    CPrintLayout layout = Paginated(*s);
    // Indices before the first page or after the last draw nothing, not even the preview's paper.
    EXPECT_TRUE(Record(layout, -1, true).empty());
    EXPECT_TRUE(Record(layout, layout.GetPageCount(), true).empty());
    EXPECT_FALSE(Record(layout, layout.GetPageCount() - 1, true).empty());

    // The over-wide column is cut at the paper's edge.
    auto wide = gridtest::OverWide();
    // Columns 0 to 2 of rows 0 and 1 get the background 0x0000FF, which appears as 0xFF0000 in the
    // image's RGB.
    for (std::int32_t r = 0; r < 2; ++r)
        wide->SetBgColor(0, r, 2, r, 0x0000FF);
    CPrintLayout over = Paginated(*wide);
    QImage image(1200, 1200, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter p(&image);
    // Page 1 holds the over-wide column. In preview its fill reaches the paper's last pixel at
    // 793, and the green beyond the 794-wide paper stays.
    over.DrawPage(p, 1, true);
    p.end();
    EXPECT_EQ(image.pixel(500, 100) & 0xFFFFFF, 0xFF0000u) << "the column is drawn";
    EXPECT_EQ(image.pixel(793, 100) & 0xFFFFFF, 0xFF0000u);
    for (int x = 794; x < 1200; x += 50)
        EXPECT_EQ(image.pixel(x, 100) & 0xFFFFFF, 0x00FF00u) << x;
}

// ---- Drawing only what shows

namespace {

// The page drawn cell by cell over the whole page, as it was drawn before the clip was looked
// at: what the page must still look like wherever it shows.
void DrawEveryCell(QPainter& p, CPrintLayout& l, std::int32_t index, bool preview) {
    // Everything is clipped to the paper, and in preview the paper is first filled white.
    const kx::ClipScope paper(p, QRectF(0, 0, l.GetPaperWidth(), l.GetPaperHeight()));
    if (preview)
        p.fillRect(QRectF(0, 0, l.GetPaperWidth(), l.GetPaperHeight()), Qt::white);
    CKXGridSheet& s = *l.Sheet();
    const PRTPARA& para = l.PrtPara();
    const std::int32_t rowCount = s.RowCount();
    const std::int32_t left = std::clamp(para.LeftTitleColCount, 0, s.ColCount());
    const std::int32_t top = std::clamp(para.TopTitleRowCount, 0, rowCount);
    // The bottom titles are limited to the rows the top titles leave, so no row is drawn as both.
    const std::int32_t bottom = std::clamp(para.BottomTitleRowCount, 0, rowCount - top);
    // The page's column range and row range come from its place in the page grid.
    const KXPageCell cell = l.PageCell(index);
    const KXPageRange cols = l.ColPages()[std::size_t(cell.col)];
    const KXPageRange rows = l.RowPages()[std::size_t(cell.row)];
    const QPoint origin = l.PageOrigin(index);
    const double zoom = KXPrintZoom(para.ZoomScale);
    std::int32_t y = origin.y();
    // Each row draws the title columns and then the body columns, with x carrying on from one call
    // to the next.
    const auto drawRow = [&](std::int32_t row) {
        std::int32_t x = origin.x();
        if (left > 0) {
            // titleY is a copy, so only the body call moves y down to the next row.
            std::int32_t titleY = y;
            s.DrawRowPrint(p, row, 0, left - 1, x, titleY, zoom);
        }
        s.DrawRowPrint(p, row, cols.first, cols.last, x, y, zoom);
    };
    // Top titles come first, then this page's body rows, then the bottom titles, going down the
    // page.
    for (std::int32_t r = 0; r < top; ++r)
        drawRow(r);
    for (std::int32_t r = rows.first; r <= rows.last; ++r)
        drawRow(r);
    for (std::int32_t r = rowCount - bottom; r < rowCount; ++r)
        drawRow(r);
    // The header and footer are drawn last, over the cells.
    l.DrawHeaderFooter(p, index);
}

constexpr QSize kCanvas(600, 700);

// The canvas after `draw` under the mapping, within `clip` (device pixels) when one is given.
QImage Canvas(const QTransform& mapping, std::optional<QRect> clip,
              const std::function<void(QPainter&)>& draw) {
    // Green shows wherever nothing was drawn.
    QImage image(kCanvas, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter p(&image);
    // The clip is set before the transform, so it stays in device pixels whatever the mapping is.
    if (clip)
        p.setClipRect(*clip);
    p.setTransform(mapping);
    draw(p);
    return image;
}

// Counts the pixels that differ; both images are meant to be kCanvas in size.
int DifferentPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// A page drawn within any clip is, inside the clip, the page drawn cell by cell; merges, borders
// and pictures cut by the clip's edge included, at the preview's and the printer's scales.
TEST(GridPageDrawing, WithinAClipThePageLooksAsDrawnWhole) {
    const kx::FixedClock clock(gridtest::FixtureNow());
    struct Scene {
        const char* what;
        std::unique_ptr<CKXGridSheet> sheet;
        std::vector<std::int32_t> pages;
    };
    std::vector<Scene> scenes;
    scenes.push_back({"showcase", gridtest::MakeShowcase(), {0}});
    {
        // Titles on every side, and a merge across the page cuts with its text and borders.
        auto s = gridtest::WideLong();
        s->MergeCells(1, 40, 3, 50);
        s->SetCellText(1, 40, gridtest::Cp936("跨页合并"));
        s->SetBgColor(1, 40, 3, 50, 0x0000FFFF);
        s->SetHorzAlign(1, 40, 3, 50, 1);
        s->SetVertAlign(1, 40, 3, 50, 1);
        s->SetBorderAll(1, 40, 3, 50, 1);
        scenes.push_back({"wide-long", std::move(s), {0, 1, 3}});
    }
    {
        // Sizes of nothing and running back, as damaged files hold them.
        auto s = SheetOf({80, -30, 80, 0, 80}, {19, -10, 19, 0, 19, 40});
        FillNames(*s);
        s->SetBorderAll(0, 0, 4, 5, 1);
        s->MergeCells(1, 2, 3, 4);
        ChangePrt(*s, [](PRTPARA& p) {
            p.HorzCenter = true;
            p.ZoomScale = 75;
        });
        scenes.push_back({"odd sizes at 75 %", std::move(s), {0}});
    }
    // The mappings are 1:1, preview zooms in and out with scrolling, and a printer scale of 6.25,
    // which is 600 / 96.
    const std::vector<std::pair<const char*, QTransform>> mappings{
        {"1:1", QTransform()},
        {"preview 25 %", QTransform::fromTranslate(20, 20).scale(0.25, 0.25)},
        {"preview 150 %, scrolled", QTransform::fromTranslate(-100, -217).scale(1.5, 1.5)},
        {"600 dpi, scrolled", QTransform::fromTranslate(-900, -700).scale(6.25, 6.25)},
    };
    // The clips include thin strips, a single corner pixel, and two rectangles just around and
    // just inside the title and body corner at 172, 113 at 1:1.
    const std::vector<QRect> clips{
        QRect(37, 41, 150, 90),   QRect(0, 0, 300, 233),    QRect(101, 0, 1, 700),   QRect(0, 113, 600, 2),
        QRect(171, 112, 252, 40), QRect(172, 113, 250, 38), QRect(250, 300, 97, 61), QRect(599, 699, 1, 1)};
    for (Scene& scene : scenes) {
        CPrintLayout layout = Paginated(*scene.sheet);
        for (const std::int32_t page : scene.pages) {
            for (const auto& [name, mapping] : mappings) {
                for (const bool preview : {true, false}) {
                    SCOPED_TRACE(std::string(scene.what) + " page " + std::to_string(page) + " " + name +
                                 (preview ? " preview" : " print"));
                    const auto drawPage = [&](QPainter& p) { layout.DrawPage(p, page, preview); };
                    const QImage whole = Canvas(mapping, std::nullopt, drawPage);
                    const QImage everyCell = Canvas(
                        mapping, std::nullopt, [&](QPainter& p) { DrawEveryCell(p, layout, page, preview); });
                    // The whole-page drawing must first match the cell-by-cell reference
                    // everywhere; otherwise the clip comparisons would prove nothing.
                    ASSERT_EQ(DifferentPixels(whole, everyCell), 0);
                    for (const QRect& clip : clips) {
                        QImage expected(kCanvas, QImage::Format_RGB32);
                        expected.fill(Qt::green);
                        // The expected image is green, with the whole page copied in only inside
                        // the clip.
                        QPainter(&expected).drawImage(clip, whole, clip);
                        EXPECT_EQ(DifferentPixels(Canvas(mapping, clip, drawPage), expected), 0)
                            << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height();
                    }
                }
            }
        }
    }
}

// A page of a whole sheet on a paper of a hundred metres, shown in a small preview window,
// visits only the cells in the window.
TEST(GridPageDrawing, AHugePageVisitsOnlyTheCellsThatShow) {
    // 120 columns by 3000 rows, each cell 80 x 19.
    CKXGridSheet s(gridtest::Cp936("大"), 120, 3000, 80, 19, 0);
    s.SetCellText(0, 0, "near");
    s.SetCellText(2, 5, "near2");
    s.SetCellText(60, 1500, "middle");
    s.SetCellText(119, 2999, "far");
    // A paper 1000000 tenths wide and tall holds every cell on one page.
    ChangePrt(s, [](PRTPARA& p) { p.Width = p.Height = 1000000; });
    CPrintLayout layout = Paginated(s);
    ASSERT_EQ(layout.GetPageCount(), 1);

    RecordingDevice device(400, 300);
    QPainter p(&device);
    p.setClipRect(0, 0, 400, 300);
    // Draws the preview page at offset 20, 20 and scale 1 into a 400 x 300 window; the clip set
    // above limits which cells are visited.
    KXDrawPreviewPage(p, layout, 0, QPoint(20, 20), 1.0);
    p.end();
    std::set<QString> texts;
    int clips = 0;
    for (const std::string& line : device.Log())
        clips += line.rfind("clip ", 0) == 0;
    for (const RecordedText& t : RecordedTexts(device.Log()))
        texts.insert(t.text);
    EXPECT_EQ(texts, (std::set<QString>{"near", "near2", QStringLiteral("大")})); // the header is the name
    // About 5 x 11 cells show, each clipped on its own: nowhere near the 360 000 of the page.
    EXPECT_LT(clips, 400);
}
