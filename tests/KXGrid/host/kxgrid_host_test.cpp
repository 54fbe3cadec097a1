// The grid control as a host program sees it: this program links nothing of the control. It
// registers libKXGrid.so with kxregsvr into a private registry file, creates the control by ProgID
// in a control host window, calls every member of the four interfaces by dispatch id from one
// table, hears the events, and unregisters the module again.
#include "KXGridLib.h"
#include "ScriptedDialogService.h"

#include "kx/kxcomHost.h"
#include "kx/kxcomRegistry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <set>
#include <variant>

namespace kxcom {
// Failures show variants readably.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << "vt " << v.vt() << " ";
    // Registered in namespace kxcom so that googletest finds it by argument-dependent lookup
    // whenever an EXPECT on a Variant fails. Strings print quoted in UTF-8, dispatch and unknown
    // values print only as present or null, and every other type prints whatever i4() gives for
    // it.
    if (v.vt() == VT_BSTR)
        *os << '"' << BstrToUtf8(v.bstr()) << '"';
    else if (v.vt() == VT_DISPATCH || v.vt() == VT_UNKNOWN)
        *os << (v.unknown() ? "object" : "null");
    else
        *os << v.i4();
}
} // namespace kxcom

using namespace kxcom;
using namespace KXGridLib;

namespace {

// KXGRID_MODULE is passed to kxregsvr exactly as it stands, while every registry value is compared
// against its resolved form from ModulePath().
const char* const kModule = KXGRID_MODULE;

// realpath gives the absolute path with links resolved, which is the form the registration is
// expected to store. When the file cannot be resolved, the result is an empty string.
std::string ModulePath() {
    char buf[PATH_MAX];
    return realpath(kModule, buf) ? std::string(buf) : std::string();
}

// KXCOM_REGISTRY points at a file of a fresh folder for the test's length.
class PrivateRegistry {
public:
    // dir_ is a member, so it exists before this body runs. The variable is therefore pointed at
    // the file "registry" inside the fresh folder; only the folder exists at this point, not the
    // file.
    PrivateRegistry() {
        if (const char* old = std::getenv("KXCOM_REGISTRY"))
            old_ = old;
        setenv("KXCOM_REGISTRY", Path().c_str(), 1);
    }
    // Restores the variable as it was, or removes it when it was unset before. The folder itself,
    // with the file the test wrote, goes when dir_ is destroyed right after this body.
    ~PrivateRegistry() {
        if (old_)
            setenv("KXCOM_REGISTRY", old_->c_str(), 1);
        else
            unsetenv("KXCOM_REGISTRY");
    }
    // Gives the same name on every call, so the kxregsvr runs and this process all use one file
    // while the object lives.
    std::string Path() const { return dir_.filePath("registry").toStdString(); }
    QString Dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    // Set only when KXCOM_REGISTRY existed before, so the destructor can tell an unset variable
    // apart from one that was set to empty text.
    std::optional<std::string> old_;
};

// kxregsvr runs as a child process, which takes its environment and with it the private
// KXCOM_REGISTRY.
int RunRegsvr(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KXREGSVR), args);
    // If the process does not finish within 60 seconds, a nonfatal failure is recorded, but the
    // exit code is still returned to the caller.
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitCode();
}

// With RTLD_NOLOAD, dlopen only hands back a handle if the module is already loaded; it never
// loads it. The extra reference is dropped again by dlclose. The result is E_FAIL when the module
// is not loaded or lacks the entry; otherwise it is the module's own answer, which the second test
// expects to be S_FALSE while its objects live and S_OK once none do.
HRESULT CanUnloadNow() {
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    const auto fn = module ? reinterpret_cast<DllEntryFn>(dlsym(module, "DllCanUnloadNow")) : nullptr;
    const HRESULT hr = fn ? fn() : E_FAIL;
    if (module)
        dlclose(module);
    return hr;
}

// ---------------------------------------------------------------------------------------------

