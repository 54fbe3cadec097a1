#pragma once
// kxcom: the in-process component layer that stands in for COM. A host creates a control module's
// objects by class id through a registry file and dlopen, calls them by dispatch id with
// value-type variants and hears their events synchronously. Only these interfaces, the hooks'
// types and Qt types cross a module boundary: each module has its own copy of kxcore and
// kxplatform, exceptions never cross, and objects are asked for interfaces with QueryInterface,
// never with dynamic_cast.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class QWidget;
struct _xmlDoc;
typedef struct _xmlDoc xmlDoc;

namespace kx {
class KxDialogService;
class PrinterSystem;

// An automation colour (0x00BBGGRR, 0x02BBGGRR, or 0x80 with a system colour index) as the plain
// 0x00BBGGRR it stands for; system colours come from the application's active palette. Anything
// else gives 0.
std::uint32_t TranslateOleColor(std::uint32_t oleColor);
} // namespace kx

namespace kxcom {

// ---------------------------------------------------------------------------------------------
// Result codes

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

constexpr HRESULT Code(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = Code(0x80004002);
inline constexpr HRESULT E_POINTER = Code(0x80004003);
inline constexpr HRESULT E_FAIL = Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Code(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = Code(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = Code(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Code(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = Code(0x80040150);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = Code(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = Code(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = Code(0x800401F9);
inline constexpr HRESULT RPC_E_DISCONNECTED = Code(0x80010108);
inline constexpr HRESULT RPC_E_WRONG_THREAD = Code(0x8001010E);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Code(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Code(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Code(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = Code(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = Code(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Code(0x8002000E);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = Code(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = Code(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = Code(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = Code(0x80040201);
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = Code(0x800A017F);
inline constexpr HRESULT CTL_E_GETNOTSUPPORTED = Code(0x800A018A);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}
// "0x80040154": how tools and messages show a code.
std::string HresultText(HRESULT hr);

// ---------------------------------------------------------------------------------------------
// Class and interface ids

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // "{8-4-4-4-12}" with hexadecimal digits in either case; nothing else.
    static constexpr std::optional<Guid> Parse(std::string_view text);
    // The registry's spelling: braces, upper case.
    std::string ToString() const;
    constexpr bool IsNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace detail

constexpr std::optional<Guid> Guid::Parse(std::string_view text) {
    // Positions of the dashes inside the braces of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t n = 0;
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = detail::HexValue(text[i]);
        const int lo = detail::HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

// A GUID written in the source: a typing error stops the build.
consteval Guid GuidLiteral(std::string_view text) {
    const std::optional<Guid> g = Guid::Parse(text);
    if (!g)
        throw "not a GUID in {8-4-4-4-12} form";
    return *g;
}

// ---------------------------------------------------------------------------------------------
// Strings, errors of a call

// An automation string. A null BSTR is the empty string.
using Bstr = std::u16string;

// Lenient conversions for messages and paths: invalid sequences become U+FFFD.
Bstr Utf8ToBstr(std::string_view utf8);
std::string BstrToUtf8(std::u16string_view text);

struct ExcepInfo {
    HRESULT scode = S_OK;
    Bstr source;
    Bstr description;
};

// ---------------------------------------------------------------------------------------------
// IUnknown, and the value type that carries arguments

class IUnknown {
public:
    static constexpr Guid kIid = GuidLiteral("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const Guid& iid, void** out) noexcept = 0;
    virtual std::uint32_t AddRef() noexcept = 0;
    virtual std::uint32_t Release() noexcept = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDispatch;

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_BYREF_BSTR = VT_BYREF | VT_BSTR;

// A value type: copying a variant that holds an object adds a reference, destroying it releases
// one. BYREF|BSTR points at a Bstr the caller owns (the in-out text of an event).
class Variant {
public:
    Variant() noexcept = default;
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    // Moving and destroying are inline: a call by dispatch id makes and drops several.
    Variant(Variant&& o) noexcept
        : vt_(std::exchange(o.vt_, VT_EMPTY))
        , num_(std::exchange(o.num_, Num{0}))
        , str_(std::move(o.str_))
        , obj_(std::exchange(o.obj_, nullptr)) {}
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            IUnknown* old = obj_;
            vt_ = std::exchange(o.vt_, VT_EMPTY);
            num_ = std::exchange(o.num_, Num{0});
            str_ = std::move(o.str_);
            o.str_.clear();
            obj_ = std::exchange(o.obj_, nullptr);
            // Last: releasing may run any code, this variant included.
            if (old)
                old->Release();
        }
        return *this;
    }
    ~Variant() {
        if (obj_)
            obj_->Release();
    }

    static Variant I2(std::int16_t v);
    static Variant I4(std::int32_t v);
    static Variant R8(double v);
    static Variant Str(Bstr v);
    static Variant Bool(bool v); // -1 or 0
    static Variant UI4(std::uint32_t v);
    static Variant Error(HRESULT scode);
    static Variant Dispatch(IDispatch* p); // adds a reference; null allowed
    static Variant Unknown(IUnknown* p);   // adds a reference; null allowed
    static Variant StrRef(Bstr* p);
    // An I2, I4, UI4, BOOL or ERROR variant of the value (cut to the type; BOOL -1 for non-zero).
    static Variant Integer(VARTYPE vt, std::int64_t value);

    VARTYPE vt() const noexcept { return vt_; }
    bool IsEmpty() const noexcept { return vt_ == VT_EMPTY; }
    std::int16_t i2() const noexcept { return static_cast<std::int16_t>(num_.i); }
    std::int32_t i4() const noexcept { return static_cast<std::int32_t>(num_.i); }
    double r8() const noexcept { return num_.r; }
    std::int16_t boolVal() const noexcept { return static_cast<std::int16_t>(num_.i); }
    std::uint32_t ui4() const noexcept { return static_cast<std::uint32_t>(num_.i); }
    HRESULT scode() const noexcept { return static_cast<HRESULT>(num_.i); }
    const Bstr& bstr() const noexcept { return str_; }
    Bstr& bstr() noexcept { return str_; }
    Bstr* bstrRef() const noexcept { return num_.ref; }
    IUnknown* unknown() const noexcept { return obj_; }
    IDispatch* dispatch() const noexcept; // the object of a DISPATCH variant, else null

    // Same type and value (objects by pointer); for tests and tables.
    friend bool operator==(const Variant& a, const Variant& b) noexcept;

private:
    static Variant Holding(VARTYPE vt, IUnknown* p);

    VARTYPE vt_ = VT_EMPTY;
    union Num {
        std::int64_t i;
        double r;
        Bstr* ref;
    } num_{0};
    Bstr str_;
    IUnknown* obj_ = nullptr;
};

// The conversions of argument passing, locale-free. S_OK, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW;
// `out` changes only on success. To VT_EMPTY everything converts (a void result).
HRESULT ChangeType(const Variant& in, VARTYPE to, Variant& out);

// ---------------------------------------------------------------------------------------------
// Interfaces. Every method is noexcept and answers an HRESULT (AddRef and Release excepted).

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

class IDispatch : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{00020400-0000-0000-C000-000000000046}");
    // Member names ignore case.
    virtual HRESULT GetIDsOfNames(const Bstr& name, DISPID* dispid) noexcept = 0;
    // args[0] is the first parameter (natural order, unlike COM). result, excep and argErr may be null.
    virtual HRESULT Invoke(DISPID dispid, std::uint16_t flags, const Variant* args, std::uint32_t argc,
                           Variant* result, ExcepInfo* excep, std::uint32_t* argErr) noexcept = 0;
};

class IClassFactory : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{00000001-0000-0000-C000-000000000046}");
    // An outer object gives CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept = 0;
    virtual HRESULT LockServer(bool lock) noexcept = 0;
};

class IConnectionPoint : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(Guid* iid) noexcept = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) noexcept = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) noexcept = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** out) noexcept = 0;
};

// What a control asks of the window that holds it.
class IKxControlSite : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{B7579D2A-E8E7-45BB-BFA4-55B11F7EE0AE}");
    // True when the host runs (user mode), false while a form is designed.
    virtual HRESULT AmbientUserMode(bool* userMode) noexcept = 0;
};

// A control with a window: the host sets the site, asks for the window as a child of its own and
// closes the control before it lets it go.
class IKxControl : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{C3994D18-AD63-465D-B147-01672F35F7D9}");
    // No site counts as user mode.
    virtual HRESULT SetSite(IKxControlSite* site) noexcept = 0;
    virtual HRESULT CreateControlWindow(QWidget* parent, QWidget** window) noexcept = 0;
    // Destroys the window and drops the site; the object stays usable without a window.
    virtual HRESULT Close() noexcept = 0;
    // Shows the control's property pages modally.
    virtual HRESULT DoVerbProperties(QWidget* parent) noexcept = 0;
};

class IKxPropertyPage : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{4C16B645-4314-4E2E-A1FF-625F12977E0D}");
    virtual HRESULT CreatePage(QWidget* parent, QWidget** page) noexcept = 0;
};

// A caller's XML document, handed to a control as an IUnknown.
class IKxXmlDomDocument : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{2933BF95-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT Document(xmlDoc** doc) noexcept = 0;
};

// ---------------------------------------------------------------------------------------------
// Hooks: what the host replaces and its modules must see (each module has its own copy of the
// platform libraries, so their accessors would otherwise answer the module's own defaults).

struct KxHostHooks {
    std::uint32_t size = sizeof(KxHostHooks); // fields past `size` bytes are absent
    double (*now)() = nullptr;
    kx::KxDialogService& (*dialogs)() = nullptr;
    kx::PrinterSystem& (*printers)() = nullptr;
};

class IKxHostHooks : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid kIid = GuidLiteral("{8D5E178D-9362-47CE-A741-DD5334832908}");
    // Makes the module's kx::Now, kx::Dialogs and kx::Printers answer through the host's
    // (a scoped override inside the module still comes first).
    virtual HRESULT SetHostHooks(const KxHostHooks* hooks) noexcept = 0;
};

// The class id under which a module's DllGetClassObject serves its IKxHostHooks. Never registered.
inline constexpr Guid CLSID_KxHostHooks = GuidLiteral("{46E88A0E-4BE3-439C-A312-151C48B6212C}");

// ---------------------------------------------------------------------------------------------
// References

template <class T> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Adds a reference.
    explicit ComPtr(T* p) noexcept
        : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept
        : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept
        : p_(o.p_) {
        o.p_ = nullptr;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U> o) noexcept
        : p_(o.Detach()) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a reference the caller already holds (a fresh object, an out-parameter).
    static ComPtr Adopt(T* p) noexcept {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* Detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() noexcept {
        if (T* p = Detach())
            p->Release();
    }
    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // The object's interface U (a new reference), or null.
    template <class U> ComPtr<U> As() const noexcept {
        void* v = nullptr;
        if (!p_ || p_->QueryInterface(U::kIid, &v) != S_OK)
            return {};
        return ComPtr<U>::Adopt(static_cast<U*>(v));
    }

private:
    T* p_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Building objects inside a module

template <class I> constexpr bool InterfaceMatches(const Guid& iid) {
    if (iid == I::kIid)
        return true;
    if constexpr (std::is_same_v<I, IUnknown>)
        return false;
    else
        return InterfaceMatches<typename I::Base>(iid);
}

// Reference counting and QueryInterface over the listed interfaces (and their bases) for an
// object made with new; its first interface is its identity. An object starts with one
// reference, which its creator owns: `auto p = ComPtr<T>::Adopt(new T(...))`.
template <class Derived, class First, class... Rest> class Object : public First, public Rest... {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
        if (!out)
            return E_POINTER;
        *out = Find<First, Rest...>(iid);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() noexcept override { return refs_.fetch_add(1) + 1; }
    std::uint32_t Release() noexcept override {
        const std::uint32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    template <class I, class... More> void* Find(const Guid& iid) noexcept {
        if (InterfaceMatches<I>(iid))
            return static_cast<I*>(this);
        if constexpr (sizeof...(More) > 0)
            return Find<More...>(iid);
        else
            return nullptr;
    }

    std::atomic<std::uint32_t> refs_{1};
};

// What keeps a module loaded: live objects and LockServer locks (DllCanUnloadNow).
class ModuleUsage {
public:
    void ObjectCreated() noexcept { ++objects_; }
    void ObjectDestroyed() noexcept { --objects_; }
    void Lock(bool lock) noexcept { lock ? ++locks_ : --locks_; }
    int Objects() const noexcept { return objects_; }
    // S_OK when nothing lives and nothing is locked, else S_FALSE.
    HRESULT CanUnloadNow() const noexcept { return objects_ == 0 && locks_ <= 0 ? S_OK : S_FALSE; }

private:
    std::atomic<int> objects_{0};
    std::atomic<int> locks_{0};
};

// A class factory that is a plain static of its module (it touches nothing at load time and lives
// as long as the module): references are not counted, LockServer goes to the module's usage. A
// module may name its factories by deriving from it.
class StaticClassFactory : public IClassFactory {
public:
    using Create = HRESULT (*)(const Guid& iid, void** out);
    constexpr StaticClassFactory(Create create, ModuleUsage& usage) noexcept
        : create_(create)
        , usage_(usage) {}

    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return 2; }
    std::uint32_t Release() noexcept override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override;
    HRESULT LockServer(bool lock) noexcept override;

private:
    Create create_;
    ModuleUsage& usage_;
};

// The module's answer to DllGetClassObject(CLSID_KxHostHooks, iid, out).
HRESULT ServeHostHooks(const Guid& iid, void** out) noexcept;

// The real path of the module file that holds `address` (dladdr, then realpath); empty when unknown.
std::string ModuleFileOf(const void* address);

// Marks a module's exports (modules are built with hidden symbols, see kxcom_module in CMake).
#define KXCOM_EXPORT extern "C" __attribute__((visibility("default")))

// The four exports of a control module, looked up by name.
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllEntryFn = HRESULT (*)();

// ---------------------------------------------------------------------------------------------
// Creation

// Creates an object of a registered class: CLSID\{clsid}\InprocServer32 names the module, which is
// checked (a regular file, owned by the user or root, not world-writable), loaded once per path
// and never unloaded; the first time, the module gets this program's hooks. Codes: E_POINTER,
// the registry file's REGDB_E_READREGDB and E_ACCESSDENIED, REGDB_E_CLASSNOTREG,
// E_ACCESSDENIED (module path not absolute, module refused), CO_E_DLLNOTFOUND,
// CO_E_ERRORINDLL (no DllGetClassObject), then what the module answers.
HRESULT CoCreateInstance(const Guid& clsid, const Guid& iid, void** out);
// <ProgID>\CLSID of the registry file; CO_E_CLASSSTRING for an unknown ProgID.
HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid);
// The detail of the last failure of the two above (dlerror(), the path), UTF-8.
std::string LastErrorText();

template <class T> HRESULT CreateInstance(const Guid& clsid, ComPtr<T>& out) {
    void* v = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, T::kIid, &v);
    out = ComPtr<T>::Adopt(static_cast<T*>(v));
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Calling from a host

// A failed call: hr as Invoke answered it, scode from its ExcepInfo (0 when there was none),
// what() the description in UTF-8.
class KxOleError : public std::runtime_error {
public:
    KxOleError(HRESULT hr, HRESULT scode, const std::string& description);
    HRESULT hr() const noexcept { return hr_; }
    HRESULT scode() const noexcept { return scode_; }

private:
    HRESULT hr_;
    HRESULT scode_;
};

// A member thrown out of an object whose sheet or control is gone: the call answers
// DISP_E_EXCEPTION with RPC_E_DISCONNECTED, "对象已失效".
class StaleObjectError : public std::exception {
public:
    const char* what() const noexcept override;
};

// Invokes a member by dispatch id and answers its result; throws KxOleError on failure.
Variant Call(IDispatch* disp, DISPID dispid, std::uint16_t flags, std::span<const Variant> args = {});
inline Variant Call(IDispatch* disp, DISPID dispid, std::uint16_t flags,
                    std::initializer_list<Variant> args) {
    return Call(disp, dispid, flags, std::span<const Variant>(args.begin(), args.size()));
}

// A caller's XML document handed to a control (LoadFromXmlDOM, SaveToXmlDOM): the caller keeps the
// document and frees it only after the wrapper's last release.
ComPtr<IKxXmlDomDocument> WrapXmlDocument(xmlDoc* doc);

// An event sink: every event Invoke goes to the handler with its dispatch id and arguments
// (natural order; a BYREF|BSTR argument may be assigned through). A handler's exception stays
// inside the sink.
class KxEventSink final : public Object<KxEventSink, IDispatch> {
public:
    using Handler = std::function<void(DISPID, std::span<const Variant>)>;
    static ComPtr<KxEventSink> Create(Handler handler);

    HRESULT GetIDsOfNames(const Bstr& name, DISPID* dispid) noexcept override;
    HRESULT Invoke(DISPID dispid, std::uint16_t flags, const Variant* args, std::uint32_t argc,
                   Variant* result, ExcepInfo* excep, std::uint32_t* argErr) noexcept override;
    // Later events are dropped (the sink's owner goes away while the control still holds it).
    void Disconnect() noexcept { handler_ = nullptr; }

private:
    friend class Object<KxEventSink, IDispatch>;
    explicit KxEventSink(Handler handler);
    ~KxEventSink() override = default;

    Handler handler_;
};

} // namespace kxcom
