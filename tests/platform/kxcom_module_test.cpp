// Creating objects of a registered module: the failure codes, the module checks, the hooks that
// carry the host's clock, dialogs and printers into the module, kxregsvr, and the control host.
#include "KxcomTestSupport.h"
#include "ScriptedDialogService.h"

#include "kx/Clock.h"
#include "kx/KxPrinterSystem.h"
#include "kx/kxcomHost.h"

#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace kxcom;
using namespace kxcomtest;
using kxtest::ScriptedDialogService;

void RegisterClass(const Guid& clsid, const std::string& module) {
    // ASSERT inside a void helper returns only from the helper, so a failure here does not stop
    // the calling test. The entry is the default value "@" under CLSID\{clsid}\InprocServer32.
    ASSERT_EQ(UpdateRegistry([&](Registry& r) {
                  return r.SetValue("CLSID\\" + clsid.ToString() + "\\InprocServer32", "@", module);
              }),
              S_OK);
}

kx::PdfPrinter PdfPrinterNamed(const char16_t* name) {
    kx::PdfPrinter p;
    // Only the name is set. It is converted from UTF-16.
    p.name = QString::fromUtf16(name);
    return p;
}

HRESULT Create(const Guid& clsid) {
    void* v = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, IDispatch::kIid, &v);
    // Any object made goes to a temporary ComPtr, so only the HRESULT is kept.
    if (v)
        ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(v));
    return hr;
}

TEST(KxcomCreate, FailuresAnswerTheirCodesAndKeepTheDetail) {
    const ScopedRegistry reg;
    const Guid other = GuidLiteral("{11111111-2222-3333-4444-555555555555}");
    // Nothing is registered in a fresh registry.
    EXPECT_EQ(Create(kClsid), REGDB_E_CLASSNOTREG);
    Guid clsid;
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), CO_E_CLASSSTRING);
    // A tab in the ProgID gives the same CO_E_CLASSSTRING as a ProgID that is not registered.
    EXPECT_EQ(CLSIDFromProgID("bad\tname", &clsid), CO_E_CLASSSTRING);

    const std::string missing = reg.Dir() + "/absent/libmissing.so";
    const std::string text = reg.Dir() + "/libtext.so";
    WriteBytes(text, "not a library");
    const std::string open = reg.Dir() + "/open";
    std::filesystem::create_directory(open);
    const std::string writable = open + "/libkxcom_copy.so";
    std::filesystem::copy_file(KXCOM_TESTOBJ, writable);
    // Mode 0646 lets others write the copy. Creation refuses such a module even though it is the
    // same library as KXCOM_TESTOBJ.
    chmod(writable.c_str(), 0646);
    const struct {
        const char* what;
        std::string module;
        HRESULT hr;
        std::string detail;
    } rows[] = {
        {"missing file", missing, CO_E_DLLNOTFOUND, missing},
        {"not a library", text, CO_E_DLLNOTFOUND, text},
        {"no DllGetClassObject", KXCOM_NOENTRY, CO_E_ERRORINDLL, KXCOM_NOENTRY},
        {"class unknown to the module", KXCOM_TESTOBJ, CLASS_E_CLASSNOTAVAILABLE, other.ToString()},
        {"a folder", open, E_ACCESSDENIED, open},
        {"world-writable module", writable, E_ACCESSDENIED, writable},
    };
    for (const auto& row : rows) {
        // Every row overwrites the same key, so only the row's own module is in play.
        RegisterClass(other, row.module);
        EXPECT_EQ(Create(other), row.hr) << row.what;
        EXPECT_NE(LastErrorText().find(row.detail), std::string::npos) << row.what << ": " << LastErrorText();
    }

    // A relative module path only gets into a file written by hand.
    WriteBytes(reg.Path(), "kxcom-registry 1\nCLSID\\" + other.ToString() + "\\InprocServer32\t@\tlibx.so\n");
    // The bare name libx.so is refused with E_ACCESSDENIED.
    EXPECT_EQ(Create(other), E_ACCESSDENIED);
    // A line without tab-separated fields makes the whole file unreadable. Class and ProgID
    // lookups both answer REGDB_E_READREGDB.
    WriteBytes(reg.Path(), "kxcom-registry 1\nbroken\n");
    EXPECT_EQ(Create(other), REGDB_E_READREGDB);
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), REGDB_E_READREGDB);
    // A registry file written with mode 0666 is refused for both lookups with E_ACCESSDENIED.
    WriteBytes(reg.Path(), "kxcom-registry 1\n", 0666);
    EXPECT_EQ(Create(other), E_ACCESSDENIED);
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), E_ACCESSDENIED);
}

