#pragma once
// What the sheet, cell and range objects share: each answers its dispinterface's IID with its
// IDispatch, names and calls come from its member table (Derived::Interface()), and every call
// runs Derived::Run with the object's sheet and control held for it (CKXObjectRefs) and the
// object alive to its end, even when an event handler lets it go.
#include "CKXObjectRefs.h"

#include "kx/kxcomDispatch.h"

#include <memory>

template <class Derived> class CKXAutomationObject : public kxcom::Object<Derived, kxcom::IDispatch> {
public:
    kxcom::HRESULT QueryInterface(const kxcom::Guid& iid, void** out) noexcept override {
        return kxcom::Object<Derived, kxcom::IDispatch>::QueryInterface(
            iid == Derived::Interface().iid ? kxcom::IDispatch::kIid : iid, out);
    }
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr& name, kxcom::DISPID* dispid) noexcept override {
        return Derived::Interface().IdOfName(name, dispid);
    }
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                          std::uint32_t* argErr) noexcept override {
        Derived& self = static_cast<Derived&>(*this);
        const kxcom::ComPtr<Derived> keep(&self);
        return kxcom::InvokeMember(
            Derived::Interface(), dispid, flags, args, argc, result, excep, argErr,
            [&](const kxcom::Member& m, kxcom::Access access, std::span<kxcom::Variant> a) {
                const CKXObjectRefs::Held held = refs_.Hold();
                return self.Run(held, m, access, a);
            });
    }

protected:
    CKXAutomationObject(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet)
        : refs_(std::move(ctrl), sheet) {}
    ~CKXAutomationObject() override = default;

    CKXObjectRefs refs_;
};
