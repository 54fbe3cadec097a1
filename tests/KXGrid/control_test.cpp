// The grid control in this process: its member tables against the type library as transcribed by
// hand, SheetChange through every change of the sheet list and every load, the sheet, cell and
// range objects with their edge cases and stale uses, events and re-entry, and the window.
#include "CCellNumShowFmt.h"
#include "CKXGridApp.h"
#include "GridCtrlRig.h"
#include "KXGridDispatch.h"
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "kx/AtomicSave.h"
#include "kx/QtBytes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

using namespace kxcom;
using namespace KXGridLib;
using gridtest::GridRig;
using gridtest::ScodeOf;

namespace {

// ---------------------------------------------------------------------------------------------
// Member tables

std::string TypeName(VARTYPE vt, const std::string& declared) {
    // The type library's names, as the transcription spells them, map onto variant types.
    static const std::map<std::string, VARTYPE> types{
        {"void", VT_EMPTY},
        {"short", VT_I2},
        {"long", VT_I4},
        {"BOOL", VT_BOOL},
        {"BSTR", VT_BSTR},
        {"BSTR*", VT_BYREF_BSTR},
        {"OLE_COLOR", VT_UI4},
        {"HorzAlignType", VT_I4},
        {"VertAlignType", VT_I4},
        {"SelectMode", VT_I4},
        {"IUnknown*", VT_UNKNOWN},
        {"IKXGridSheetInf*", VT_DISPATCH},
        {"IKXCellInf*", VT_DISPATCH},
        {"IKXCellRangeInf*", VT_DISPATCH},
    };
    // The result equals declared only when the name is known and maps to vt, so the caller's
    // EXPECT_EQ against declared prints an explanation on a mismatch; for example "long" with
    // VT_I2 yields "long is not vt 2", and an unlisted name yields "unknown type ...".
    const auto it = types.find(declared);
    if (it == types.end())
        return "unknown type " + declared;
    return it->second == vt ? declared : declared + " is not vt " + std::to_string(vt);
}

// std::getline never produces a trailing empty field, so one is appended when text ends in sep:
// "a,b," gives {"a","b",""} and "," gives {"",""}. An empty text gives an empty vector, which the
// caller relies on for a member with no parameters.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, sep);)
        out.push_back(part);
    if (!text.empty() && text.back() == sep)
        out.emplace_back();
    return out;
}

// Spells each MemberKind as column four of members.csv does. "?" is returned only for a value
// outside the enum, and it never matches a CSV entry.
std::string KindName(MemberKind k) {
    switch (k) {
    case MemberKind::Method:
        return "method";
    case MemberKind::GetPut:
        return "getput";
    case MemberKind::Get:
        return "get";
    case MemberKind::Put:
        return "put";
    }
    return "?";
}

