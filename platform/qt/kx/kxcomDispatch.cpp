/*
 * Implements the dispatch side of these objects: member lookup by id or by name over a fixed
 * member table, checks and conversion of arguments before a call, results converted to each
 * member's declared type, and exceptions turned into exception info. PrepareInvoke fills a
 * PreparedCall with converted arguments, the member and the access kind, and StoreResult later
 * reads that same PreparedCall to choose the result type. ConnectionPoint keeps its IDispatch
 * sinks in a shared Sinks object, so Fire can keep going after a sink lets the owner go.
 */
#include "kx/kxcomDispatch.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <new>
#include <unistd.h>

namespace kxcom {

// Linear scan; if two members share a dispid, the first in the table wins.
const Member* DispInterface::Find(DISPID dispid) const noexcept {
    for (const Member& m : members)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

HRESULT DispInterface::IdOfName(const Bstr& name, DISPID* dispid) const noexcept {
    if (!dispid)
        return E_POINTER;
    // Only ASCII A–Z are folded, so Visible matches visible but other letters must match exactly;
    // lengths are compared first.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (const Member& m : members) {
        if (m.name.size() != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), m.name.begin(),
                       [&](char16_t a, char b) { return lower(a) == lower(static_cast<char16_t>(b)); })) {
            *dispid = m.dispid;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

bool IsGuiThread() noexcept {
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // Before a QCoreApplication exists, the GUI thread is taken to be the main thread, whose
    // thread id equals the process id on Linux.
    return gettid() == getpid();
}

namespace {

HRESULT Exception(ExcepInfo* excep, std::u16string_view source, HRESULT scode, std::string_view description) {
    if (excep) {
        excep->scode = scode;
        excep->source.assign(source);
        excep->description = Utf8ToBstr(description);
    }
    // DISP_E_EXCEPTION is returned even when excep is null; the real code reaches the caller only
    // through scode.
    return DISP_E_EXCEPTION;
}

} // namespace

HRESULT PrepareInvoke(const DispInterface& itf, DISPID dispid, std::uint16_t flags, const Variant* args,
                      std::uint32_t argc, ExcepInfo* excep, std::uint32_t* argErr,
                      PreparedCall& call) noexcept {
    // Rejected before any lookup, so no argument is touched off the GUI thread.
    if (!IsGuiThread())
        return RPC_E_WRONG_THREAD;
    const Member* m = itf.Find(dispid);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    Access access;
    // The put flag decides first: a put on a method is not found, a put on a read-only property
    // raises the read-only error.
    if (flags & DISPATCH_PROPERTYPUT) {
        if (m->kind == MemberKind::Method)
            return DISP_E_MEMBERNOTFOUND;
        if (m->kind == MemberKind::Get)
            return Exception(excep, itf.source, CTL_E_SETNOTSUPPORTED, "属性是只读的");
        access = Access::Put;
    } else if (m->kind == MemberKind::Method) {
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        access = Access::Method;
    } else {
        // A property may also be read with DISPATCH_METHOD; reading a write-only one raises the
        // write-only error.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            return DISP_E_MEMBERNOTFOUND;
        if (m->kind == MemberKind::Put)
            return Exception(excep, itf.source, CTL_E_GETNOTSUPPORTED, "属性是只写的");
        access = Access::Get;
    }
    // A put takes exactly the new value, a get none, a method its declared paramCount; a method
    // declaring 2 called with 3 gives DISP_E_BADPARAMCOUNT.
    const std::uint32_t expected = access == Access::Put ? 1 : access == Access::Get ? 0 : m->paramCount;
    if (argc != expected)
        return DISP_E_BADPARAMCOUNT;
    if (argc > 0 && !args)
        return E_POINTER;
    try {
        for (std::uint32_t i = 0; i < argc; ++i) {
            const VARTYPE type = access == Access::Put ? m->type : m->params[i];
            // Numbers of the declared type pass as they are.
            if (args[i].vt() == type &&
                (type == VT_I2 || type == VT_I4 || type == VT_UI4 || type == VT_BOOL)) {
                call.NewArg(args[i]);
                continue;
            }
            // On failure argErr gets the index of the first bad argument; arguments already
            // converted stay in call.
            if (const HRESULT hr = ChangeType(args[i], type, call.NewArg()); hr != S_OK) {
                if (argErr)
                    *argErr = i;
                return hr;
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Member, access and argc are set only on success.
    call.member = m;
    call.access = access;
    call.argc = argc;
    return S_OK;
}

// Must run inside a catch handler: the bare throw rethrows the current exception, and with none
// active it terminates the process.
HRESULT CurrentExceptionToExcepInfo(std::u16string_view source, ExcepInfo* excep) noexcept {
    try {
        try {
            throw;
        } catch (const KxOleError& e) {
            // The exception's scode is preferred, and its hr is used when scode is S_OK.
            return Exception(excep, source, e.scode() != S_OK ? e.scode() : e.hr(), e.what());
        } catch (const StaleObjectError& e) {
            return Exception(excep, source, RPC_E_DISCONNECTED, e.what());
        } catch (const std::invalid_argument& e) {
            // invalid_argument and out_of_range are caught before std::exception, since both
            // derive from it; an empty message gets a default text.
            return Exception(excep, source, E_INVALIDARG, *e.what() ? e.what() : "无效的参数");
        } catch (const std::out_of_range& e) {
            return Exception(excep, source, E_INVALIDARG, *e.what() ? e.what() : "无效的参数");
        } catch (const std::bad_alloc&) {
            return Exception(excep, source, E_OUTOFMEMORY, "内存不足");
        } catch (const std::exception& e) {
            return Exception(excep, source, E_FAIL, e.what());
        } catch (...) {
            return Exception(excep, source, E_UNEXPECTED, "意外的错误");
        }
    } catch (...) {
        // Out of memory while describing the error: the code alone.
        return DISP_E_EXCEPTION;
    }
}

HRESULT StoreResult(const PreparedCall& call, std::u16string_view source, Variant&& value, Variant* result,
                    ExcepInfo* excep) noexcept {
    // With no result slot the value is dropped and S_OK returned, whatever its type.
    if (!result)
        return S_OK;
    // A put yields VT_EMPTY; a get whose member declares VT_I4 but returns another type is
    // converted, and a failed conversion counts as the member's fault.
    const VARTYPE type = call.access == Access::Put ? VT_EMPTY : call.member->type;
    try {
        if (value.vt() == type) {
            *result = std::move(value);
            return S_OK;
        }
        Variant converted;
        if (ChangeType(value, type, converted) != S_OK)
            return Exception(excep, source, E_UNEXPECTED, "成员返回了错误类型的值");
        *result = std::move(converted);
        return S_OK;
    } catch (...) {
        return CurrentExceptionToExcepInfo(source, excep);
    }
}

// ---------------------------------------------------------------------------------------------

ConnectionPoint::ConnectionPoint(IUnknown& owner, const Guid& eventsIid)
    : owner_(owner)
    , iid_(eventsIid)
    , sinks_(std::make_shared<Sinks>()) {}

ConnectionPoint::~ConnectionPoint() {
    // Drops every sink, so none outlives the point that holds it.
    UnadviseAll();
}

HRESULT ConnectionPoint::QueryInterface(const Guid& iid, void** out) noexcept {
    if (!out)
        return E_POINTER;
    if (!InterfaceMatches<IConnectionPoint>(iid)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(Guid* iid) noexcept {
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

// The sink must offer IDispatch; the cookie is written only after the entry is stored, so a failed
// push uses no cookie.
HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) noexcept {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    auto disp = ComPtr<IUnknown>(sink).As<IDispatch>();
    if (!disp)
        return CONNECT_E_CANNOTCONNECT;
    try {
        sinks_->list.push_back({sinks_->nextCookie, std::move(disp)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *cookie = sinks_->nextCookie++;
    return S_OK;
}

// An unknown or already removed cookie gives CONNECT_E_NOCONNECTION.
HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) noexcept {
    auto& list = sinks_->list;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Sink& s) { return s.cookie == cookie; });
    if (it == list.end())
        return CONNECT_E_NOCONNECTION;
    // Released after the entry is gone: the release may call back into this point.
    ComPtr<IDispatch> released = std::move(it->sink);
    list.erase(it);
    return S_OK;
}

std::size_t ConnectionPoint::SinkCount() const noexcept {
    return sinks_->list.size();
}

void ConnectionPoint::Fire(DISPID dispid, std::span<const Variant> args) noexcept {
    try {
        // Nothing of `this` is touched once the first sink runs: a sink may let the owner go.
        const std::shared_ptr<Sinks> shared = sinks_;
        // Iterating a copy lets sinks Advise or Unadvise during the loop; a sink removed meanwhile
        // is skipped by the check against the live list, and one added meanwhile misses this
        // event; Invoke results are ignored.
        const std::vector<Sink> snapshot = shared->list;
        for (const Sink& s : snapshot) {
            const auto& now = shared->list;
            if (std::none_of(now.begin(), now.end(), [&](const Sink& n) { return n.cookie == s.cookie; }))
                continue;
            s.sink->Invoke(dispid, DISPATCH_METHOD, args.data(), static_cast<std::uint32_t>(args.size()),
                           nullptr, nullptr, nullptr);
        }
    } catch (const std::bad_alloc&) {
        // No memory for the snapshot: the event is lost, as COM loses one it cannot deliver.
    }
}

void ConnectionPoint::UnadviseAll() noexcept {
    std::vector<Sink> released;
    // The list is emptied before the sinks are released as released goes out of scope, so
    // re-entrant calls see an empty list.
    released.swap(sinks_->list);
}

// Returns the first point whose events iid matches, with a reference added; every pointer in
// points must be non-null.
HRESULT ConnectionPoint::Find(std::initializer_list<ConnectionPoint*> points, const Guid& iid,
                              IConnectionPoint** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (ConnectionPoint* p : points) {
        if (p->iid_ == iid) {
            p->AddRef();
            *out = p;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

} // namespace kxcom