TEST(KxGridHost, RegistrationWritesEveryKeyAndUnregistrationRemovesThem) {
    // Must exist before registration, so that the keys land in the private file.
    const PrivateRegistry reg;
    ASSERT_EQ(RunRegsvr({QString::fromLatin1(kModule)}), 0);
    const std::string p = ModulePath();
    // Everything before the last '/', which is the HELPDIR value; for "/a/b/libKXGrid.so" this
    // gives "/a/b".
    const std::string folder = p.substr(0, p.rfind('/'));
    // Keys are paths separated by backslashes. In the list below, the name "@" stands for a key's
    // default value.
    const std::string lib = "TypeLib\\{344A61C6-6012-4D80-AAE2-5EF6EACD4AD0}\\1.0";
    const std::string ctrl = "CLSID\\{65203A61-1682-48A7-8263-16C31A76DD35}";
    const std::string page = "CLSID\\{43C31CC5-5201-4EA1-BD92-F216969D4FF9}";
    const std::string cat1 = "{7DD95801-9882-11CF-9FA9-00AA006C42C3}",
                      cat2 = "{7DD95802-9882-11CF-9FA9-00AA006C42C3}";
    // Each entry is a key, a value name and the text that value must hold.
    const std::vector<RegistryValue> expected{
        {lib, "@", "KXGrid ActiveX Control"},
        {lib + "\\409\\linux64", "@", p},
        {lib + "\\HELPDIR", "@", folder},
        {ctrl, "@", "KXGrid Control"},
        {ctrl + "\\InprocServer32", "@", p},
        {ctrl + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {ctrl + "\\ProgID", "@", "KXGRID.KXGridCtrl.1"},
        {ctrl + "\\TypeLib", "@", "{344A61C6-6012-4D80-AAE2-5EF6EACD4AD0}"},
        {ctrl + "\\Version", "@", "1.0"},
        {ctrl + "\\Control", "@", ""},
        {ctrl + "\\MiscStatus", "@", "0"},
        {ctrl + "\\MiscStatus\\1", "@", "131473"},
        {ctrl + "\\Implemented Categories\\" + cat1, "@", ""},
        {ctrl + "\\Implemented Categories\\" + cat2, "@", ""},
        {"KXGRID.KXGridCtrl.1", "@", "KXGrid Control"},
        {"KXGRID.KXGridCtrl.1\\CLSID", "@", "{65203A61-1682-48A7-8263-16C31A76DD35}"},
        {page, "@", "KXGrid Property Page"},
        {page + "\\InprocServer32", "@", p},
        {page + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"Component Categories\\" + cat1, "409", "Controls that are safely scriptable"},
        {"Component Categories\\" + cat2, "409", "Controls safely initializable from persistent data"},
    };
    // Read only after kxregsvr has exited, so it sees everything the child process wrote.
    Registry r;
    ASSERT_EQ(ReadRegistry(r), S_OK);
    for (const RegistryValue& v : expected)
        EXPECT_EQ(r.Value(v.key, v.name), v.value) << v.key << " " << v.name;
    // Nothing else: the page has no ProgID.
    EXPECT_EQ(r.Values().size(), expected.size());

    // Unregistration is given the absolute path, not the path registration used.
    ASSERT_EQ(RunRegsvr({QStringLiteral("-u"), QString::fromStdString(p)}), 0);
    ASSERT_EQ(ReadRegistry(r), S_OK);
    // The two category descriptions outlive unregistration; every other value is gone.
    for (const RegistryValue& v : r.Values())
        EXPECT_EQ(v.key.rfind("Component Categories\\", 0), 0u) << v.key;
    EXPECT_EQ(r.Values().size(), 2u);
    // Removing what is absent succeeds.
    EXPECT_EQ(RunRegsvr({QStringLiteral("-u"), QString::fromStdString(p)}), 0);
}

// ---------------------------------------------------------------------------------------------
// Every member by dispatch id

enum class Itf { Grid, Sheet, Cell, Range };

// Tells Run which check to apply after a call. value is read only for Value, and scode only for
// Error.
struct Expect {
    enum Kind { Value, Error, Object, Null } kind = Value;
    Variant value;
    HRESULT scode = S_OK;
};
// The call must return S_OK with a result equal to v.
Expect Is(Variant v) {
    return {Expect::Value, std::move(v), S_OK};
}
// Kind Value with an empty Variant: the call must succeed and leave the result empty.
Expect Done() {
    return {};
}
// The call must return DISP_E_EXCEPTION, with scode set in the exception info.
Expect Fails(HRESULT scode) {
    return {Expect::Error, {}, scode};
}
// The call must return S_OK and a non-null dispatch pointer.
Expect Obj() {
    return {Expect::Object, {}, S_OK};
}
// The call must return S_OK and a dispatch result that is null.
Expect Null() {
    return {Expect::Null, {}, S_OK};
}

// One Invoke on a named object. keep and keepAs are used only when the expected kind is Object.
struct Step {
    std::string object;
    DISPID dispid;
    std::uint16_t flags;
    // Handed to Invoke through data(), in the order the step lists them.
    std::vector<Variant> args;
    Expect expect;
    std::string keep = {};            // the name an object result is kept under
    Itf keepAs = Itf::Sheet;          // and its interface
    std::function<void()> check = {}; // a follow-up check
};

// Short names for the dispatch flags, so that each step fits on one line.
constexpr std::uint16_t M = DISPATCH_METHOD, G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT;

// Text is passed to Invoke as a BSTR, built either from UTF-8 or from the UTF-16 of a QString.
Variant S(const char* utf8) {
    return Variant::Str(Utf8ToBstr(utf8));
}
Variant S(const QString& text) {
    return Variant::Str(text.toStdU16String());
}

class KxGridHostCalls : public testing::Test {
protected:
    // registry_ is already built when this runs. The order matters: the module is registered, its
    // ProgID resolved and the control created; the event sink is advised before the window is
    // shown; and the grid's dispatch is kept under "grid" once the window is exposed. A failed
    // ASSERT here ends the test before its body runs.
    void SetUp() override {
        ASSERT_EQ(RunRegsvr({QString::fromLatin1(kModule)}), 0);
        Guid clsid;
        ASSERT_EQ(CLSIDFromProgID(ProgID_KXGrid, &clsid), S_OK);
        host_ = std::make_unique<KxControlHost>(clsid, IID_DKXGridEvents);
        ASSERT_EQ(host_->status(), S_OK) << host_->errorText().toStdString();
        // The callback captures this. TearDown disconnects the sink before the fixture goes away,
        // so no event reaches a dead fixture.
        sink_ = KxEventSink::Create([this](DISPID id, std::span<const Variant> args) { OnEvent(id, args); });
        ASSERT_EQ(host_->advise(sink_.Get()), S_OK);
        host_->resize(400, 300);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        objects_["grid"] = {ComPtr<IDispatch>(host_->dispatch()), Itf::Grid};
    }
    // Held objects are released first, then the sink is cut off from further events, and only then
    // is the host destroyed.
    void TearDown() override {
        objects_.clear();
        sink_->Disconnect();
        host_.reset();
    }

    // Each of the six events, with its arguments as text.
    void OnEvent(DISPID id, std::span<const Variant> args) {
        // at() throws for any id outside these six.
        static const std::map<DISPID, std::string> names{
            {GridEvent::SheetChange, "SheetChange"}, {GridEvent::SelectionChange, "SelectionChange"},
            {GridEvent::EditFinish, "EditFinish"},   {GridEvent::CellTextChange, "CellTextChange"},
            {GridEvent::CanPast, "CanPast"},         {GridEvent::DblClick, "DblClick"}};
        // Builds a line such as "SelectionChange 1 1 2 2 1 1". A by-reference string argument is
        // printed quoted; every other argument is printed through i4().
        std::string line = names.at(id);
        for (const Variant& a : args)
            line += " " + (a.vt() == VT_BYREF_BSTR ? "\"" + BstrToUtf8(*a.bstrRef()) + "\""
                                                   : std::to_string(a.i4()));
        events_.push_back(line);
        // Writes back through the by-reference third argument. The second test reads this
        // replacement back as the cell's text.
        if (id == GridEvent::EditFinish)
            *args[2].bstrRef() = u"替换";
    }

    // Steps run in order, and later steps name objects that earlier steps kept.
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            const auto obj = objects_.find(s.object);
            // An unknown name returns from Run, which skips every remaining step.
            ASSERT_NE(obj, objects_.end()) << s.object;
            const std::string what =
                s.object + " " + std::to_string(s.dispid) + " flags " + std::to_string(s.flags);
            // The dispid is recorded whatever the call returns, so a call that is expected to fail
            // still counts toward coverage.
            called_[obj->second.itf].insert(s.dispid);
            Variant result;
            ExcepInfo excep;
            std::uint32_t argErr = 0;
            const ComPtr<IDispatch> target = obj->second.disp;
            const HRESULT hr =
                target->Invoke(s.dispid, s.flags, s.args.data(), static_cast<std::uint32_t>(s.args.size()),
                               &result, &excep, &argErr);
            switch (s.expect.kind) {
            case Expect::Value:
                EXPECT_EQ(hr, S_OK) << what << " " << BstrToUtf8(excep.description);
                // The whole Variant is compared through its ==, so the expected type matters as
                // well as the value.
                EXPECT_EQ(result, s.expect.value) << what;
                break;
            case Expect::Error:
                EXPECT_EQ(hr, DISP_E_EXCEPTION) << what;
                EXPECT_EQ(excep.scode, s.expect.scode) << what;
                break;
            case Expect::Object:
                EXPECT_EQ(hr, S_OK) << what << " " << BstrToUtf8(excep.description);
                EXPECT_EQ(result.vt(), VT_DISPATCH) << what;
                EXPECT_TRUE(result.dispatch()) << what;
                // Kept only when the step gives a name and the pointer is non-null. A later step
                // that reuses the name replaces the object kept earlier.
                if (!s.keep.empty() && result.dispatch())
                    objects_[s.keep] = {ComPtr<IDispatch>(result.dispatch()), s.keepAs};
                break;
            case Expect::Null:
                EXPECT_EQ(hr, S_OK) << what;
                EXPECT_EQ(result, Variant::Dispatch(nullptr)) << what;
                break;
            }
            // The follow-up check runs even when the expectations above have failed.
            if (s.check)
                s.check();
        }
    }

    // With no arguments this is a property get; with arguments it is a method call. at() throws if
    // the name is not held.
    Variant Get(const std::string& object, DISPID id, std::initializer_list<Variant> args = {}) {
        return Call(objects_.at(object).disp.Get(), id, args.size() ? M : G, args);
    }

    struct Held {
        ComPtr<IDispatch> disp;
        Itf itf;
    };
    // Declared first, so it is constructed before SetUp registers anything and destroyed last,
    // after host_ and every held object.
    const PrivateRegistry registry_; // before anything registers or creates
    std::unique_ptr<KxControlHost> host_;
    ComPtr<KxEventSink> sink_;
    std::map<std::string, Held> objects_;
    // Holds distinct dispids per interface, so a member used both as a get and as a put counts
    // once.
    std::map<Itf, std::set<DISPID>> called_;
    std::vector<std::string> events_;
};