TEST(KxcomCreate, RefusesAModuleOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    const ScopedRegistry reg;
    const std::string module = reg.Dir() + "/libkxcom_theirs.so";
    std::filesystem::copy_file(KXCOM_TESTOBJ, module);
    // Hands the copy to a uid and gid other than root's. The owner check must then refuse it even
    // though the content is the real module.
    ASSERT_EQ(chown(module.c_str(), 65534, 65534), 0);
    const Guid other = GuidLiteral("{11111111-2222-3333-4444-555555555556}");
    RegisterClass(other, module);
    EXPECT_EQ(Create(other), E_ACCESSDENIED);
}

TEST(KxcomCreate, ByClassIdAndByProgIdWithTheModulesFactory) {
    const ScopedRegistry reg;
    ASSERT_EQ(RunModuleEntry(KXCOM_TESTOBJ, "DllRegisterServer"), S_OK);
    Guid clsid;
    EXPECT_EQ(CLSIDFromProgID("kxcomtest.OBJECT.1", &clsid), S_OK);
    EXPECT_EQ(clsid, kClsid);

    ComPtr<IKxControl> control;
    // CreateInstance asks for the interface of the ComPtr it is given. IKxControl is offered,
    // IClassFactory is not, and on refusal the pointer stays empty.
    ASSERT_EQ(CreateInstance(clsid, control), S_OK);
    EXPECT_TRUE(control.As<IDispatch>());
    ComPtr<IClassFactory> notOffered;
    EXPECT_EQ(CreateInstance(clsid, notOffered), E_NOINTERFACE);
    EXPECT_FALSE(notOffered);

    // RTLD_NOLOAD only finds a library that is already loaded, so this shows the creation above
    // loaded the module.
    void* handle = dlopen(KXCOM_TESTOBJ, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto canUnload = reinterpret_cast<DllEntryFn>(dlsym(handle, "DllCanUnloadNow"));
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    EXPECT_EQ(canUnload(), S_FALSE) << "an object lives";
    control.Reset();
    // The module reports it can unload only once no object it made is alive.
    EXPECT_EQ(canUnload(), S_OK);

    void* v = nullptr;
    ASSERT_EQ(getClassObject(&kClsid, &IClassFactory::kIid, &v), S_OK);
    IClassFactory* factory = static_cast<IClassFactory*>(v);
    void* made = nullptr;
    // Passing a non-null outer asks for aggregation. The module refuses it and nulls the out
    // pointer.
    EXPECT_EQ(factory->CreateInstance(factory, IDispatch::kIid, &made), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, nullptr);
    factory->LockServer(true);
    EXPECT_EQ(canUnload(), S_FALSE) << "locked";
    factory->LockServer(false);
    // The factory is still referenced here, yet DllCanUnloadNow answers S_OK. Only LockServer
    // holds the module.
    EXPECT_EQ(canUnload(), S_OK);
    factory->Release();
}

TEST(KxcomModule, ExportsOnlyItsEntryPoints) {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), KXCOM_TESTOBJ});
    // Waits up to 30 seconds for nm.
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList names;
    // With -D --defined-only each line ends with a symbol name. The sorted list must be exactly
    // these five exports.
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', -1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                  "DllUnregisterServer", "KxcomTestJournal"}));
}

