// The grid view's clipboard: the text it builds, copying, cutting, pasting, CanPast, and the
// fuzz harness of the clipboard text over its seeds and findings.
#include "GridScenes.h"
#include "KXClipboardText.h"
#include "ScriptedDialogService.h"
#include "ViewRig.h"
#include "fuzz_gridclip.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using gridtest::ViewRig;

// Builds a byte string from listed byte values so that NULs and control bytes are written exactly,
// e.g. Bytes({0x61, 0x00}) is two bytes long.
QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray out;
    for (const unsigned char b : bytes)
        out += char(b);
    return out;
}

// Counts the view's paint events.
class PaintCounter : public QObject {
public:
    // The filter stays installed for the counter's lifetime, and eventFilter returns false so
    // every paint still reaches the widget.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// The focus goes to the top-left corner of the range.
void Select(CKXGridSheet& s, int c1, int r1, int c2, int r2) {
    s.SetSelection(c1, r1, c2, r2, c1, r1);
}

TEST(GridClipboard, TheTextOfASelection) {
    ViewRig rig(10, 10);
    CKXGridSheet& s = *rig.sheet;
    struct Case {
        const char* name;
        std::function<void()> setUp;
        KXRANGE range;
        QByteArray expected;
    };
    // Each expected text puts a TAB between the cells of a row and CRLF after each row, and ends
    // with one NUL; in the 2 x 2 case the empty cell (1,0) leaves a, TAB, CRLF as the first row.
    const Case cases[] = {
        {"2 x 2",
         [&] {
             s.SetCellText(0, 0, "a");
             s.SetCellText(0, 1, "c");
             s.SetCellText(1, 1, "dd");
         },
         {0, 0, 1, 1},
         Bytes({0x61, 0x09, 0x0D, 0x0A, 0x63, 0x09, 0x64, 0x64, 0x0D, 0x0A, 0x00})},
        {"one empty cell", [] {}, {5, 5, 5, 5}, Bytes({0x0D, 0x0A, 0x00})},
        {"a merge gives its covered cell's own text",
         [&] {
             s.MergeCells(3, 0, 4, 0);
             s.SetCellText(3, 0, "m");
             s.SetCellText(4, 0, "x");
         },
         {3, 0, 4, 0},
         Bytes({0x6D, 0x09, 0x78, 0x0D, 0x0A, 0x00})},
        {"line breaks inside a cell stay",
         [&] { s.SetCellText(6, 6, "a\r\nb"); },
         {6, 6, 6, 6},
         QByteArray("a\r\nb\r\n\0", 7)},
    };
    // All cases run on the same sheet, so texts set by earlier cases remain; the ranges are chosen
    // so they do not overlap.
    for (const Case& c : cases) {
        c.setUp();
        Select(s, c.range.Col1, c.range.Row1, c.range.Col2, c.range.Row2);
        EXPECT_EQ(rig.view.BuildClipboardText(), c.expected) << c.name;
        // The reported size counts the closing NUL, so it equals the byte length of the built
        // text.
        EXPECT_EQ(rig.view.GetClipboardTextSize(), c.expected.size()) << c.name;
    }
    // Without a sheet nothing; a range outside the sheet is the NUL alone.
    EXPECT_EQ(KXBuildClipboardText(s, {8, 8, 10, 10}), QByteArray(1, '\0'));
    // Columns and rows 8 to 10 reach past the 10 x 10 sheet; the result is the NUL alone, with no
    // CRLF, unlike the empty in-sheet cell case.
    EXPECT_EQ(KXClipboardTextSize(s, {8, 8, 10, 10}), 1);
    // An editor with no sheet gives an empty text, and both copy and cut report failure.
    CKXGridEditor bare;
    EXPECT_TRUE(bare.BuildClipboardText().isEmpty());
    EXPECT_EQ(bare.GetClipboardTextSize(), 0);
    EXPECT_FALSE(bare.CopyToClipboard());
    EXPECT_FALSE(bare.CutToClipboard());
}

TEST(GridClipboard, CopyAndCut) {
    ViewRig rig(10, 10);
    CKXGridSheet& s = *rig.sheet;
    s.SetCellText(0, 0, "a");
    s.SetCellText(0, 1, gridtest::Cp936("中"));
    s.SetCellText(1, 1, "dd");
    Select(s, 0, 0, 1, 1);
    rig.sink.Clear();
    // The clipboard holds Qt text, so the code page 936 cell reads back as 中 and no NUL appears in
    // it.
    ASSERT_TRUE(rig.view.CopyToClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\t\r\n中\tdd\r\n"));
    // Changing the clipboard fires CanPast once through the sink.
    EXPECT_EQ(rig.sink.canPasts, 1);

    // Cut: every selected cell emptied, read-only ones too, with one repaint.
    for (int c = 2; c <= 3; ++c)
        for (int r = 2; r <= 4; ++r)
            s.SetCellText(c, r, "t" + QByteArray::number(c * 10 + r));
    s.SetReadOnly(3, 3, 3, 3, true);
    Select(s, 2, 2, 3, 4);
    ViewRig::Settle();
    // The counter starts after Settle, so paints from setting up the cells are not counted.
    PaintCounter counter(rig.view.viewport());
    ASSERT_TRUE(rig.view.CutToClipboard());
    ViewRig::Settle();
    EXPECT_EQ(counter.paints, 1);
    for (int c = 2; c <= 3; ++c)
        for (int r = 2; r <= 4; ++r)
            EXPECT_EQ(s.GetCellText(c, r), "") << c << "," << r;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "t22\tt32\r\nt23\tt33\r\nt24\tt34\r\n");
    // Cut empties cells without FireEditFinish reaching the sink.
    EXPECT_EQ(rig.sink.edits.size(), 0u);
}

TEST(GridClipboard, Paste) {
    struct Case {
        const char* name;
        QByteArray text;
        KXCELLPOS at;
        std::vector<std::tuple<int, int, QByteArray>> expected; // cells that must hold a text
        std::vector<KXCELLPOS> untouched;                       // cells that keep "old"
    };
    // twelve holds only the first five lines because a paste at row 5 of a 10-row sheet reaches
    // rows 5 to 9; the other seven lines fall off the sheet.
    std::vector<std::tuple<int, int, QByteArray>> twelve;
    QByteArray twelveRows;
    for (int i = 0; i < 12; ++i) {
        twelveRows += "r" + QByteArray::number(i) + "\r\n";
        if (i < 5)
            twelve.emplace_back(0, 5 + i, "r" + QByteArray::number(i));
    }
    // An empty field skips its cell rather than clearing it: (2,1) keeps "old" in the first case,
    // and in the column case the third field falls past column 9.
    const Case cases[] = {
        {"fields and an empty one", "x\t\tz\r\nw", {1, 1}, {{1, 1, "x"}, {3, 1, "z"}, {1, 2, "w"}}, {{2, 1}}},
        {"more rows than the sheet has", twelveRows, {0, 5}, twelve, {{0, 4}}},
        {"more columns than the sheet has", "1\t2\t3", {8, 0}, {{8, 0, "1"}, {9, 0, "2"}}, {{7, 0}}},
        {"a last line break on the last row", "a\r\n", {4, 9}, {{4, 9, "a"}}, {}},
        // Linux programs end lines with a bare LF; a lone CR ends one too.
        {"bare LF", "1\t2\n3\t4\n", {0, 0}, {{0, 0, "1"}, {1, 0, "2"}, {0, 1, "3"}, {1, 1, "4"}}, {{0, 2}}},
        {"lone CR", "a\rb", {0, 0}, {{0, 0, "a"}, {0, 1, "b"}}, {}},
        {"a NUL ends the text", QByteArray("a\0b\tc", 5), {0, 0}, {{0, 0, "a"}}, {{1, 0}}},
        {"code page 936 text",
         gridtest::Cp936("合并\t单元"),
         {0, 0},
         {{0, 0, gridtest::Cp936("合并")}, {1, 0, gridtest::Cp936("单元")}},
         {}},
    };
    // A fresh rig per case with every cell set to "old" tells a cell the paste did not reach apart
    // from one it wrote.
    for (const Case& c : cases) {
        ViewRig rig(10, 10);
        CKXGridSheet& s = *rig.sheet;
        for (int col = 0; col < 10; ++col)
            for (int row = 0; row < 10; ++row)
                s.SetCellText(col, row, "old");
        Select(s, c.at.Col, c.at.Row, c.at.Col, c.at.Row);
        rig.sink.Clear();
        rig.view.PasteText(c.text);
        for (const auto& [col, row, text] : c.expected)
            EXPECT_EQ(s.GetCellText(col, row), text) << c.name << " " << col << "," << row;
        for (const KXCELLPOS& cell : c.untouched)
            EXPECT_EQ(s.GetCellText(cell.Col, cell.Row), "old")
                << c.name << " " << cell.Col << "," << cell.Row;
        // Pasting sends neither edit nor selection events.
        EXPECT_TRUE(rig.sink.edits.empty()) << c.name;
        EXPECT_TRUE(rig.sink.selections.empty()) << c.name;
    }
}

// Pasting writes covered and read-only cells, repaints once, and runs past the selection.
TEST(GridClipboard, PasteWritesEveryCell) {
    ViewRig rig(10, 10);
    CKXGridSheet& s = *rig.sheet;
    s.MergeCells(0, 0, 1, 0);
    s.SetReadOnly(0, 1, 0, 1, true);
    Select(s, 0, 0, 1, 0);
    ViewRig::Settle();
    PaintCounter counter(rig.view.viewport());
    QByteArray many;
    for (int r = 0; r < 10; ++r)
        many += "a\tb\tc\td\te\tf\tg\th\ti\tj\r\n";
    // The first line also writes the covered cell (1,0) of the merge, the second the read-only
    // (0,1), and the ten full lines then run from row 2 on, so row 9 takes the eighth of them and
    // column 9 gets j, far past the one-row selection.
    rig.view.PasteText(QByteArray("m\tcovered\r\nreadonly\r\n") + many);
    ViewRig::Settle();
    // All of these writes come out as a single paint.
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(s.GetCellText(0, 0), "m");
    EXPECT_EQ(s.GetCellText(1, 0), "covered");
    EXPECT_EQ(s.GetCellText(0, 1), "readonly");
    EXPECT_EQ(s.GetCellText(9, 9), "j");
}

TEST(GridClipboard, PasteFromTheClipboard) {
    ViewRig rig(10, 10);
    CKXGridSheet& s = *rig.sheet;
    Select(s, 2, 3, 2, 3);
    // The clipboard text is turned into code page 936 before pasting, and a bare LF starts the
    // next row.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("中\tb\nc"));
    rig.view.PasteFromClipboard();
    EXPECT_EQ(s.GetCellText(2, 3), gridtest::Cp936("中"));
    EXPECT_EQ(s.GetCellText(3, 3), "b");
    EXPECT_EQ(s.GetCellText(2, 4), "c");

    // A character code page 936 cannot hold: the notice, and no cell changes.
    kxtest::ScriptedDialogService dialogs;
    // The scope routes the notice to dialogs for the rest of the test.
    const kx::ScopedDialogService scope(dialogs);
    dialogs.ExpectMessage(QMessageBox::Ok);
    // The emoji has no code page 936 form, so the whole paste is refused and even x does not reach
    // (2,3).
    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\ty😀"));
    rig.view.PasteFromClipboard();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.Calls()[0].text, QString::fromUtf8("输入的内容含有无法保存的字符：😀"));
    EXPECT_EQ(s.GetCellText(2, 3), gridtest::Cp936("中"));
    EXPECT_EQ(s.GetCellText(3, 3), "b");

