#pragma once
// The server side of dispatch: one static member table per dispatch interface, the single source
// for Invoke, GetIDsOfNames and the tests; the generic Invoke that checks a call against the table
// before the member runs; and the connection point that fires events to the sinks.
#include "kx/kxcom.h"

#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace kxcom {

// Method; GetPut a read-write property; Get read-only; Put put-only.
enum class MemberKind : std::uint8_t { Method, GetPut, Get, Put };

inline constexpr std::size_t kMaxParams = 8;

struct Member {
    DISPID dispid = 0;
    std::string_view name;
    MemberKind kind = MemberKind::Method;
    // A method's result (VT_EMPTY for none) or a property's type.
    VARTYPE type = VT_EMPTY;
    std::array<VARTYPE, kMaxParams> params{};
    std::uint8_t paramCount = 0;

    std::span<const VARTYPE> Params() const { return {params.data(), paramCount}; }
};

constexpr Member MethodMember(DISPID dispid, std::string_view name, VARTYPE result,
                              std::initializer_list<VARTYPE> params = {}) {
    Member m{dispid, name, MemberKind::Method, result};
    if (params.size() > kMaxParams)
        throw "too many parameters";
    for (const VARTYPE p : params)
        m.params[m.paramCount++] = p;
    return m;
}

constexpr Member PropertyMember(DISPID dispid, std::string_view name, VARTYPE type,
                                MemberKind kind = MemberKind::GetPut) {
    return Member{dispid, name, kind, type};
}

// One dispatch interface: its IID, the source named in its errors and its members.
struct DispInterface {
    Guid iid;
    std::u16string_view source;
    std::span<const Member> members;

    const Member* Find(DISPID dispid) const noexcept;
    // Ignores ASCII case. DISP_E_UNKNOWNNAME when no member has the name.
    HRESULT IdOfName(const Bstr& name, DISPID* dispid) const noexcept;
};

// How the member is being called.
enum class Access : std::uint8_t { Method, Get, Put };

// A call that passed every check, with its arguments converted to the declared types (a put's
// value is args[0]; a BYREF|BSTR argument is the caller's pointer).
struct PreparedCall {
    const Member* member = nullptr;
    Access access = Access::Method;
    std::uint32_t argc = 0;

    PreparedCall() = default;
    PreparedCall(const PreparedCall&) = delete;
    PreparedCall& operator=(const PreparedCall&) = delete;
    ~PreparedCall() {
        for (std::uint32_t i = 0; i < made_; ++i)
            Slot(i)->~Variant();
    }
    std::span<Variant> Args() { return {Slot(0), argc}; }
    // The next argument, made in place (only as many as a call has: every call by dispatch id
    // passes here).
    Variant& NewArg() { return *new (Slot(made_++)) Variant(); }
    void NewArg(const Variant& copy) { new (Slot(made_++)) Variant(copy); }

private:
    Variant* Slot(std::uint32_t i) { return std::launder(reinterpret_cast<Variant*>(storage_)) + i; }
    alignas(Variant) unsigned char storage_[kMaxParams * sizeof(Variant)];
    std::uint32_t made_ = 0;
};

// True on the thread of the application object (the main thread when there is none).
bool IsGuiThread() noexcept;

// The checks of Invoke, in order: thread (RPC_E_WRONG_THREAD), dispatch id
// (DISP_E_MEMBERNOTFOUND), flags (a method takes METHOD or METHOD|PROPERTYGET; a get takes
// PROPERTYGET or METHOD; a put needs PROPERTYPUT: on a method DISP_E_MEMBERNOTFOUND, on a
// read-only property DISP_E_EXCEPTION/CTL_E_SETNOTSUPPORTED; a get of a put-only one
// DISP_E_EXCEPTION/CTL_E_GETNOTSUPPORTED), the argument count (DISP_E_BADPARAMCOUNT), then the
// conversions (DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with *argErr the argument's index).
HRESULT PrepareInvoke(const DispInterface& itf, DISPID dispid, std::uint16_t flags, const Variant* args,
                      std::uint32_t argc, ExcepInfo* excep, std::uint32_t* argErr,
                      PreparedCall& call) noexcept;