// ---------------------------------------------------------------------------------------------
// Hooks

class KxcomHooks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunModuleEntry(KXCOM_TESTOBJ, "DllRegisterServer"), S_OK);
        // Both modules are registered: the one that takes host hooks under kClsid, and the one
        // without them under kClsidNoHooks.
        ASSERT_EQ(RunModuleEntry(KXCOM_TESTOBJ_NOHOOKS, "DllRegisterServer"), S_OK);
    }
    ScopedRegistry registry_;
};

TEST_F(KxcomHooks, TheHostsClockDialogsAndPrintersReachTheModule) {
    const kx::FixedClock clock(45000.5);
    ScriptedDialogService dialogs;
    const kx::ScopedDialogService dialogScope(dialogs);
    kx::PdfPrinterSystem printers({PdfPrinterNamed(u"PDF 测试")});
    const kx::ScopedPrinterSystem printerScope(printers);

    ComPtr<IDispatch> obj;
    // The scoped clock, dialog service and printer system are installed before creation and live
    // through every call below.
    ASSERT_EQ(CreateInstance(kClsid, obj), S_OK) << LastErrorText();
    EXPECT_EQ(Call(obj.Get(), kNow, DISPATCH_PROPERTYGET), Variant::R8(45000.5));
    EXPECT_EQ(Call(obj.Get(), kPrinter, DISPATCH_PROPERTYGET), Variant::Str(u"PDF 测试"));

    // The scripted service answers Yes. kAsk passes that through as an I4 and records the caption
    // and text it was shown.
    dialogs.ExpectMessage(QMessageBox::Yes);
    EXPECT_EQ(Call(obj.Get(), kAsk, DISPATCH_METHOD, {Variant::Str(u"继续吗？")}),
              Variant::I4(QMessageBox::Yes));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.Calls()[0].text, QStringLiteral("继续吗？"));

    // A dialog of the module runs through the host's service too.
    dialogs.ExpectExec([](QDialog& dlg) {
        EXPECT_EQ(dlg.objectName(), QStringLiteral("KxcomTestProperties"));
        return 1;
    });
    const std::size_t before = Journal().size();
    EXPECT_EQ(obj.As<IKxControl>()->DoVerbProperties(nullptr), S_OK);
    EXPECT_EQ(Journal().substr(before), "properties 1;");
}

TEST_F(KxcomHooks, WithoutOverridesTheModuleAnswersTheHostsDefaults) {
    ComPtr<IDispatch> obj;
    ASSERT_EQ(CreateInstance(kClsid, obj), S_OK) << LastErrorText();
    // Without overrides, the module's clock must be within 1.0/24/60, that is 1/1440, of
    // kx::Now().
    EXPECT_LT(std::fabs(Call(obj.Get(), kNow, DISPATCH_PROPERTYGET).r8() - kx::Now()), 1.0 / 24 / 60);
    EXPECT_EQ(Call(obj.Get(), kPrinter, DISPATCH_PROPERTYGET),
              Variant::Str(kx::Printers().DefaultPrinterName().toStdU16String()));
}

TEST_F(KxcomHooks, AModuleWithoutHooksKeepsItsOwn) {
    const kx::FixedClock clock(45000.5);
    kx::PdfPrinterSystem printers({PdfPrinterNamed(u"PDF 测试")});
    const kx::ScopedPrinterSystem printerScope(printers);
    ComPtr<IDispatch> obj;
    ASSERT_EQ(CreateInstance(kClsidNoHooks, obj), S_OK) << LastErrorText();
    const double now = Call(obj.Get(), kNow, DISPATCH_PROPERTYGET).r8();
    // The module without hooks ignores the FixedClock and the scoped printer system.
    EXPECT_GT(now, 45000.5 + 365) << "the module's own system clock";
    EXPECT_NE(Call(obj.Get(), kPrinter, DISPATCH_PROPERTYGET), Variant::Str(u"PDF 测试"));
}

