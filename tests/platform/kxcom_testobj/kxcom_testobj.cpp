// The kxcom test module: one dispatch class with one event, a control window and the hooks, built
// the way a real control module is (its own copies of the platform libraries, hidden symbols).
// KxcomTestJournal tells the tests what the host did to the control, in order.
#include "KxcomTestObj.h"

#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"
#include "kx/kxcomDispatch.h"
#include "kx/kxcomRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <new>
#include <stdexcept>

using namespace kxcom;

namespace {

#ifdef KXCOM_TESTOBJ_NOHOOKS
// The module is built twice. KXCOM_TESTOBJ_NOHOOKS selects the second identity and leaves the host
// hooks out of DllGetClassObject.
constexpr Guid kClsid = kxcomtest::kClsidNoHooks;
constexpr const char* kProgId = kxcomtest::kProgIdNoHooks;
#else
constexpr Guid kClsid = kxcomtest::kClsid;
constexpr const char* kProgId = kxcomtest::kProgId;
#endif

// Invoke hands this table to InvokeMember, which calls Run with the matched member. Parameter
// types are listed in the order Run indexes them, so a[0] of Mix is the short.
constexpr Member kMembers[] = {
    MethodMember(kxcomtest::kAsk, "Ask", VT_I4, {VT_BSTR}),
    PropertyMember(kxcomtest::kValue, "Value", VT_I4, MemberKind::Put),
    PropertyMember(kxcomtest::kText, "Text", VT_BSTR),
    PropertyMember(kxcomtest::kNow, "Now", VT_R8, MemberKind::Get),
    PropertyMember(kxcomtest::kPrinter, "Printer", VT_BSTR, MemberKind::Get),
    MethodMember(kxcomtest::kFail, "Fail", VT_EMPTY, {VT_I4}),
    MethodMember(kxcomtest::kMix, "Mix", VT_BSTR, {VT_I2, VT_I4, VT_BOOL, VT_UI4, VT_BSTR, VT_DISPATCH}),
};
constexpr DispInterface kInterface{kxcomtest::kIid, u"KxcomTest", kMembers};

// Counts live objects through the constructor and destructor, and is shared with the class
// factory. DllCanUnloadNow answers from it. constinit makes it ready before any dynamic
// initialisation.
constinit ModuleUsage g_usage;
// Each Note appends "step;" for the whole life of the module. KxcomTestJournal hands out the text.
std::string g_journal;

void Note(const std::string& step) {
    g_journal += step;
    g_journal += ';';
}

// Copies each char to one UTF-16 unit, which holds only for ASCII text such as the digits built
// here.
Bstr Ascii(const std::string& s) {
    return Bstr(s.begin(), s.end());
}

class TestObject final : public Object<TestObject, IDispatch, IConnectionPointContainer, IKxControl> {
public:
    TestObject() { g_usage.ObjectCreated(); }

    // Mapping kIid onto IDispatch lets a client that asks for the dispatch interface by its own
    // IID get the same pointer.
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
        // The dispatch interface's own IID is the IDispatch.
        if (iid == kxcomtest::kIid)
            return Object::QueryInterface(IDispatch::kIid, out);
        return Object::QueryInterface(iid, out);
    }

    HRESULT GetIDsOfNames(const Bstr& name, DISPID* dispid) noexcept override {
        return kInterface.IdOfName(name, dispid);
    }

    HRESULT Invoke(DISPID dispid, std::uint16_t flags, const Variant* args, std::uint32_t argc,
                   Variant* result, ExcepInfo* excep, std::uint32_t* argErr) noexcept override {
        // A sink may let the last reference go during an event: live to the end of the call.
        const ComPtr<TestObject> keep(this);
        return InvokeMember(kInterface, dispid, flags, args, argc, result, excep, argErr,
                            [&](const Member& m, Access, std::span<Variant> a) { return Run(m.dispid, a); });
    }

    HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** out) noexcept override {
        return ConnectionPoint::Find({&events_}, iid, out);
    }

    // Keeps a reference to the site until Close or the next SetSite; a null site clears it and is
    // journalled as "nosite".
    HRESULT SetSite(IKxControlSite* site) noexcept override {
        site_ = ComPtr<IKxControlSite>(site);
        Note(site ? "site" : "nosite");
        return S_OK;
    }

    // Without a site, or if the site leaves userMode unchanged, the control shows its user-mode
    // text on a light background. Design mode gives other text on red. The label belongs to
    // parent, and window_ is a QPointer, so it turns null if Qt deletes the label first.
    HRESULT CreateControlWindow(QWidget* parent, QWidget** window) noexcept override {
        if (!window)
            return E_POINTER;
        *window = nullptr;
        if (!QApplication::instance())
            return E_UNEXPECTED;
        bool userMode = true;
        if (site_)
            site_->AmbientUserMode(&userMode);
        auto* label =
            new QLabel(userMode ? QStringLiteral("kxcom 测试控件") : QStringLiteral("设计模式"), parent);
        label->setObjectName(QStringLiteral("KxcomTestWindow"));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, userMode ? QColor(0xFF, 0xFF, 0xE0) : QColor(0xFF, 0, 0));
        label->setPalette(p);
        window_ = label;
        *window = label;
        Note(userMode ? "window" : "window(design)");
        return S_OK;
    }

    // The journal entry is written before anything is torn down, so window=1 means the window was
    // still alive at Close. Deleting through a null QPointer does nothing.
    HRESULT Close() noexcept override {
        Note("close sinks=" + std::to_string(events_.SinkCount()) + " window=" + (window_ ? "1" : "0"));
        delete window_.data();
        site_.Reset();
        return S_OK;
    }

    // Runs the dialog through kx::Dialogs() and journals the number Exec returns.
    HRESULT DoVerbProperties(QWidget* parent) noexcept override {
        QDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("KxcomTestProperties"));
        dlg.setWindowTitle(QStringLiteral("测试属性"));
        Note("properties " + std::to_string(kx::Dialogs().Exec(dlg)));
        return S_OK;
    }

private:
    friend class Object<TestObject, IDispatch, IConnectionPointContainer, IKxControl>;
    // Private, so the object is deleted only through Object's release path; the last release
    // journals "release" and updates the usage count.
    ~TestObject() override {
        Note("release");
        g_usage.ObjectDestroyed();
    }

    // For the Text property an empty argument span means get and one argument means put.
    Variant Run(DISPID dispid, std::span<Variant> a) {
        switch (dispid) {
        case kxcomtest::kAsk:
            return Variant::I4(kx::Dialogs().Message(nullptr, QMessageBox::Question, QStringLiteral("提示"),
                                                     QString::fromStdU16String(a[0].bstr()),
                                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No));
        // The text goes to the sinks by reference, so a sink may replace it. Value 5 fires
        // Changed(5, "值5"), and text_ keeps whatever the sinks left, which Text then returns.
        case kxcomtest::kValue: {
            Bstr text = u"值" + Ascii(std::to_string(a[0].i4()));
            events_.Fire(kxcomtest::kChanged, {a[0], Variant::StrRef(&text)});
            text_ = text;
            return {};
        }
        case kxcomtest::kText:
            if (a.empty())
                return Variant::Str(text_);
            text_ = a[0].bstr();
            return {};
        case kxcomtest::kNow:
            return Variant::R8(kx::Now());
        case kxcomtest::kPrinter:
            return Variant::Str(kx::Printers().DefaultPrinterName().toStdU16String());
        case kxcomtest::kFail:
            Fail(a[0].i4());
            return {};
        // The colour prints as 8 hex digits, so 255 gives "0x000000FF". That needs 11 bytes,
        // including the NUL, within the 16 given. The last field reads "obj" or "null" by whether
        // a dispatch pointer was passed.
        case kxcomtest::kMix: {
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%08X", a[3].ui4());
            return Variant::Str(Ascii(std::to_string(a[0].i2()) + "|" + std::to_string(a[1].i4()) + "|" +
                                      std::to_string(a[2].boolVal()) + "|" + colour + "|") +
                                a[4].bstr() + (a[5].dispatch() ? u"|obj" : u"|null"));
        }
        // Only members in kMembers reach Run, and each has a case above, so this throw marks a
        // table entry without a body.
        default:
            throw std::logic_error("member without a body");
        }
    }

    // Each kind throws a different exception type, and any other kind throws a plain int. This
    // gives the dispatch layer standard, kxcom and non-exception throws to translate.
    [[noreturn]] static void Fail(int kind) {
        switch (kind) {
        case 0:
            throw std::invalid_argument("坏参数");
        case 1:
            throw std::out_of_range("");
        case 2:
            throw std::bad_alloc();
        case 3:
            throw std::runtime_error("失败了");
        case 4:
            throw StaleObjectError();
        case 5:
            throw KxOleError(DISP_E_EXCEPTION, E_ACCESSDENIED, "拒绝");
        default:
            throw 42;
        }
    }

    ConnectionPoint events_{static_cast<IDispatch&>(*this), kxcomtest::kEventsIid};
    Bstr text_;
    ComPtr<IKxControlSite> site_;
    QPointer<QWidget> window_;
};