TEST_F(KxGridHostCalls, EveryMemberByDispatchId) {
    QTemporaryDir dir;
    // Every file the test saves or loads lives in this temporary folder.
    const auto path = [&](const char* name) { return S(dir.filePath(QString::fromLatin1(name))); };
    // A 4×3 green PNG is written for AddPic to load.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath("pic.png")));
    // The libxml document stays owned here and is freed at the end of the test. dom only wraps it
    // for SaveToXmlDOM and LoadFromXmlDOM.
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    const ComPtr<IKxXmlDomDocument> dom = WrapXmlDocument(doc);

    // Answers are queued in call order: the seven dialog windows of the members, then the refused
    // merge's message, then the about box. That makes nine in all, matching the titles checked
    // after Run.
    kxtest::ScriptedDialogService dialogs;
    const kx::ScopedDialogService scope(dialogs);
    // Every dialog is cancelled; the merge refusal answers with its default button.
    for (int i = 0; i < 7; ++i)
        dialogs.ExpectExec(2);
    dialogs.ExpectMessage(QMessageBox::Ok);
    dialogs.ExpectExec(2);

    const auto text = [&](const std::string& cell) { return BstrToUtf8(Get(cell, CellId::Text).bstr()); };
    namespace Id = GridId;
    namespace Sh = SheetId;
    namespace C = CellId;
    namespace R = RangeId;
    // The steps rely on this order. Each AddSheet makes the new sheet current, so the index reads
    // 1 after two adds. GetSheet past the end gives null rather than an error. Deleting index 1
    // removes "s2", so s2 answers RPC_E_DISCONNECTED afterwards. SelectCellRange(2,2,1,1) comes
    // back ordered as 1..2. DeleteRow(199,5) runs past the 200 rows and is refused. A Load makes
    // "c" stale, so cells are fetched again from "x". LastError empties after a successful Save.
    std::vector<Step> steps{
        // The control: sheets.
        {"grid", Id::GetSheetCount, M, {}, Is(Variant::I2(0))},
        {"grid", Id::GetCurSheet, M, {}, Null()},
        {"grid", Id::AddSheet, M, {S("数据"), Variant::I4(6), Variant::I4(200)}, Obj(), "s", Itf::Sheet},
        {"grid", Id::AddSheet, M, {S("第二"), Variant::I4(3), Variant::I4(3)}, Obj(), "s2", Itf::Sheet},
        {"grid", Id::AddSheet, M, {S("坏"), Variant::I4(-1), Variant::I4(3)}, Fails(E_INVALIDARG)},
        {"grid", Id::GetSheetCount, M, {}, Is(Variant::I2(2))},
        {"grid", Id::GetCurSheetIndex, M, {}, Is(Variant::I2(1))},
        {"grid", Id::GetSheet, M, {Variant::I2(0)}, Obj(), "s0", Itf::Sheet},
        {"grid", Id::GetSheet, M, {Variant::I2(2)}, Null()},
        {"grid", Id::SetCurSheet, M, {Variant::I2(0)}, Done()},
        {"grid", Id::GetCurSheet, M, {}, Obj(), "cur", Itf::Sheet},
        {"cur", Sh::SheetName, G, {}, Is(S("数据"))},
        {"grid", Id::DeleteSheet, M, {Variant::I2(1)}, Done()},
        {"grid", Id::DeleteSheet, M, {Variant::I2(5)}, Fails(E_INVALIDARG)},
        {"s2", Sh::GetColCnt, M, {}, Fails(RPC_E_DISCONNECTED)},
        {"grid", Id::SelectMode, G, {}, Is(Variant::I4(smAny))},
        {"grid", Id::SelectMode, P, {Variant::I4(smCol)}, Done()},
        {"grid", Id::SelectMode, G, {}, Is(Variant::I4(smCol))},
        {"grid", Id::SelectMode, P, {Variant::I4(5)}, Fails(E_INVALIDARG)},
        {"grid", Id::SelectMode, P, {Variant::I4(smAny)}, Done()},
        {"grid", Id::ReadOnly, G, {}, Is(Variant::Bool(false))},
        // The sheet.
        {"s", Sh::GetColCnt, M, {}, Is(Variant::I4(6))},
        {"s", Sh::GetRowCnt, M, {}, Is(Variant::I4(200))},
        {"s",
         Sh::SelectCellRange,
         M,
         {Variant::I4(2), Variant::I4(2), Variant::I4(1), Variant::I4(1)},
         Obj(),
         "sel",
         Itf::Range},
        {"sel", R::Left, G, {}, Is(Variant::I4(1))},
        {"sel", R::Top, G, {}, Is(Variant::I4(1))},
        {"sel", R::Right, G, {}, Is(Variant::I4(2))},
        {"sel", R::Bottom, G, {}, Is(Variant::I4(2))},
        {"s", Sh::GetCurCellRange, M, {}, Obj(), "cr", Itf::Range},
        {"s", Sh::InsertCol, M, {Variant::I4(1), Variant::I4(2)}, Obj(), "ic", Itf::Range},
        {"ic", R::Right, G, {}, Is(Variant::I4(2))},
        {"s", Sh::InsertRow, M, {Variant::I4(1), Variant::I4(1)}, Obj(), "ir", Itf::Range},
        {"s", Sh::DeleteCol, M, {Variant::I4(1), Variant::I4(2)}, Done()},
        {"s", Sh::DeleteRow, M, {Variant::I4(1), Variant::I4(1)}, Done()},
        {"s", Sh::DeleteRow, M, {Variant::I4(199), Variant::I4(5)}, Fails(E_INVALIDARG)},
        {"s", Sh::GetColWidth, M, {Variant::I4(0)}, Is(Variant::I4(80))},
        {"s", Sh::SetColWidth, M, {Variant::I4(0), Variant::I4(100)}, Done()},
        {"s", Sh::GetColWidth, M, {Variant::I4(0)}, Is(Variant::I4(100))},
        {"s", Sh::GetColWidth, M, {Variant::I4(6)}, Fails(E_INVALIDARG)},
        {"s", Sh::GetRowHeight, M, {Variant::I4(0)}, Is(Variant::I4(19))},
        {"s", Sh::SetRowHeight, M, {Variant::I4(0), Variant::I4(25)}, Done()},
        {"s", Sh::GetRowHeight, M, {Variant::I4(0)}, Is(Variant::I4(25))},
        {"s", Sh::GetRowFlag, M, {Variant::I4(3)}, Is(Variant::I4(0))},
        {"s", Sh::SetRowFlag, M, {Variant::I4(3), Variant::I4(7)}, Done()},
        {"s", Sh::GetRowFlag, M, {Variant::I4(3)}, Is(Variant::I4(7))},
        {"s", Sh::SetFixedColRow, M, {Variant::I4(1), Variant::I4(1)}, Done()},
        {"s", Sh::SetFocusCell, M, {Variant::I4(3), Variant::I4(4)}, Obj(), "f", Itf::Cell},
        {"s", Sh::GetFocusCell, M, {}, Obj(), "f2", Itf::Cell},
        {"f2", C::Col, G, {}, Is(Variant::I4(3))},
        {"f2", C::Row, G, {}, Is(Variant::I4(4))},
        {"s", Sh::GetCell, M, {Variant::I4(1), Variant::I4(1)}, Obj(), "c", Itf::Cell},
        {"s", Sh::AddPic, M, {S("图"), path("pic.png")}, Is(Variant::Bool(true))},
        {"s", Sh::AddPic, M, {S("图"), path("pic.png")}, Is(Variant::Bool(false))},
        {"s", Sh::DelPic, M, {S("无")}, Is(Variant::Bool(false))},
        {"s", Sh::ManagePicWin, M, {}, Done()},
        {"s", Sh::SetPrtParaWin, M, {}, Done()},
        {"s", Sh::PrtPreviewWin, M, {}, Done()},
        {"s", Sh::PrintWin, M, {}, Done()},
        {"s", Sh::SheetName, G, {}, Is(S("数据"))},
        {"s", Sh::SheetName, P, {S("明细")}, Done()},
        {"s", Sh::SheetName, G, {}, Is(S("明细"))},
        // The cell.
        {"c", C::Text, P, {S("甲\t乙")}, Done()},
        {"c", C::Text, G, {}, Is(S("甲\t乙"))},
        {"c", C::Text, P, {S("😀")}, Fails(E_INVALIDARG)},
        {"c", C::Col, G, {}, Is(Variant::I4(1))},
        {"c", C::Row, G, {}, Is(Variant::I4(1))},
        {"c", C::Col, P, {Variant::I4(3)}, Fails(CTL_E_SETNOTSUPPORTED)},
        {"c", C::BgClr, P, {Variant::UI4(0x00FF0000)}, Done()},
        {"c", C::BgClr, G, {}, Is(Variant::UI4(0x00FF0000))},
        {"c", C::FgClr, P, {Variant::I4(-2147483643)}, Done()},
        {"c", C::FgClr, G, {}, Is(Variant::UI4(kx::TranslateOleColor(0x80000005)))},
        {"c", C::LeftBorder, P, {Variant::I2(1)}, Done()},
        {"c", C::LeftBorder, G, {}, Is(Variant::I2(1))},
        {"c", C::TopBorder, P, {Variant::I2(1)}, Done()},
        {"c", C::TopBorder, G, {}, Is(Variant::I2(1))},
        {"c", C::RightBorder, P, {Variant::I2(1)}, Done()},
        {"c", C::RightBorder, G, {}, Is(Variant::I2(1))},
        {"c", C::BottomBorder, P, {Variant::I2(1)}, Done()},
        {"c", C::BottomBorder, G, {}, Is(Variant::I2(1))},
        {"c", C::FontName, P, {S("黑体")}, Done()},
        {"c", C::FontName, G, {}, Is(S("黑体"))},
        {"c", C::FontBold, P, {Variant::Bool(true)}, Done()},
        {"c", C::FontBold, G, {}, Is(Variant::Bool(true))},
        {"c", C::FontItalic, P, {Variant::I2(5)}, Done()},
        {"c", C::FontItalic, G, {}, Is(Variant::Bool(true))},
        {"c", C::FontUnderline, P, {S("true")}, Done()},
        {"c", C::FontUnderline, G, {}, Is(Variant::Bool(true))},
        {"c", C::FontSize, P, {Variant::I2(14)}, Done()},
        {"c", C::FontSize, G, {}, Is(Variant::I2(14))},
        {"c", C::HorzAlign, P, {Variant::I4(haCenter)}, Done()},
        {"c", C::HorzAlign, G, {}, Is(Variant::I4(haCenter))},
        {"c", C::VertAlign, P, {Variant::I4(vaBottom)}, Done()},
        {"c", C::VertAlign, G, {}, Is(Variant::I4(vaBottom))},
        {"c", C::ReadOnly, P, {Variant::Bool(true)}, Done()},
        {"c", C::ReadOnly, G, {}, Is(Variant::Bool(true))},
        {"c", C::ReadOnly, P, {Variant::Bool(false)}, Done()},
        {"c", C::IsMergeCell, G, {}, Is(Variant::Bool(false))},
        {"c",
         C::SetFont,
         M,
         {S("宋体"), Variant::Bool(false), Variant::Bool(false), Variant::Bool(false), Variant::I2(9)},
         Done()},
        {"c", C::FontSize, G, {}, Is(Variant::I2(9))},
        {"c", C::SetCellNumberFmtWin, M, {}, Done()},
        {"c", C::SetCellNumberFmt_Text, M, {}, Done()},
        {"c",
         C::SetCellNumberFmt_Number,
         M,
         {Variant::I2(0), Variant::I2(2), Variant::I2(1), Variant::I2(0), Variant::I2(1)},
         Done()},
        {"c", C::SetCellNumberFmt_Percent, M, {Variant::I2(0), Variant::I2(1)}, Done()},
        {"c", C::SetCellNumberFmt_DateTime, M, {Variant::I2(3)}, Done()},
        {"c", C::UnMergeCell, M, {}, Done()},
        {"c",
         C::SetCellPic,
         M,
         {S("图"), Variant::Bool(false), Variant::I4(haCenter), Variant::I4(vaCenter)},
         Done()},
        {"c", C::SetCellPicWin, M, {}, Done()},
        {"c", C::ClearCellPic, M, {}, Done()},
        // The range.
        {"cr", R::BorderAll, G, {}, Fails(CTL_E_GETNOTSUPPORTED)},
        {"cr", R::Left, P, {Variant::I4(0)}, Fails(CTL_E_SETNOTSUPPORTED)},
        {"cr", R::BorderAll, P, {Variant::I2(1)}, Done()},
        {"cr", R::BorderLeft, P, {Variant::I2(0)}, Done()},
        {"cr", R::BorderTop, P, {Variant::I2(0)}, Done()},
        {"cr", R::BorderRight, P, {Variant::I2(0)}, Done()},
        {"cr", R::BorderBottom, P, {Variant::I2(0)}, Done()},
        {"cr", R::BorderInsideAll, P, {Variant::I2(1)}, Done()},
        {"cr", R::BorderInsideHorz, P, {Variant::I2(0)}, Done()},
        {"cr", R::BorderInsideVert, P, {Variant::I2(0)}, Done()},
        {"cr", R::BgColor, P, {Variant::UI4(0x0000FF00)}, Done()},
        {"cr", R::FgColor, P, {Variant::UI4(0x80000008)}, Done()},
        {"cr", R::FontName, P, {S("楷体")}, Done()},
        {"cr", R::FontBold, P, {Variant::Bool(true)}, Done()},
        {"cr", R::FontItalic, P, {Variant::Bool(false)}, Done()},
        {"cr", R::FontUnderline, P, {Variant::Bool(false)}, Done()},
        {"cr", R::FontSize, P, {Variant::I2(11)}, Done()},
        {"cr", R::HorzAlign, P, {Variant::I4(haRight)}, Done()},
        {"cr", R::VertAlign, P, {Variant::I4(vaTop)}, Done()},
        {"cr", R::ReadOnly, P, {Variant::Bool(false)}, Done()},
        {"cr", R::MergeCell, P, {Variant::Bool(true)}, Done()},
        {"c", C::IsMergeCell, G, {}, Is(Variant::Bool(true))},
        {"cr", R::MergeCell, P, {Variant::Bool(false)}, Done()},
        {"c", C::IsMergeCell, G, {}, Is(Variant::Bool(false))},
        {"cr",
         R::SetFont,
         M,
         {S("宋体"), Variant::Bool(true), Variant::Bool(false), Variant::Bool(true), Variant::I2(10)},
         Done()},
        {"cr", R::SetCellNumberFmtWin, M, {}, Done()},
        {"cr", R::SetCellNumberFmt_Text, M, {}, Done()},
        {"cr",
         R::SetCellNumberFmt_Number,
         M,
         {Variant::I2(1), Variant::I2(0), Variant::I2(0), Variant::I2(2), Variant::I2(0)},
         Done()},
        {"cr", R::SetCellNumberFmt_Percent, M, {Variant::I2(1), Variant::I2(2)}, Done()},
        {"cr", R::SetCellNumberFmt_DateTime, M, {Variant::I2(1)}, Done()},
        // A merge of more than 100 rows is refused with the model's message.
        {"s",
         Sh::SelectCellRange,
         M,
         {Variant::I4(0), Variant::I4(0), Variant::I4(0), Variant::I4(150)},
         Obj(),
         "tall",
         Itf::Range},
        {"tall", R::MergeCell, P, {Variant::Bool(true)}, Done()},
        // The clipboard.
        {"grid", Id::CopyToClipboard, M, {}, Done()},
        {"grid", Id::CutToClipboard, M, {}, Done()},
        {"grid", Id::PastFromClipboard, M, {}, Done()},
        // Files: saves, then loads (every object made before a load is stale after it).
        {"grid", Id::Save, M, {path("w.pd")}, Is(Variant::Bool(true))},
        {"grid", Id::SaveToXmlFile, M, {path("w.xml")}, Is(Variant::Bool(true))},
        {"grid", Id::SaveToXmlDOM, M, {Variant::Unknown(dom.Get())}, Is(Variant::Bool(true))},
        {"grid", Id::SaveToXmlDOM, M, {Variant::Unknown(nullptr)}, Is(Variant::Bool(false))},
        {"grid", Id::SaveToXlsFile, M, {path("w.xls")}, Is(Variant::Bool(true))},
        {"grid", Id::Load, M, {path("w.pd")}, Is(Variant::Bool(true))},
        {"c", C::Text, G, {}, Fails(RPC_E_DISCONNECTED)},
        {"grid", Id::LoadFromXmlFile, M, {path("w.xml")}, Is(Variant::Bool(true))},
        {"grid", Id::LoadFromXmlDOM, M, {Variant::Unknown(dom.Get())}, Is(Variant::Bool(true))},
        {"grid", Id::LoadFromXlsFile, M, {path("w.xls")}, Is(Variant::Bool(true))},
        {"grid", Id::GetSheet, M, {Variant::I2(0)}, Obj(), "x", Itf::Sheet},
        {"x", Sh::SheetName, G, {}, Is(S("明细"))},
        {"x",
         Sh::GetCell,
         M,
         {Variant::I4(1), Variant::I4(1)},
         Obj(),
         "xc",
         Itf::Cell,
         [&] { EXPECT_EQ(text("xc"), "甲\t乙"); }},
        {"grid", Id::LoadFromWWWXmlFile, M, {S("http://127.0.0.1:1/w.xml")}, Is(Variant::Bool(false))},
        {"grid", Id::LastError, G, {}, Is(S("无法下载该地址的表格XML文件，或文件已损坏"))},
        {"grid", Id::Save, M, {path("w.pd")}, Is(Variant::Bool(true))},
        {"grid", Id::LastError, G, {}, Is(S(""))},
        {"grid", Id::GetSheetCount, M, {}, Is(Variant::I2(1))},
        {"grid", Id::AboutBox, M, {}, Done()},
        {"grid", Id::DeleteAllSheet, M, {}, Done()},
        {"grid", Id::GetSheetCount, M, {}, Is(Variant::I2(0))},
    };
    // Each failed expectation names its object, dispid and flags.
    Run(steps);

    // Each member of the four interfaces was called at least once.
    EXPECT_EQ(called_[Itf::Grid].size(), 24u);
    // Distinct members per interface, taken from called_.
    EXPECT_EQ(called_[Itf::Sheet].size(), 25u);
    EXPECT_EQ(called_[Itf::Cell].size(), 28u);
    EXPECT_EQ(called_[Itf::Range].size(), 29u);

    // The dialogs of the members, in order, each cancelled; the merge refusal among them.
    QStringList titles;
    // A message contributes its text; every other dialog contributes its title.
    for (const auto& call : dialogs.Calls())
        titles << (call.kind == kxtest::ScriptedDialogService::Kind::Message ? call.text : call.title);
    EXPECT_EQ(titles, QStringList({"图片管理", "打印参数", "打印预览", "打印选项", "单元格数字显示格式",
                                   "设置单元格图片", "单元格数字显示格式",
                                   "组合单元格的行数和列数不能超过100!", "关于 KXGrid Control"}));
    // Setting text through automation raised no CellTextChange at any point.
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "CellTextChange"), 0);
    // Some step raised SheetChange with index 0. The whole line is matched, so its argument must
    // be exactly 0.
    EXPECT_NE(std::find(events_.begin(), events_.end(), "SheetChange 0"), events_.end());
    // The six numbers match the range that SelectCellRange(2,2,1,1) produced, "sel", whose bounds
    // are 1..2.
    EXPECT_NE(std::find(events_.begin(), events_.end(), "SelectionChange 1 1 2 2 1 1"), events_.end());
    // Held objects are released here, before the libxml document is freed.
    objects_.clear();
    xmlFreeDoc(doc);
}