TEST(KxcomHooksLocal, ScopedOverridesComeBeforeTheSourceAndTheSourceBeforeTheDefault) {
    // sourceTime is static, so the captureless lambda can read it and convert to the function type
    // SetClockSource takes.
    static double sourceTime = 100;
    kx::SetClockSource([] { return sourceTime; });
    EXPECT_EQ(kx::Now(), 100);
    {
        const kx::FixedClock fixed(7);
        EXPECT_EQ(kx::Now(), 7);
    }
    // Passing Now itself as the source yields the default clock, more than 40000, and not a call
    // of Now into itself.
    kx::SetClockSource(&kx::Now); // never a loop
    EXPECT_GT(kx::Now(), 40000);
    // nullptr removes the source, so later tests see the default again.
    kx::SetClockSource(nullptr);

    // Static for the same reason as sourceTime: the captureless lambda must reach it.
    static kx::PdfPrinterSystem source({PdfPrinterNamed(u"来源")});
    kx::PdfPrinterSystem scoped({PdfPrinterNamed(u"作用域")});
    kx::SetPrinterSystemSource([]() -> kx::PrinterSystem& { return source; });
    EXPECT_EQ(kx::Printers().DefaultPrinterName(), QStringLiteral("来源"));
    {
        const kx::ScopedPrinterSystem scope(scoped);
        EXPECT_EQ(kx::Printers().DefaultPrinterName(), QStringLiteral("作用域"));
    }
    kx::SetPrinterSystemSource(nullptr);
    // With no source and no scope, the default is the CUPS printer system.
    EXPECT_NE(dynamic_cast<kx::CupsPrinterSystem*>(&kx::Printers()), nullptr);

    static ScriptedDialogService* sourceDialogs = nullptr;
    ScriptedDialogService mine;
    sourceDialogs = &mine;
    kx::KxDialogService* scopedNow = &kx::Dialogs(); // the widget tests' strict service
    // A source is set while the strict service of the widget tests is scoped. The scoped one must
    // still win, so mine is never asked.
    kx::SetDialogServiceSource([]() -> kx::KxDialogService& { return *sourceDialogs; });
    EXPECT_EQ(&kx::Dialogs(), scopedNow) << "a scoped service still comes first";
    kx::SetDialogServiceSource(nullptr);
}

TEST(KxcomHooksLocal, ShorterHooksSetOnlyTheFieldsTheyHold) {
    void* v = nullptr;
    // Only IKxHostHooks is served. Any other IID answers E_NOINTERFACE.
    ASSERT_EQ(ServeHostHooks(IKxHostHooks::kIid, &v), S_OK);
    auto* hooks = static_cast<IKxHostHooks*>(v);
    EXPECT_EQ(ServeHostHooks(IDispatch::kIid, &v), E_NOINTERFACE);
    static kx::PdfPrinterSystem source({PdfPrinterNamed(u"来源")});
    KxHostHooks old;
    old.now = [] { return 5.0; };
    old.printers = []() -> kx::PrinterSystem& { return source; };
    // The size covers only the fields before dialogs. now is applied, while printers is set but
    // ignored, so Printers() does not return source.
    old.size = offsetof(KxHostHooks, dialogs); // a host that knew only the clock
    EXPECT_EQ(hooks->SetHostHooks(&old), S_OK);
    EXPECT_EQ(kx::Now(), 5.0);
    EXPECT_NE(&kx::Printers(), &source);
    EXPECT_EQ(hooks->SetHostHooks(nullptr), E_POINTER);
    // Clears the clock the hooks installed. The printers were never taken, so they need no reset.
    kx::SetClockSource(nullptr);
}

// ---------------------------------------------------------------------------------------------
// kxregsvr

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