// The exception in flight as the answer of Invoke: DISP_E_EXCEPTION with
// std::invalid_argument, std::out_of_range -> E_INVALIDARG, what() ("无效的参数" when empty);
// StaleObjectError -> RPC_E_DISCONNECTED, "对象已失效"; std::bad_alloc -> E_OUTOFMEMORY, "内存不足";
// KxOleError -> its scode (else its hr) and text; another std::exception -> E_FAIL, what();
// anything else -> E_UNEXPECTED. Call it only inside a catch block.
HRESULT CurrentExceptionToExcepInfo(std::u16string_view source, ExcepInfo* excep) noexcept;

// The member's answer converted to its declared result (void -> EMPTY, booleans -1/0).
HRESULT StoreResult(const PreparedCall& call, std::u16string_view source, Variant&& value, Variant* result,
                    ExcepInfo* excep) noexcept;

// The whole of an object's Invoke: the checks, then body(member, access, args) inside try. The
// body answers the member's value (anything for a void member or a put).
template <class Body>
HRESULT InvokeMember(const DispInterface& itf, DISPID dispid, std::uint16_t flags, const Variant* args,
                     std::uint32_t argc, Variant* result, ExcepInfo* excep, std::uint32_t* argErr,
                     Body&& body) noexcept {
    PreparedCall call;
    if (const HRESULT hr = PrepareInvoke(itf, dispid, flags, args, argc, excep, argErr, call); hr != S_OK)
        return hr;
    try {
        return StoreResult(call, itf.source, body(*call.member, call.access, call.Args()), result, excep);
    } catch (...) {
        return CurrentExceptionToExcepInfo(itf.source, excep);
    }
}

// One outgoing interface of a connection point container, kept as a member of its object: its
// references are the owner's. Cookies count from 1. Fire calls the sinks advised at that moment,
// in Advise order, synchronously, ignoring their answers; a sink may unadvise (itself or others:
// those not yet called are skipped), advise (called from the next firing on), call back into the
// owner, fire again or let the owner go meanwhile.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown& owner, const Guid& eventsIid);
    ~ConnectionPoint() override;
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return owner_.AddRef(); }
    std::uint32_t Release() noexcept override { return owner_.Release(); }
    HRESULT GetConnectionInterface(Guid* iid) noexcept override;
    // CONNECT_E_CANNOTCONNECT when the sink has no IDispatch.
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) noexcept override;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    HRESULT Unadvise(std::uint32_t cookie) noexcept override;

    const Guid& EventsIid() const noexcept { return iid_; }
    std::size_t SinkCount() const noexcept;
    void Fire(DISPID dispid, std::span<const Variant> args = {}) noexcept;
    void Fire(DISPID dispid, std::initializer_list<Variant> args) noexcept {
        Fire(dispid, std::span<const Variant>(args.begin(), args.size()));
    }
    // Lets every sink go (the owner's teardown).
    void UnadviseAll() noexcept;

    // FindConnectionPoint over an object's points: CONNECT_E_NOCONNECTION for another IID.
    static HRESULT Find(std::initializer_list<ConnectionPoint*> points, const Guid& iid,
                        IConnectionPoint** out) noexcept;

private:
    struct Sink {
        std::uint32_t cookie;
        ComPtr<IDispatch> sink;
    };
    // Shared with every firing in progress, so a sink that lets the owner go ends no loop early.
    struct Sinks {
        std::vector<Sink> list;
        std::uint32_t nextCookie = 1;
    };

    IUnknown& owner_;
    Guid iid_;
    std::shared_ptr<Sinks> sinks_;
};

} // namespace kxcom