// Each non-comment row of members.csv is interface, dispid, name, kind, parameter types joined by
// ';', and return type. The member is found by dispid and checked field by field. Its name must
// also resolve back to the same dispid through IdOfName.
TEST(KxGridMembers, TablesEqualTheTypeLibraryTranscription) {
    const std::map<std::string, const DispInterface*> interfaces{
        {"_DKXGrid", &KXGridDispatch::Grid()},
        {"_DKXGridEvents", &KXGridDispatch::GridEvents()},
        {"IKXGridSheetInf", &KXGridDispatch::Sheet()},
        {"IKXCellInf", &KXGridDispatch::Cell()},
        {"IKXCellRangeInf", &KXGridDispatch::CellRange()},
    };
    std::ifstream csv(KX_GRID_TEST_DIR "/members.csv");
    ASSERT_TRUE(csv);
    std::map<std::string, std::size_t> rows;
    for (std::string line; std::getline(csv, line);) {
        // Blank lines and lines starting with '#' are not members and do not count toward the
        // per-interface totals.
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = Split(line, ',');
        // Parameters are separated by ';', so a well-formed row always splits into exactly six
        // comma fields.
        ASSERT_EQ(f.size(), 6u) << line;
        const auto itf = interfaces.find(f[0]);
        ASSERT_NE(itf, interfaces.end()) << line;
        // Lookup is by dispid, so a dispid missing from the table fails the ASSERT rather than the
        // name check.
        const Member* m = itf->second->Find(std::stoi(f[1]));
        ASSERT_TRUE(m) << line;
        // These row counts, compared with both the fixed totals and each table's size below, catch
        // members present in a table but absent from the CSV, as well as the reverse.
        ++rows[f[0]];
        EXPECT_EQ(m->name, f[2]) << line;
        EXPECT_EQ(KindName(m->kind), f[3]) << line;
        // An empty parameter field means no parameters. Splitting "" would also give none, but the
        // explicit check keeps the intent plain.
        const std::vector<std::string> params = f[4].empty() ? std::vector<std::string>{} : Split(f[4], ';');
        ASSERT_EQ(m->paramCount, params.size()) << line;
        for (std::size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ(TypeName(m->params[i], params[i]), params[i]) << line;
        EXPECT_EQ(TypeName(m->type, f[5]), f[5]) << line;
        // Round trip: the CSV name, converted to a BSTR, must map to the dispid of the member
        // found by number.
        DISPID byName = 0;
        EXPECT_EQ(itf->second->IdOfName(Utf8ToBstr(f[2]), &byName), S_OK);
        EXPECT_EQ(byName, m->dispid) << line;
    }
    // Fixed member totals per interface. A member added to a table without a CSV row breaks both
    // this comparison and the size check below.
    const std::map<std::string, std::size_t> counts{{"_DKXGrid", 24},
                                                    {"_DKXGridEvents", 6},
                                                    {"IKXGridSheetInf", 25},
                                                    {"IKXCellInf", 28},
                                                    {"IKXCellRangeInf", 29}};
    EXPECT_EQ(rows, counts);
    for (const auto& [name, itf] : interfaces)
        EXPECT_EQ(itf->members.size(), counts.at(name)) << name;
}

// ---------------------------------------------------------------------------------------------
// The sheet list and SheetChange

QByteArray Name(const GridRig& rig, std::size_t i) {
    // The raw stored name bytes. Tests that use non-ASCII names decode them with kx::FromCp936
    // before comparing.
    return rig.Ctrl().Sheets()[i]->SheetName;
}

// A, B, C added, then the current sheet chosen; the events of this are forgotten.
void AddABC(GridRig& rig, std::int16_t current) {
    // Three 3×3 sheets. Each AddSheet fires its own SheetChange, which TakeSheetChanges below
    // discards.
    for (const char* n : {"A", "B", "C"})
        rig.grid.AddSheet(QString::fromLatin1(n), 3, 3);
    // Choosing the current sheet after all three exist lets each row start from any of indexes 0,
    // 1 or 2.
    rig.grid.SetCurSheet(current);
    rig.TakeSheetChanges();
}

// Each row builds a list, applies one member and compares the SheetChange arguments fired, the
// resulting names and the current index. For example, with C current, DeleteSheet(0) shifts C to
// index 1 and fires 1. Deleting a sheet after the current one still fires the unchanged index 0.
TEST(KxGridSheetChange, AddingSelectingAndDeleting) {
    struct Row {
        const char* what;
        int start; // -1: an empty control; 1: one sheet A; else A, B, C with this current (index)
        std::function<void(KxGrid&)> act;
        std::vector<int> events;
        std::vector<const char*> names;
        int current;
    };
    const Row rows[] = {
        {"AddSheet on an empty control", -1, [](KxGrid& g) { g.AddSheet("甲", 2, 2); }, {0}, {"甲"}, 0},
        {"C current, DeleteSheet(0)", 2, [](KxGrid& g) { g.DeleteSheet(0); }, {1}, {"B", "C"}, 1},
        {"C current, DeleteSheet(2)", 2, [](KxGrid& g) { g.DeleteSheet(2); }, {1}, {"A", "B"}, 1},
        {"B current, DeleteSheet(1)", 1, [](KxGrid& g) { g.DeleteSheet(1); }, {1}, {"A", "C"}, 1},
        {"A current, DeleteSheet(2): after the current",
         0,
         [](KxGrid& g) { g.DeleteSheet(2); },
         {0},
         {"A", "B"},
         0},
        {"A current, DeleteSheet(1)", 0, [](KxGrid& g) { g.DeleteSheet(1); }, {0}, {"A", "C"}, 0},
        {"SetCurSheet(count)", 0, [](KxGrid& g) { g.SetCurSheet(3); }, {}, {"A", "B", "C"}, 0},
        {"SetCurSheet(-1)", 0, [](KxGrid& g) { g.SetCurSheet(-1); }, {}, {"A", "B", "C"}, 0},
        {"SetCurSheet(current)", 1, [](KxGrid& g) { g.SetCurSheet(1); }, {1}, {"A", "B", "C"}, 1},
        {"DeleteAllSheet", 1, [](KxGrid& g) { g.DeleteAllSheet(); }, {-1}, {}, -1},
        {"AddSheet with zero counts",
         1,
         [](KxGrid& g) { g.AddSheet("空", 0, 0); },
         {3},
         {"A", "B", "C", "空"},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GridRig rig;
        // Any start of zero or more gets the three sheets A, B, C with that index current. Only -1
        // leaves the control empty.
        if (row.start >= 0)
            AddABC(rig, static_cast<std::int16_t>(row.start));
        // No try here: the out-of-range SetCurSheet rows are expected to return quietly, fire
        // nothing and keep the current sheet.
        row.act(rig.grid);
        // DeleteAllSheet fires -1, matching Current() of -1 once no sheet is left. A zero-by-zero
        // AddSheet is accepted and becomes current at index 3.
        EXPECT_EQ(rig.TakeSheetChanges(), row.events);
        ASSERT_EQ(rig.Ctrl().Sheets().size(), row.names.size());
        for (std::size_t i = 0; i < row.names.size(); ++i)
            EXPECT_EQ(kx::FromCp936(Name(rig, i)), QString::fromUtf8(row.names[i]));
        EXPECT_EQ(rig.Ctrl().Current(), row.current);
        // The model's Current() and the automation member GetCurSheetIndex must agree for every
        // row.
        EXPECT_EQ(rig.grid.GetCurSheetIndex(), row.current);
        // After each change the tab strip must still list the same sheets as the model.
        rig.ExpectTabsMatch();
    }
}

// Each refused call must raise DISP_E_EXCEPTION carrying E_INVALIDARG. It must also leave the
// count, the current index and the tabs as they were, with no SheetChange fired.
TEST(KxGridSheetChange, RefusalsChangeNothingAndFireNothing) {
    struct Row {
        const char* what;
        bool oneSheet;
        std::function<void(KxGrid&)> act;
    };
    const Row rows[] = {
        {"one sheet, DeleteSheet(1)", true, [](KxGrid& g) { g.DeleteSheet(1); }},
        {"DeleteSheet(-1)", false, [](KxGrid& g) { g.DeleteSheet(-1); }},
        {"DeleteSheet(count)", false, [](KxGrid& g) { g.DeleteSheet(3); }},
        {"AddSheet with -1 columns", false, [](KxGrid& g) { g.AddSheet("X", -1, 3); }},
        {"AddSheet with 257 columns", false, [](KxGrid& g) { g.AddSheet("X", 257, 3); }},
        {"AddSheet with 65537 rows", false, [](KxGrid& g) { g.AddSheet("X", 3, 65537); }},
        {"AddSheet with a name code page 936 cannot hold", false, [](KxGrid& g) { g.AddSheet("表😀", 3, 3); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GridRig rig;
        if (row.oneSheet)
            rig.grid.AddSheet("A", 3, 3);
        else
            AddABC(rig, 1);
        // Clears the events of setup, including the single AddSheet of the one-sheet case, so only
        // the act's events remain.
        rig.TakeSheetChanges();
        const std::size_t count = rig.Ctrl().Sheets().size();
        const std::int16_t current = rig.Ctrl().Current();
        try {
            row.act(rig.grid);
            // Reached only when the act returned normally, which counts as a failure for every row
            // of this table.
            ADD_FAILURE() << "no error";
        } catch (const KxOleError& e) {
            // The error surfaces as a dispatch exception; the specific reason is carried in the
            // scode.
            EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
            EXPECT_EQ(e.scode(), E_INVALIDARG);
        }
        EXPECT_TRUE(rig.TakeSheetChanges().empty());
        EXPECT_EQ(rig.Ctrl().Sheets().size(), count);
        EXPECT_EQ(rig.Ctrl().Current(), current);
        rig.ExpectTabsMatch();
    }
    // The message of a text the code page cannot hold names the character.
    GridRig rig(GridRig::Window::None);
    // The refusal itself is already asserted by the table above, so this block only checks the
    // message when the exception arrives.
    try {
        rig.grid.AddSheet("表😀", 3, 3);
    } catch (const KxOleError& e) {
        EXPECT_STREQ(e.what(), "文本含有无法保存的字符：😀");
    }
}

// Indexes -1 and the count (1 after one add) answer a null object rather than an error, as does
// GetCurSheet on an empty control.
TEST(KxGridSheetChange, GetSheetAnswersNullOutsideTheList) {
    GridRig rig(GridRig::Window::None);
    EXPECT_FALSE(rig.grid.GetCurSheet());
    EXPECT_FALSE(rig.grid.GetSheet(0));
    rig.grid.AddSheet("A", 1, 1);
    EXPECT_FALSE(rig.grid.GetSheet(-1));
    EXPECT_FALSE(rig.grid.GetSheet(1));
    EXPECT_EQ(rig.grid.GetSheet(0).SheetName(), "A");
    EXPECT_EQ(rig.grid.GetCurSheet().SheetName(), "A");
}

// Each test gets its own temporary directory, removed when the fixture is destroyed.
class KxGridLoads : public testing::Test {
protected:
    // Path("") names the directory itself; the tests use it where a folder is passed as if it were
    // a file.
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Writes raw bytes; ASSERT in a void helper ends only this helper on failure.
    void Write(const char* name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A workbook of n sheets "S0".. written by the model directly.
    void WriteWorkbook(const char* name, int n) const {
        // Builds n sheets straight in the model, so the files do not depend on the control's own
        // save members.
        KXSheetList sheets;
        for (int i = 0; i < n; ++i)
            sheets.push_back(std::make_shared<CKXGridSheet>("S" + QByteArray::number(i), 2, 2, 80, 19, 0));
        // The same sheets are saved in both the binary form and, alongside as name + ".xml", the
        // XML form. Both load tests thus start from identical content.
        ASSERT_TRUE(SaveWorkbook(Path(name), sheets));
        ASSERT_TRUE(SaveWorkbookXml(Path(name) + ".xml", sheets));
    }

    QTemporaryDir dir_;
};

// Every successful load replaces the list: it fires -1 then 0, or -1 twice for an empty workbook.
// Every failed load fires nothing, keeps A, B, C with B current and leaves its reason in
// LastError.
TEST_F(KxGridLoads, SucceedTwiceFireAndFailWithoutAChange) {
    WriteWorkbook("two.pd", 2);
    WriteWorkbook("none.pd", 0);
    // The explicit length of 22 keeps the embedded zero bytes that a plain C string would cut
    // short.
    Write("corrupt.pd", QByteArray("\x09KXGRID1.0\x05\x00\x00\x00garbage", 22));
    // Truncated XML, used both as bad XML and as a file that is not a workbook.
    Write("bad.xml", "<KXGrid><SheetList><Sheet");
    // The same errno text is expected from every load of a missing file, whatever the format.
    const QString missing = kx::ErrnoReasonString(ENOENT);
    struct Row {
        const char* what;
        DISPID member;
        QString path;
        bool ok;
        std::vector<int> events;
        std::vector<const char*> names;
        QString reason; // LastError afterwards
    };
    const Row rows[] = {
        {"Load of 2 sheets", GridId::Load, Path("two.pd"), true, {-1, 0}, {"S0", "S1"}, ""},
        {"Load of 0 sheets", GridId::Load, Path("none.pd"), true, {-1, -1}, {}, ""},
        {"Load of a missing file", GridId::Load, Path("missing.pd"), false, {}, {"A", "B", "C"}, missing},
        {"Load of a folder",
         GridId::Load,
         Path(""),
         false,
         {},
         {"A", "B", "C"},
         kx::ErrnoReasonString(EISDIR)},
        {"Load of a corrupt file",
         GridId::Load,
         Path("corrupt.pd"),
         false,
         {},
         {"A", "B", "C"},
         "不是表格文件，或文件已损坏"},
        {"LoadFromXmlFile of 2 sheets",
         GridId::LoadFromXmlFile,
         Path("two.pd.xml"),
         true,
         {-1, 0},
         {"S0", "S1"},
         ""},
        {"LoadFromXmlFile of a missing file",
         GridId::LoadFromXmlFile,
         Path("missing.xml"),
         false,
         {},
         {"A", "B", "C"},
         missing},
        {"LoadFromXmlFile of bad XML",
         GridId::LoadFromXmlFile,
         Path("bad.xml"),
         false,
         {},
         {"A", "B", "C"},
         "不是表格的XML文件，或文件已损坏"},
        {"LoadFromXlsFile of a file that is no workbook",
         GridId::LoadFromXlsFile,
         Path("bad.xml"),
         false,
         {},
         {"A", "B", "C"},
         "不是Excel 97-2003工作簿"},
        {"LoadFromXlsFile of a missing file",
         GridId::LoadFromXlsFile,
         Path("missing.xls"),
         false,
         {},
         {"A", "B", "C"},
         missing},
        {"LoadFromWWWXmlFile of a URL ending in a slash",
         GridId::LoadFromWWWXmlFile,
         "http://127.0.0.1:9/",
         false,
         {},
         {"A", "B", "C"},
         "无法下载该地址的表格XML文件，或文件已损坏"},
    };
    // Each row starts from a fresh control holding A, B, C with index 1 current.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GridRig rig;
        AddABC(rig, 1);
        // The call goes through IDispatch with the path as a BSTR, so the member tables' argument
        // handling is exercised too.
        const Variant result =
            Call(rig.disp.Get(), row.member, DISPATCH_METHOD, {Variant::Str(row.path.toStdU16String())});
        // Loads answer a boolean rather than raising an error; the failure detail is read from
        // LastError.
        EXPECT_EQ(result, Variant::Bool(row.ok));
        EXPECT_EQ(rig.grid.LastError(), row.reason);
        EXPECT_EQ(rig.TakeSheetChanges(), row.events);
        ASSERT_EQ(rig.Ctrl().Sheets().size(), row.names.size());
        for (std::size_t i = 0; i < row.names.size(); ++i)
            EXPECT_EQ(Name(rig, i), row.names[i]);
        // Current after the call: -1 for a successful empty load, 0 for any other success, and the
        // untouched 1 after a failure.
        EXPECT_EQ(rig.Ctrl().Current(), row.ok ? (row.names.empty() ? -1 : 0) : 1);
        rig.ExpectTabsMatch();
    }
}

// The caller owns the libxml2 document. The control only reads from and appends to it through the
// wrapper.
TEST_F(KxGridLoads, CallersXmlDocument) {
    GridRig rig(GridRig::Window::None);
    rig.grid.AddSheet("A", 2, 2);
    rig.grid.AddSheet("B", 2, 2);
    // The document starts without a root; the root element checked below must therefore come from
    // the saves.
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    {
        // Scoped so that dom is released before the document it wraps is freed.
        const ComPtr<IKxXmlDomDocument> dom = WrapXmlDocument(doc);
        // Twice: two SheetList elements; loading reads the first.
        EXPECT_TRUE(rig.grid.SaveToXmlDOM(dom.Get()));
        // Between the saves A is deleted, so the first SheetList holds A and B and the second
        // holds only B.
        rig.grid.DeleteSheet(0);
        EXPECT_TRUE(rig.grid.SaveToXmlDOM(dom.Get()));
        int lists = 0;
        // Counts the element children of the root, one per save.
        for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next)
            lists += n->type == XML_ELEMENT_NODE;
        EXPECT_EQ(lists, 2);
        rig.TakeSheetChanges();
        // Two sheets after loading show that the first SheetList, the one holding A and B, was
        // read.
        EXPECT_TRUE(rig.grid.LoadFromXmlDOM(dom.Get()));
        EXPECT_EQ(rig.TakeSheetChanges(), (std::vector<int>{-1, 0}));
        EXPECT_EQ(rig.grid.GetSheetCount(), 2);
        // An object that is no XML document: false, nothing changes.
        const auto other = KxEventSink::Create({});
        EXPECT_FALSE(rig.grid.LoadFromXmlDOM(other.Get()));
        EXPECT_FALSE(rig.grid.SaveToXmlDOM(other.Get()));
        EXPECT_FALSE(rig.grid.LoadFromXmlDOM(nullptr));
        EXPECT_TRUE(rig.TakeSheetChanges().empty());
        EXPECT_EQ(rig.grid.GetSheetCount(), 2);
    }
    // Freed only after the block has released the wrapper.
    xmlFreeDoc(doc);
}

// LastError starts empty, is set by each failing file member and cleared by a successful one.
TEST_F(KxGridLoads, SavesAnswerFalseOnFailure) {
    GridRig rig(GridRig::Window::None);
    rig.grid.AddSheet("A", 2, 2);
    // Each failure's reason is the control's LastError until the next file member.
    const QString missing = Path("no/such/folder/file");
    EXPECT_EQ(rig.grid.LastError(), "");
    EXPECT_FALSE(rig.grid.Save(missing));
    EXPECT_EQ(rig.grid.LastError(), kx::ErrnoReasonString(ENOENT));
    // Path("") is the temporary directory itself.
    EXPECT_FALSE(rig.grid.SaveToXmlFile(Path("")));
    EXPECT_EQ(rig.grid.LastError(), kx::ErrnoReasonString(EISDIR)) << "a folder is no file to replace";
    // The XLS save reports the same missing-folder reason as the binary save.
    EXPECT_FALSE(rig.grid.SaveToXlsFile(missing));
    EXPECT_EQ(rig.grid.LastError(), kx::ErrnoReasonString(ENOENT));
    // Success clears the previous reason.
    EXPECT_TRUE(rig.grid.Save(Path("ok.pd")));
    EXPECT_EQ(rig.grid.LastError(), "");
    EXPECT_TRUE(rig.grid.SaveToXmlFile(Path("ok.xml")));
}

// ---------------------------------------------------------------------------------------------
// Objects

std::vector<int> Corners(const KxCellRange& r) {
    // Order is left, top, right, bottom, matching every expected vector in these tests.
    return {r.Left(), r.Top(), r.Right(), r.Bottom()};
}

// The grid starts at 10×10. Inserts and merges change it as the test goes, and each later
// expectation depends on the counts left by the earlier steps.
TEST(KxGridObjects, CellsAndRangesAsThePartsEdgeCasesSay) {
    GridRig rig;
    const KxGridSheet sheet = rig.grid.AddSheet("S", 10, 10);
    // Three columns at 2 occupy columns 2..4 over the full height of rows 0..9, leaving 13
    // columns.
    EXPECT_EQ(Corners(sheet.InsertCol(2, 3)), (std::vector<int>{2, 0, 4, 9}));
    // Three rows at 2 span the 13 columns 0..12, leaving 13 rows; row 12 is the last.
    EXPECT_EQ(Corners(sheet.InsertRow(2, 3)), (std::vector<int>{0, 2, 12, 4}));
    // A position past the end inserts at the end: the range names what was inserted.
    EXPECT_EQ(Corners(sheet.InsertCol(99, 2)), (std::vector<int>{13, 0, 14, 12}));
    // 10 + 3 + 2 columns.
    EXPECT_EQ(sheet.GetColCnt(), 15);
    // A refused insert still answers its range.
    EXPECT_EQ(Corners(sheet.InsertCol(-5, 2)), (std::vector<int>{-5, 0, -4, 12}));
    EXPECT_EQ(sheet.GetColCnt(), 15);

    // Merges columns 1..3 and rows 1..3.
    sheet.SelectCellRange(1, 1, 3, 3).SetMergeCell(true);
    // Any cell inside a merge answers the merge's top-left cell, here column 1, row 1.
    const KxCell inMerge = sheet.GetCell(2, 2);
    EXPECT_EQ(inMerge.Col(), 1);
    EXPECT_EQ(inMerge.Row(), 1);
    EXPECT_TRUE(inMerge.IsMergeCell());
    EXPECT_FALSE(sheet.GetCell(5, 5).IsMergeCell());
    // A band crossing the merge grows to hold it.
    EXPECT_EQ(Corners(sheet.InsertCol(2, 1)), (std::vector<int>{1, 0, 4, 12}));
    // Half the merge (now B2:E4) selected gives the whole merge.
    EXPECT_EQ(Corners(sheet.SelectCellRange(3, 3, 5, 5)), (std::vector<int>{1, 1, 5, 5}));
    // Corners outside the sheet are clipped before the merges are taken in.
    EXPECT_EQ(Corners(sheet.SelectCellRange(500, -7, 2, 4)), (std::vector<int>{1, 0, 15, 4}));
    // Clipped to column 0 and to row 12, the last of 13 rows.
    const KxCell focus = sheet.SetFocusCell(-3, 400);
    EXPECT_EQ(std::pair(focus.Col(), focus.Row()), std::pair(0, 12));

    const KxCell cell = sheet.GetCell(6, 6);
    const std::uint32_t background = cell.BgClr();
    // Setting the foreground must leave the background untouched.
    cell.SetFgClr(0x0000FF);
    EXPECT_EQ(cell.FgClr(), 0x0000FFu);
    EXPECT_EQ(cell.BgClr(), background);
    // The value set reads back as the active palette's Base colour, packed with red in the low
    // byte, then green, then blue.
    cell.SetBgClr(0x80000005);
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(cell.BgClr(), std::uint32_t(base.red()) | std::uint32_t(base.green()) << 8 |
                                std::uint32_t(base.blue()) << 16);

    // A range object keeps the corners it was made with after the selection moves on.
    const KxCellRange before = sheet.SelectCellRange(7, 7, 8, 8);
    sheet.SelectCellRange(9, 9, 9, 9);
    EXPECT_EQ(Corners(before), (std::vector<int>{7, 7, 8, 8}));
    // GetCurCellRange answers the newest selection.
    EXPECT_EQ(Corners(sheet.GetCurCellRange()), (std::vector<int>{9, 9, 9, 9}));

    // BorderAll is a put-only property and Left a get-only one. Calling the wrong direction
    // through IDispatch gives the control errors for unsupported get and set.
    EXPECT_EQ(ScodeOf([&] { Call(before.dispatch(), RangeId::BorderAll, DISPATCH_PROPERTYGET); }),
              CTL_E_GETNOTSUPPORTED);
    EXPECT_EQ(
        ScodeOf([&] { Call(before.dispatch(), RangeId::Left, DISPATCH_PROPERTYPUT, {Variant::I4(1)}); }),
        CTL_E_SETNOTSUPPORTED);
    // Setting BorderAll on a 2×2 range sets all four borders of every cell in it, the inner edges
    // included.
    before.SetBorderAll(1);
    for (const auto& [c, r] : {std::pair{7, 7}, {8, 7}, {7, 8}, {8, 8}}) {
        const KxCell k = sheet.GetCell(c, r);
        EXPECT_EQ(std::vector<int>({k.LeftBorder(), k.TopBorder(), k.RightBorder(), k.BottomBorder()}),
                  std::vector<int>({1, 1, 1, 1}));
    }

    // Unchecked coordinates: the object is made, using it is the invalid-argument error, and
    // a range setter ignores a range outside the sheet.
    const KxCell outside = sheet.GetCell(500, 500);
    // The coordinate is reported as given, not clipped.
    EXPECT_EQ(outside.Col(), 500);
    EXPECT_EQ(ScodeOf([&] { (void)outside.Text(); }), E_INVALIDARG);
    EXPECT_EQ(ScodeOf([&] { outside.SetFontBold(true); }), E_INVALIDARG);
    // The range from the refused insert lies at columns -5..-4; the setter returns S_OK and
    // changes nothing.
    EXPECT_EQ(ScodeOf([&] { sheet.InsertCol(-5, 2).SetBorderAll(1); }), S_OK);
    // Column indexes run 0..15, so 16 is one past the end.
    EXPECT_EQ(ScodeOf([&] { sheet.GetColWidth(16); }), E_INVALIDARG);
    // Two columns from 15 would reach column 16, past the end, and the whole call is refused.
    EXPECT_EQ(ScodeOf([&] { sheet.DeleteCol(15, 2); }), E_INVALIDARG);
}

TEST(KxGridObjects, TextPropertiesAndTheirRefusals) {
    GridRig rig;
    const KxGridSheet sheet = rig.grid.AddSheet("数据", 4, 4);
    const KxCell cell = sheet.GetCell(1, 1);
    // The CR LF pair is stored and read back unchanged.
    cell.SetText("甲\r\n乙");
    EXPECT_EQ(cell.Text(), "甲\r\n乙");
    // The model holds the code page 936 encoding of the text, not UTF-16.
    EXPECT_EQ(rig.Ctrl().Sheets()[0]->GetCellText(1, 1), kx::ToCp936("甲\r\n乙").value());
    // A character code page 936 cannot hold: the invalid-argument error, nothing changes.
    try {
        // The refusal's message names the character that cannot be encoded, and the cell keeps its
        // old text.
        cell.SetText("丙😀");
        ADD_FAILURE();
    } catch (const KxOleError& e) {
        EXPECT_EQ(e.scode(), E_INVALIDARG);
        EXPECT_STREQ(e.what(), "文本含有无法保存的字符：😀");
    }
    EXPECT_EQ(cell.Text(), "甲\r\n乙");
    // The arguments are name, bold, italic, underline and size, as the reads below confirm.
    cell.SetFont("黑体", true, true, false, 14);
    EXPECT_EQ(cell.FontName(), "黑体");
    EXPECT_TRUE(cell.FontBold() && cell.FontItalic() && !cell.FontUnderline());
    EXPECT_EQ(cell.FontSize(), 14);
    cell.SetHorzAlign(KXGridLib::haRight);
    cell.SetVertAlign(KXGridLib::vaBottom);
    EXPECT_EQ(cell.HorzAlign(), KXGridLib::haRight);
    EXPECT_EQ(cell.VertAlign(), KXGridLib::vaBottom);

    // The sheet's name and its tab.
    sheet.SetSheetName("新名字");
    EXPECT_EQ(sheet.SheetName(), "新名字");
    // Renaming a sheet must also rename its tab.
    rig.ExpectTabsMatch();

    // SelectMode takes 0, 1 and 2 only; ReadOnly any value.
    rig.grid.SetSelectMode(smRow);
    EXPECT_EQ(rig.grid.SelectMode(), smRow);
    // An out-of-range mode is refused and the previous mode stays.
    EXPECT_EQ(ScodeOf([&] { rig.grid.SetSelectMode(static_cast<SelectModeType>(3)); }), E_INVALIDARG);
    EXPECT_EQ(rig.grid.SelectMode(), smRow);
    // Put through IDispatch with 7 to show that any non-zero integer reads back as true, both from
    // the member and from the view.
    Call(rig.disp.Get(), GridId::ReadOnly, DISPATCH_PROPERTYPUT, {Variant::I4(7)});
    EXPECT_TRUE(rig.grid.ReadOnly());
    EXPECT_TRUE(rig.View()->IsReadOnly());
}

// Every member of each object, called on a stale object, answers the stale error.
void ExpectAllStale(IDispatch* object, const DispInterface& itf, const char* what) {
    for (const Member& m : itf.members) {
        const bool put = m.kind == MemberKind::Put;
        const std::uint16_t flags = put                            ? DISPATCH_PROPERTYPUT
                                    : m.kind == MemberKind::Method ? DISPATCH_METHOD
                                                                   : DISPATCH_PROPERTYGET;
        // Get and GetPut members are read without arguments. Only Put is written, with its single
        // value.
        std::vector<Variant> args(put ? 1u : (m.kind == MemberKind::Method ? m.paramCount : 0u));
        Variant result;
        ExcepInfo excep;
        const HRESULT hr = object->Invoke(m.dispid, flags, args.data(),
                                          static_cast<std::uint32_t>(args.size()), &result, &excep, nullptr);
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << what << " " << m.name;
        EXPECT_EQ(excep.scode, RPC_E_DISCONNECTED) << what << " " << m.name;
        EXPECT_EQ(BstrToUtf8(excep.description), "对象已失效") << what << " " << m.name;
    }
}

// Each entry ends the life of the sheet behind the objects in a different way: deleting it,
// clearing all, replacing the list by a load, closing the control, or the control's final release.
TEST(KxGridObjects, ObjectsOutlivingTheirSheetOrControlAnswerTheStaleError) {
    const std::function<void(GridRig&)> ends[] = {
        [](GridRig& rig) { rig.grid.DeleteSheet(0); },
        [](GridRig& rig) { rig.grid.DeleteAllSheet(); },
        [](GridRig& rig) {
            QTemporaryDir dir;
            ASSERT_TRUE(rig.grid.Save(dir.filePath("w.pd")));
            ASSERT_TRUE(rig.grid.Load(dir.filePath("w.pd")));
        },
        [](GridRig& rig) { rig.control->Close(); },
        [](GridRig& rig) { rig.Release(); }, // the control's final release
    };
    int i = 0;
    for (const auto& end : ends) {
        SCOPED_TRACE(i++);
        // Declared outside the rig's scope so the objects outlive the control and are checked
        // again after it is gone.
        KxGridSheet sheet;
        KxCell cell;
        KxCellRange range;
        {
            GridRig rig;
            sheet = rig.grid.AddSheet("S", 3, 3);
            cell = sheet.GetCell(1, 1);
            range = sheet.GetCurCellRange();
            // Three wrappers (sheet, cell and range) are alive on this sheet.
            EXPECT_EQ(rig.Ctrl().Sheets()[0]->InfCount, 3);
            end(rig);
            ExpectAllStale(sheet.dispatch(), KXGridDispatch::Sheet(), "sheet");
            ExpectAllStale(cell.dispatch(), KXGridDispatch::Cell(), "cell");
            ExpectAllStale(range.dispatch(), KXGridDispatch::CellRange(), "range");
        }
        // Still stale after the rig has gone, and the releases are clean.
        ExpectAllStale(cell.dispatch(), KXGridDispatch::Cell(), "cell");
    }
    // All wrappers were released by the end of the loop, so the module reports that it can unload.
    EXPECT_EQ(CKXGridApp::CanUnloadNow(), S_OK);
}

// InfCount drops as each wrapper is released. The temporaries made inside the loops are gone by
// the check at 601, where only sheet and current remain; after the block none do.
TEST(KxGridObjects, InfCountFollowsThePresetDataWindowsScript) {
    GridRig rig;
    {
        // As the preset-data window imports a legacy file and reads a chosen row.
        rig.grid.DeleteAllSheet();
        const KxGridSheet sheet = rig.grid.AddSheet("客户", 3, 4);
        for (int c = 0; c < 3; ++c) {
            sheet.SetColWidth(c, 90 + c);
            for (int r = 0; r < 4; ++r) {
                sheet.SetRowHeight(r, 20);
                sheet.GetCell(c, r).SetText(QStringLiteral("R%1C%2").arg(r).arg(c));
            }
        }
        rig.grid.SetSelectMode(smRow);
        rig.grid.SetReadOnly(true);
        // In row mode, selecting one cell of row 2 puts the focus on row 2, which the script then
        // reads back.
        sheet.SelectCellRange(0, 2, 0, 2);
        const KxGridSheet current = rig.grid.GetCurSheet();
        const std::int32_t row = current.GetFocusCell().Row();
        QStringList pairs;
        // Pairs each header in row 0 with the chosen row's value.
        for (int c = 0; c < current.GetColCnt(); ++c)
            pairs << current.GetCell(c, 0).Text() + "=" + current.GetCell(c, row).Text();
        EXPECT_EQ(pairs.join(','), "R0C0=R2C0,R0C1=R2C1,R0C2=R2C2");
        EXPECT_EQ(rig.Ctrl().Sheets()[0]->InfCount, 2);
    }
    // Both named wrappers were released when the block closed.
    EXPECT_EQ(rig.Ctrl().Sheets()[0]->InfCount, 0);
}

// The range covers columns and rows 2..4. A focus outside the range presets the dialog from the
// range's top-left cell (2,2, percent with 3 decimals). A focus inside presets it from the focus
// cell (3,3, number with 4 decimals).
TEST(KxGridObjects, NumberFormatDialogPresetsFromTheFocusInsideTheRangeElseItsTopLeft) {
    GridRig rig;
    rig.Show();
    const KxGridSheet sheet = rig.grid.AddSheet("S", 6, 6);
    sheet.GetCell(2, 2).SetCellNumberFmt_Percent(0, 3);
    sheet.GetCell(3, 3).SetCellNumberFmt_Number(0, 4, 1, 0, 1);
    sheet.GetCell(0, 0).SetCellNumberFmt_DateTime(2);
    // Range cells other than (2,2) and (3,3) have no preset format. (0,0) is outside the range and
    // is used only as the outside focus.
    const KxCellRange range = sheet.SelectCellRange(2, 2, 4, 4);
    const CKXGridSheet& model = *rig.Ctrl().Sheets()[0];
    kxtest::ScriptedDialogService dialogs;
    const kx::ScopedDialogService scope(dialogs);
    // Cancelled first (nothing changes), then OK (the preset applies to the whole range).
    struct Row {
        const char* what;
        std::pair<int, int> focus;
        CKXDataShowStyle::Kind preset;
        int decimals;
        int answer;
    };
    for (const Row& row : {Row{"focus outside: the top-left cell", {0, 0}, CKXDataShowStyle::kPercent, 3, 2},
                           Row{"focus inside: the focus cell", {3, 3}, CKXDataShowStyle::kNumber, 4, 1}}) {
        SCOPED_TRACE(row.what);
        sheet.SetFocusCell(row.focus.first, row.focus.second);
        QWidget* owner = nullptr;
        // The script checks the preset and returns row.answer as the dialog's result. Per the
        // comment above, the first answer cancels and the second accepts.
        dialogs.ExpectExec([&](QDialog& dlg) {
            owner = dlg.parentWidget();
            auto* fmt = qobject_cast<CCellNumShowFmt*>(&dlg);
            EXPECT_TRUE(fmt);
            if (!fmt)
                return 2;
            EXPECT_EQ(fmt->Style.ShowFormat, row.preset);
            EXPECT_EQ(row.preset == CKXDataShowStyle::kPercent ? fmt->Style.Percent.DecimalWidth
                                                               : fmt->Style.Number.DecimalWidth,
                      row.decimals);
            return row.answer;
        });
        range.SetCellNumberFmtWin();
        // The dialog is parented to the control's window.
        EXPECT_EQ(owner, rig.Ctrl().Window());
    }
    // Only the accepted second run changes the cells, so all nine carry the number format, not the
    // cancelled percent one.
    for (int c = 2; c <= 4; ++c)
        for (int r = 2; r <= 4; ++r)
            EXPECT_EQ(model.GetCellDataShowStyle(c, r).ShowFormat, CKXDataShowStyle::kNumber)
                << c << "," << r;
    // Outside the sheet the dialog does not open.
    EXPECT_EQ(ScodeOf([&] { sheet.InsertCol(-5, 2).SetCellNumberFmtWin(); }), E_INVALIDARG);
    EXPECT_EQ(ScodeOf([&] { sheet.GetCell(40, 2).SetCellPicWin(); }), E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------------
// Events

TEST(KxGridEvents, EditFinishHandsTheTextToTheSinksAndStoresTheirs) {
    GridRig rig;
    rig.grid.AddSheet("S", 3, 3);
    struct Row {
        const char* what;
        QByteArray typed;
        std::optional<QString> reply;
        QByteArray stored;
    };
    const Row rows[] = {
        {"unchanged", "abc", std::nullopt, "abc"},
        {"replaced", "abc", QStringLiteral("替换"), kx::ToCp936("替换").value()},
        {"bytes that do not decode, unchanged", QByteArray("A\x81", 2), std::nullopt, QByteArray("A\x81", 2)},
        {"a replacement code page 936 cannot hold", "abc", QStringLiteral("😀"), "abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig.events.clear();
        // The sink may overwrite the third argument, a BSTR by reference. The control stores what
        // the sink left there, converted to code page 936.
        rig.onEvent = [&](DISPID id, std::span<const Variant> args) {
            if (id == GridEvent::EditFinish && row.reply)
                *args[2].bstrRef() = row.reply->toStdU16String();
        };
        QByteArray text = row.typed;
        // text is in and out: it carries the typed bytes to the sinks and holds the stored bytes
        // afterwards.
        rig.Ctrl().FireEditFinish(1, 2, text);
        // An untouched reply keeps the typed bytes even when they do not decode. A reply that code
        // page 936 cannot hold is dropped and the typed text stays.
        EXPECT_EQ(text, row.stored);
        ASSERT_EQ(rig.events.size(), 1u);
        EXPECT_EQ(rig.events[0].args[0], Variant::I4(1));
        EXPECT_EQ(rig.events[0].args[1], Variant::I4(2));
        // The text arrives by reference, which is what lets the sink replace it.
        EXPECT_EQ(rig.events[0].args[2].vt(), VT_BYREF_BSTR);
    }
}

TEST(KxGridEvents, SelectionChangeAndTabClicksReachTheSinks) {
    GridRig rig;
    const KxGridSheet a = rig.grid.AddSheet("A", 5, 5);
    rig.grid.AddSheet("B", 5, 5);
    rig.grid.SetCurSheet(0);
    rig.events.clear();
    // The corners are given reversed. The first four event arguments are the ordered left 1, top
    // 1, right 3 and bottom 2.
    a.SelectCellRange(3, 1, 1, 2);
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].id, GridEvent::SelectionChange);
    std::vector<int> values;
    for (const Variant& v : rig.events[0].args)
        values.push_back(v.i4());
    EXPECT_EQ(values, (std::vector<int>{1, 1, 3, 2, 1, 1}));
    // A hidden sheet fires nothing.
    rig.events.clear();
    // Sheet 1 is not the current sheet, so selecting on it raises no event.
    rig.grid.GetSheet(1).SelectCellRange(2, 2, 2, 2);
    EXPECT_TRUE(rig.events.empty());
    // A tab click selects its sheet.
    rig.Ctrl().SelectSheet(1);
    EXPECT_EQ(rig.TakeSheetChanges(), (std::vector<int>{1}));
    rig.ExpectTabsMatch();
}

TEST(KxGridEvents, HandlersMayChangeTheListOrLetTheControlGo) {
    {
        // Inside SheetChange of an AddSheet, the handler deletes every sheet.
        GridRig rig;
        // The handler clears itself before deleting, so the -1 SheetChange that DeleteAllSheet
        // fires does not re-enter it.
        rig.onEvent = [&](DISPID id, std::span<const Variant> args) {
            if (id == GridEvent::SheetChange && args[0].i2() == 0) {
                rig.onEvent = nullptr;
                rig.grid.DeleteAllSheet();
            }
        };
        const KxGridSheet sheet = rig.grid.AddSheet("S", 2, 2);
        // Both the add's own 0 and the handler's -1 are recorded, in that order.
        EXPECT_EQ(rig.TakeSheetChanges(), (std::vector<int>{0, -1}));
        // The sheet returned by AddSheet refers to a sheet deleted before the call returned.
        EXPECT_EQ(ScodeOf([&] { (void)sheet.GetColCnt(); }), RPC_E_DISCONNECTED);
        rig.ExpectTabsMatch();
    }
    {
        // Inside SelectionChange the handler deletes the sheet being selected.
        GridRig rig;
        const KxGridSheet sheet = rig.grid.AddSheet("S", 4, 4);
        rig.onEvent = [&](DISPID id, std::span<const Variant>) {
            if (id == GridEvent::SelectionChange)
                rig.grid.DeleteSheet(0);
        };
        // The range comes back from a call during which its own sheet was deleted, so it is
        // already stale.
        const KxCellRange range = sheet.SelectCellRange(1, 1, 2, 2);
        EXPECT_EQ(rig.grid.GetSheetCount(), 0);
        EXPECT_EQ(ScodeOf([&] { (void)range.Left(); }), RPC_E_DISCONNECTED);
        rig.ExpectTabsMatch();
    }
    {
        // Inside SheetChange of a load, the handler closes the control and lets it go.
        QTemporaryDir dir;
        GridRig rig;
        rig.grid.AddSheet("S", 2, 2);
        ASSERT_TRUE(rig.grid.Save(dir.filePath("w.pd")));
        // last keeps a reference so the control lives until the handler drops it.
        ComPtr<IDispatch> last = rig.disp;
        // The call below goes through raw because the rig's and last's references are gone by the
        // time Load returns.
        IDispatch* const raw = last.Get();
        rig.onEvent = [&](DISPID id, std::span<const Variant>) {
            if (id == GridEvent::SheetChange) {
                rig.onEvent = nullptr;
                rig.control->Close();
                rig.Release();
                last.Reset();
            }
        };
        // Load must still finish and answer true after the control has been closed and released
        // from inside its own event.
        EXPECT_EQ(
            Call(raw, GridId::Load, DISPATCH_METHOD, {Variant::Str(dir.filePath("w.pd").toStdU16String())}),
            Variant::Bool(true));
    }
    // Nothing from the three blocks is left holding the module.
    EXPECT_EQ(CKXGridApp::CanUnloadNow(), S_OK);
}

TEST(KxGridEvents, ClipboardMembersGoThroughTheView) {
    GridRig rig;
    const KxGridSheet sheet = rig.grid.AddSheet("S", 6, 6);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            sheet.GetCell(c, r).SetText((c == 0 ? QStringLiteral("甲") : QStringLiteral("乙")) +
                                        QString::number(r));
    // Cell (1,1) is read-only, yet the cut below empties it along with the rest.
    sheet.GetCell(1, 1).SetReadOnly(true);
    sheet.SelectCellRange(0, 0, 1, 2);
    rig.events.clear();
    rig.grid.CutToClipboard();
    // Columns are joined by tabs and every row, the last included, ends in CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("甲0\t乙0\r\n甲1\t乙1\r\n甲2\t乙2\r\n"));
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(sheet.GetCell(c, r).Text(), "") << c << "," << r;
    // The control's own copy tells the sinks that something can be pasted.
    ASSERT_FALSE(rig.events.empty());
    EXPECT_EQ(rig.events.back().id, GridEvent::CanPast);
    // Pasting at (3,3) puts the two-by-three block into columns 3..4 and rows 3..5, so (4,5) gets
    // the bottom-right value.
    sheet.SetFocusCell(3, 3);
    rig.grid.PastFromClipboard();
    EXPECT_EQ(sheet.GetCell(4, 5).Text(), "乙2");
    rig.grid.CopyToClipboard();
    // The copy yields only the one cell pasted at (3,3).
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("甲0\r\n"));

    // Without a window, nothing happens.
    GridRig hidden(GridRig::Window::None);
    hidden.grid.AddSheet("S", 2, 2).GetCell(0, 0).SetText("x");
    // A known clipboard value shows that the hidden control's cut neither replaced it nor, on
    // paste, read it.
    QGuiApplication::clipboard()->setText("before");
    hidden.grid.CutToClipboard();
    hidden.grid.PastFromClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(hidden.grid.GetCurSheet().GetCell(0, 0).Text(), "x");
}

// ---------------------------------------------------------------------------------------------
// The window

QRgb Pixel(QWidget& w, int x, int y) {
    // Renders the widget and reads one pixel, so the frame colour is checked as actually painted.
    return w.grab().toImage().pixel(x, y);
}

TEST(KxGridWindow, LayoutFrameAndDesignMode) {
    GridRig rig;
    rig.grid.AddSheet("第一页", 5, 5);
    rig.grid.AddSheet("Sheet2", 5, 5);
    rig.Show();
    QWidget* window = rig.Ctrl().Window();
    // 400×300 client: a one-pixel frame surrounds the view's 270 rows and the tab strip's 28 (1 +
    // 270 + 28 + 1 = 300).
    ASSERT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(window->objectName(), "KXGridCtrl");
    EXPECT_EQ(rig.View()->objectName(), "KXGridEditor");
    EXPECT_EQ(rig.Tabs()->objectName(), "KXTabCtrl");
    EXPECT_EQ(rig.View()->geometry(), QRect(1, 1, 398, 270));
    EXPECT_EQ(rig.Tabs()->geometry(), QRect(1, 271, 398, 28));
    // Tabs added before the strip was laid out show from the first.
    EXPECT_EQ(rig.Tabs()->GetFirstShown(), 0);
    EXPECT_FALSE(rig.Tabs()->ItemRect(0).isEmpty());
    EXPECT_FALSE(rig.Tabs()->ItemRect(1).isEmpty());
    const QRgb dark = QApplication::palette().color(QPalette::Dark).rgb();
    // Corners and edge midpoints of the frame are painted in the palette's Dark colour.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}, {200, 0}, {0, 150}, {399, 150}})
        EXPECT_EQ(Pixel(*window, x, y), dark) << x << "," << y;
    kxtest::SaveShot(rig.host, "kxgrid-control");

    // A tiny client gives empty children, never negative sizes.
    rig.host.resize(1, 10);
    QApplication::processEvents();
    EXPECT_EQ(rig.View()->size(), QSize(0, 0));
    EXPECT_EQ(rig.Tabs()->width(), 0);

    // A design-mode control paints its window red and creates no view or tab strip.
    GridRig design(GridRig::Window::Design);
    design.grid.AddSheet("S", 2, 2);
    design.Show();
    QWidget* red = design.Ctrl().Window();
    EXPECT_TRUE(red->children().isEmpty());
    EXPECT_EQ(Pixel(*red, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(*red, 200, 150), qRgb(255, 0, 0));
    kxtest::SaveShot(design.host, "kxgrid-design-mode");
}

TEST(KxGridWindow, MovingKeysStayWithTheGrid) {
    GridRig rig;
    const KxGridSheet sheet = rig.grid.AddSheet("S", 5, 5);
    sheet.SetFocusCell(1, 1);
    int fired = 0;
    QAction action(&rig.host);
    // A window shortcut on the same key would fire if the view let Down pass. The counter stays 0
    // because the grid handles the key itself.
    action.setShortcut(QKeySequence(Qt::Key_Down));
    action.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&action, &QAction::triggered, [&] { ++fired; });
    rig.host.addAction(&action);
    rig.Show();
    rig.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.host));
    rig.View()->setFocus();
    QTest::keyClick(rig.View(), Qt::Key_Down);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(sheet.GetFocusCell().Row(), 2);
    // Ctrl+Down moves the focus one row, from 2 to 3.
    QTest::keyClick(rig.View(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(sheet.GetFocusCell().Row(), 3);
    // A key at the tab strip goes to the view.
    QTest::keyClick(rig.Tabs(), Qt::Key_Right);
    EXPECT_EQ(sheet.GetFocusCell().Col(), 2);
}

TEST(KxGridWindow, AWindowMadeLaterShowsTheSheetsAndQtMayDeleteItFirst) {
    GridRig rig(GridRig::Window::None);
    rig.grid.AddSheet("A", 3, 3);
    rig.grid.AddSheet("B", 3, 3);
    rig.grid.SetSelectMode(smCol);
    QWidget host;
    QWidget* window = nullptr;
    // The window is created after the sheets and the mode were set. The tabs and the view's mode
    // must then reflect the state that existed before.
    ASSERT_EQ(rig.control->CreateControlWindow(&host, &window), S_OK);
    rig.ExpectTabsMatch();
    EXPECT_EQ(rig.View()->GetSelectMode(), smCol);
    CKXGridSheet* shown = rig.View()->Sheet();
    ASSERT_TRUE(shown);
    // The window is deleted from the Qt side. The sheet and the control must both drop their
    // pointers to it.
    delete window;
    EXPECT_EQ(shown->OwnerWnd(), nullptr);
    EXPECT_EQ(rig.Ctrl().Window(), nullptr);
    EXPECT_EQ(rig.grid.SelectMode(), smCol);
    // With no window, sheet changes still fire.
    rig.grid.SetCurSheet(0);
    EXPECT_EQ(rig.TakeSheetChanges().back(), 0);
}

TEST(KxGridWindow, AboutBoxAndPropertyPage) {
    GridRig rig;
    rig.Show();
    kxtest::ScriptedDialogService dialogs;
    const kx::ScopedDialogService scope(dialogs);
    QWidget* window = rig.Ctrl().Window();
    // The about box is parented to the control window; clicking its default button ends the
    // dialog, and its result is handed back.
    dialogs.ExpectExec([window](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "关于 KXGrid Control");
        EXPECT_EQ(dlg.parentWidget(), window);
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        kxtest::SaveShot(dlg, "kxgrid-about");
        auto* ok = dlg.findChild<QPushButton*>("btnOK");
        EXPECT_EQ(ok->text(), "确定");
        EXPECT_TRUE(ok->isDefault());
        ok->click();
        return dlg.result();
    });
    rig.grid.AboutBox();
    // The property sheet has one page and two buttons; the script closes it by returning 2.
    dialogs.ExpectExec([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "KXGrid Control 属性");
        auto* pages = dlg.findChild<QTabWidget*>();
        EXPECT_EQ(pages->count(), 1);
        EXPECT_EQ(pages->tabText(0), "常规");
        QStringList buttons;
        for (auto* b : dlg.findChildren<QPushButton*>())
            buttons << b->text();
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"取消", "确定"}));
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        kxtest::SaveShot(dlg, "kxgrid-properties");
        return 2;
    });
    EXPECT_EQ(rig.control->DoVerbProperties(&rig.host), S_OK);
    // Fails if either scripted dialog was never opened.
    dialogs.VerifyAllUsed();
}

} // namespace
