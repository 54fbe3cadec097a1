#pragma once
// What a sheet, cell or range object holds: its sheet and its control, both weakly, since the
// host may keep the object after the sheet was deleted or reloaded or the control let go. Made
// with a live sheet, it counts itself in the sheet's InfCount and in the module's objects; its
// end takes itself off the count only while the sheet still lives.
#include "CKXGridCtrl.h"

#include "kx/kxcomDispatch.h"

#include <memory>

class CKXGridSheet;

class CKXObjectRefs {
public:
    CKXObjectRefs(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet);
    ~CKXObjectRefs();
    CKXObjectRefs(const CKXObjectRefs&) = delete;
    CKXObjectRefs& operator=(const CKXObjectRefs&) = delete;

    // Both, kept alive for the length of one call (events inside it may delete the sheet or let
    // the control go). Throws kxcom::StaleObjectError when either is gone already.
    struct Held {
        CKXGridCtrl::CallScope call;
        std::shared_ptr<CKXGridSheet> sheet;

        CKXGridCtrl& Ctrl() const { return call.Ctrl(); }
        CKXGridSheet& Sheet() const { return *sheet; }
    };
    Held Hold() const;
    const std::weak_ptr<CKXGridCtrlLink>& Ctrl() const { return ctrl_; }

private:
    std::weak_ptr<CKXGridCtrlLink> ctrl_;
    std::weak_ptr<CKXGridSheet> sheet_;
};

// The whole Invoke of a sheet, cell or range object: the checks of its member table, then
// (self.*run)(held, member, access, args) with its sheet and control held for the call; the object
// lives to the end of the call even when an event handler lets it go.
template <class Self>
kxcom::HRESULT InvokeObject(Self& self, const CKXObjectRefs& refs, const kxcom::DispInterface& itf,
                            kxcom::Variant (Self::*run)(const CKXObjectRefs::Held&, const kxcom::Member&,
                                                        kxcom::Access, std::span<kxcom::Variant>),
                            kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                            std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                            std::uint32_t* argErr) noexcept {
    const kxcom::ComPtr<Self> keep(&self);
    return kxcom::InvokeMember(
        itf, dispid, flags, args, argc, result, excep, argErr,
        [&](const kxcom::Member& m, kxcom::Access access, std::span<kxcom::Variant> a) {
            const CKXObjectRefs::Held held = refs.Hold();
            return (self.*run)(held, m, access, a);
        });
}