// Adopt takes the object's first reference. If QueryInterface fails, obj's release at return
// destroys the object; a failed new yields E_OUTOFMEMORY.
HRESULT CreateTestObject(const Guid& iid, void** out) {
    try {
        const auto obj = ComPtr<TestObject>::Adopt(new TestObject);
        return obj->QueryInterface(iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

constinit StaticClassFactory g_factory(&CreateTestObject, g_usage);

// Any object of this module, for finding the module's own file.
const char g_marker = 0;

} // namespace

// Null arguments give E_POINTER before out is written; otherwise out is cleared first, so every
// failure leaves it null.
KXCOM_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out)
        return E_POINTER;
    *out = nullptr;
#ifndef KXCOM_TESTOBJ_NOHOOKS
    if (*clsid == CLSID_KxHostHooks)
        return ServeHostHooks(*iid, out);
#endif
    if (*clsid == kClsid)
        return g_factory.QueryInterface(*iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

KXCOM_EXPORT HRESULT DllCanUnloadNow() {
    return g_usage.CanUnloadNow();
}

// All entries go in one locked update. ModuleFileOf finds this library's file through g_marker,
// and a relative result would fail the InprocServer32 check. Any failure or exception becomes
// SELFREG_E_CLASS, so no exception leaves the exported function.
KXCOM_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::string path = ModuleFileOf(&g_marker);
        const std::string clsid = "CLSID\\" + kClsid.ToString();
        const HRESULT hr = UpdateRegistry([&](Registry& r) {
            for (const auto& [key, name, value] : std::initializer_list<RegistryValue>{
                     {clsid, "@", "Kxcom Test Object"},
                     {clsid + "\\InprocServer32", "@", path},
                     {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
                     {clsid + "\\ProgID", "@", kProgId},
                     {kProgId, "@", "Kxcom Test Object"},
                     {std::string(kProgId) + "\\CLSID", "@", kClsid.ToString()}}) {
                // The first refused value ends the callback with its code, so UpdateRegistry saves
                // none of the entries.
                if (const HRESULT set = r.SetValue(key, name, value); set != S_OK)
                    return set;
            }
            // The Control key has no values, so it is stored as a placeholder line.
            return r.CreateKey(clsid + "\\Control");
        });
        return hr == S_OK ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// RemoveTree of an absent key does nothing, so unregistering a module that is not registered still
// returns S_OK.
KXCOM_EXPORT HRESULT DllUnregisterServer() {
    try {
        const HRESULT hr = UpdateRegistry([](Registry& r) {
            r.RemoveTree("CLSID\\" + kClsid.ToString());
            r.RemoveTree(kProgId);
            return S_OK;
        });
        return hr == S_OK ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// The pointer stays valid only until the next Note changes the journal.
KXCOM_EXPORT const char* KxcomTestJournal() {
    return g_journal.c_str();
}