TEST_F(KxGridHostCalls, EventsFromTheWindowAndTheClipboard) {
    // Events from creating the sheet are cleared, so only what the window and the clipboard raise
    // is checked.
    Run({{"grid", GridId::AddSheet, M, {S("S"), Variant::I4(4), Variant::I4(4)}, Obj(), "s", Itf::Sheet}});
    events_.clear();
    // A double click on cell (1, 1): DblClick, then the edit; ReadOnly ends it with EditFinish.
    auto* view = host_->findChild<QAbstractScrollArea*>(QStringLiteral("KXGridEditor"));
    ASSERT_TRUE(view);
    // With the default column width of 80 and row height of 19 read in the other test, past a
    // 40-wide left part and a 19-high top part, this point falls inside cell (1, 1). It gives x =
    // 130 and y = 43, the same numbers the DblClick event reports.
    const QPoint at(40 + 80 + 10, 19 + 19 + 5);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    // Putting ReadOnly ends the edit that the double click opened, and that raises EditFinish.
    Run({{"grid", GridId::ReadOnly, P, {Variant::Bool(true)}, Done()}});
    // SelectionChange events are left out, so the comparison does not depend on how many the
    // clicks raise.
    std::vector<std::string> seen;
    for (const std::string& e : events_)
        if (e.rfind("SelectionChange", 0) != 0)
            seen.push_back(e);
    // The sink hears the typed text (none here) and hands back its replacement.
    EXPECT_EQ(seen, (std::vector<std::string>{"DblClick 130 43", "EditFinish 1 1 \"\""}));
    // The cell holds the text that OnEvent wrote back during EditFinish.
    Run({{"s", SheetId::GetCell, M, {Variant::I4(1), Variant::I4(1)}, Obj(), "c", Itf::Cell},
         {"c", CellId::Text, G, {}, Is(S("替换"))}});
    // The clipboard changed while a sheet is shown.
    events_.clear();
    // Setting the clipboard while the sheet is shown raises CanPast once the event queue has run.
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
    QCoreApplication::processEvents();
    EXPECT_EQ(events_, (std::vector<std::string>{"CanPast"}));

    // The module stays loaded while anything of it lives.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // A reference is kept past the host, to check both the module's lifetime and how a stale
    // object behaves.
    ComPtr<IDispatch> cell = objects_.at("c").disp;
    // The host is destroyed only after the other held objects are released and the sink is
    // disconnected.
    objects_.clear();
    sink_->Disconnect();
    host_.reset();
    // The kept cell still holds the module, so it cannot unload yet.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // Call throws KxOleError when a call fails, so reaching ADD_FAILURE means the stale cell
    // answered.
    try {
        Call(cell.Get(), CellId::Text, G);
        ADD_FAILURE() << "a cell of a control that is gone answered";
    } catch (const KxOleError& e) {
        EXPECT_EQ(e.scode(), RPC_E_DISCONNECTED);
    }
    // Releasing the last reference lets the module report that it can unload.
    cell.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

} // namespace