// KXCOM_REGISTRY sends the tool's registry writes to the test's file. The sanitizer options let an
// instrumented tool run with the same settings. dir, when given, lets a bare module name be
// resolved from there.
ToolRun RunRegsvr(const QStringList& args, const std::string& registry, const QString& dir = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KXCOM_REGISTRY"), QString::fromStdString(registry));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral(KX_ASAN_OPTIONS));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" KX_LSAN_SUPP));
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(QStringLiteral(KXREGSVR), args);
    // Waits up to 60 seconds. The result is not checked, so a tool that does not finish shows up
    // in the exit code and output compared afterwards.
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(KxcomRegsvr, UsageAndModulesItCannotUse) {
    const ScopedRegistry reg;
    // Exit 1 for usage: no module, -u alone, an unknown flag, or two modules.
    for (const QStringList& args :
         {QStringList{}, QStringList{"-u"}, QStringList{"-x", "a"}, QStringList{"a", "b"}}) {
        const ToolRun r = RunRegsvr(args, reg.Path());
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("usage: kxregsvr [-u] <module>")) << r.err.toStdString();
    }
    // Exit 2 for a module that cannot be loaded or lacks DllRegisterServer. The message names the
    // module.
    ToolRun r = RunRegsvr({reg.Dir().c_str() + QStringLiteral("/libnone.so")}, reg.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("libnone.so")) << r.err.toStdString();
    r = RunRegsvr({KXCOM_NOENTRY}, reg.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("has no DllRegisterServer")) << r.err.toStdString();
    // Neither failure creates the registry file.
    EXPECT_FALSE(std::filesystem::exists(reg.Path()));
}

TEST(KxcomRegsvr, RegistersTheAbsolutePathOnceAndUnregisters) {
    const ScopedRegistry reg;
    const std::filesystem::path module = std::filesystem::canonical(KXCOM_TESTOBJ);
    const QString dir = QString::fromStdString(module.parent_path().string());
    const QString file = QString::fromStdString(module.filename().string());
    // Run in the module's folder with only the file name. The output and registry must still show
    // the canonical absolute path.
    ToolRun r = RunRegsvr({file}, reg.Path(), dir);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "DllRegisterServer in " + QString::fromStdString(module.string()) + " succeeded.\n");
    EXPECT_EQ(FileMode(reg.Path()), 0600u);
    const std::string first = ReadBytes(reg.Path());
    // The header "kxcom-registry 1\n" is 16 characters plus the newline, hence 17.
    EXPECT_EQ(first.substr(0, 17), "kxcom-registry 1\n");
    // Entries are key, name and value separated by tabs. "@" names the default value, as for the
    // ProgID's CLSID entry below.
    EXPECT_NE(first.find("CLSID\\" + kClsid.ToString() + "\\InprocServer32\t@\t" + module.string() + "\n"),
              std::string::npos);
    EXPECT_NE(first.find(std::string(kProgId) + "\\CLSID\t@\t" + kClsid.ToString() + "\n"),
              std::string::npos);

    r = RunRegsvr({file}, reg.Path(), dir);
    EXPECT_EQ(r.exitCode, 0);
    // A second registration leaves the file byte for byte the same.
    EXPECT_EQ(ReadBytes(reg.Path()), first) << "registering again changes nothing";

    r = RunRegsvr({"-u", QString::fromStdString(module.string())}, reg.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "DllUnregisterServer in " + QString::fromStdString(module.string()) + " succeeded.\n");
    // Unregistering removes both entries and keeps the header.
    EXPECT_EQ(ReadBytes(reg.Path()), "kxcom-registry 1\n");

    // With the registry world-writable, DllRegisterServer fails. The tool exits with 3, prints the
    // HRESULT in hex, and leaves the file as it was.
    chmod(reg.Path().c_str(), 0666);
    r = RunRegsvr({QString::fromStdString(module.string())}, reg.Path());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err,
              "DllRegisterServer in " + QString::fromStdString(module.string()) + " failed: 0x80040201.\n");
    EXPECT_EQ(ReadBytes(reg.Path()), "kxcom-registry 1\n");
}