    // An empty clipboard, or no sheet: nothing.
    QGuiApplication::clipboard()->clear();
    // With an empty clipboard the earlier texts stay.
    rig.view.PasteFromClipboard();
    EXPECT_EQ(s.GetCellText(2, 3), gridtest::Cp936("中"));
    // Nothing is checked for the bare editor beyond the call returning.
    CKXGridEditor bare;
    QGuiApplication::clipboard()->setText("q");
    bare.PasteFromClipboard();
}

// Every change of the clipboard, by anyone, fires CanPast while a sheet is shown.
TEST(GridClipboard, CanPast) {
    ViewRig rig(4, 4);
    rig.sink.Clear();
    // The clipboard is set directly, not through the view, and CanPast still fires.
    QGuiApplication::clipboard()->setText("one");
    EXPECT_EQ(rig.sink.canPasts, 1);
    // With no sheet attached the change goes unreported.
    rig.view.AttachSheet(nullptr);
    QGuiApplication::clipboard()->setText("two");
    EXPECT_EQ(rig.sink.canPasts, 1);
    rig.view.AttachSheet(rig.sheet.get());
    {
        // The connection goes with the view.
        CKXGridEditor gone;
        // A second view is attached and detached inside this block; once it is destroyed, the next
        // change must reach only the rig's sink, raising its count to 2.
        gridtest::RecordingSink goneSink;
        gone.SetEventSink(&goneSink);
        gone.AttachSheet(rig.sheet.get());
        gone.AttachSheet(nullptr);
    }
    QGuiApplication::clipboard()->setText("three");
    EXPECT_EQ(rig.sink.canPasts, 2);
}

// The fuzz harness over its seeds and whatever it found: pasted text copies back and pastes
// again to the same bytes.
TEST(GridClipboard, FuzzSeedsAndFindingsReplay) {
    // Each file's bytes from both folders go through fuzzGridClipOne as one input.
    int inputs = 0;
    for (const char* folder : {"/gridclip-seeds", "/gridclip-findings"}) {
        QDirIterator it(QString(KX_GRID_FUZZ_DIR) + folder, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            fuzzGridClipOne(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            std::size_t(bytes.size()));
            ++inputs;
        }
    }
    // At least 11 inputs must be found, so a missing or emptied folder fails the test instead of
    // passing with nothing replayed.
    EXPECT_GE(inputs, 11);
}

} // namespace