// ---------------------------------------------------------------------------------------------
// The control host

class KxcomHost : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RunModuleEntry(KXCOM_TESTOBJ, "DllRegisterServer"), S_OK); }
    ScopedRegistry registry_;
};

TEST_F(KxcomHost, PlacesTheControlWindowAndDeliversEvents) {
    const std::size_t before = Journal().size();
    auto host = std::make_unique<KxControlHost>(kClsid, kEventsIid);
    ASSERT_EQ(host->status(), S_OK) << host->errorText().toStdString();
    // The journal shows the module got its site before it built its window.
    EXPECT_EQ(Journal().substr(before), "site;window;");
    ASSERT_NE(host->controlWindow(), nullptr);
    EXPECT_EQ(host->controlWindow()->parentWidget(), host.get());
    EXPECT_EQ(host->controlWindow()->objectName(), QStringLiteral("KxcomTestWindow"));

    // Hidden, the control works already.
    Call(host->dispatch(), kText, DISPATCH_PROPERTYPUT, {Variant::Str(u"隐藏")});
    EXPECT_EQ(Call(host->dispatch(), kText, DISPATCH_PROPERTYGET), Variant::Str(u"隐藏"));
    std::vector<std::int32_t> heard;
    auto sink =
        KxEventSink::Create([&](DISPID, std::span<const Variant> args) { heard.push_back(args[0].i4()); });
    EXPECT_EQ(host->advise(sink.Get()), S_OK);
    Call(host->dispatch(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(9)});
    EXPECT_EQ(heard, std::vector<std::int32_t>{9});

    host->resize(400, 300);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // Once shown, the control window fills the host at 400 by 300.
    EXPECT_EQ(host->controlWindow()->geometry(), QRect(0, 0, 400, 300)) << "no margins around the control";
    const QImage shot = host->grab().toImage();
    // The pixel at (5,5) is the control's own paint color, which shows the control drew into the
    // host.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0xFF, 0xFF, 0xE0));

    // Unadvise, then Close while the window still stands, then the last release.
    const std::size_t atEnd = Journal().size();
    // The sink advised above is never unadvised by the test. The host does it, so close reports
    // sinks=0.
    host.reset();
    EXPECT_EQ(Journal().substr(atEnd), "close sinks=0 window=1;nosite;release;");
}

TEST_F(KxcomHost, DesignModeAndFailures) {
    const std::size_t before = Journal().size();
    {
        // The fourth argument false puts the control in design mode, which the module logs as
        // "window(design)". Teardown follows the same close, nosite and release order.
        KxControlHost design(kClsid, kEventsIid, nullptr, false);
        EXPECT_EQ(design.status(), S_OK);
    }
    EXPECT_EQ(Journal().substr(before), "site;window(design);close sinks=0 window=1;nosite;release;");

    KxControlHost noEvents(kClsid, Guid{});
    auto sink = KxEventSink::Create([](DISPID, std::span<const Variant>) {});
    // With Guid{} as the events interface, advise answers CONNECT_E_NOCONNECTION.
    EXPECT_EQ(noEvents.advise(sink.Get()), CONNECT_E_NOCONNECTION);

    KxControlHost missing(GuidLiteral("{11111111-2222-3333-4444-555555555557}"), kEventsIid);
    // A class that is not registered leaves the host with the creation error as status, no
    // dispatch and no window, and non-empty error text. advise is refused in the same way.
    EXPECT_EQ(missing.status(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(missing.dispatch(), nullptr);
    EXPECT_EQ(missing.controlWindow(), nullptr);
    EXPECT_FALSE(missing.errorText().isEmpty());
    EXPECT_EQ(missing.advise(sink.Get()), CONNECT_E_NOCONNECTION);
}

} // namespace
