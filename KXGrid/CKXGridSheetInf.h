#pragma once
// IKXGridSheetInf: the automation object of one sheet (rows and columns, selection, cells,
// pictures, the print and picture dialogs, the name). Every call makes a new object for its
// result; the object refers to its sheet and control weakly (CKXObjectRefs).
#include "CKXObjectRefs.h"

#include "kx/kxcomDispatch.h"

class CKXGridSheetInf final : public kxcom::Object<CKXGridSheetInf, kxcom::IDispatch> {
public:
    // A new object with one reference, the caller's.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet);

    kxcom::HRESULT QueryInterface(const kxcom::Guid& iid, void** out) noexcept override;
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr& name, kxcom::DISPID* dispid) noexcept override;
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                          std::uint32_t* argErr) noexcept override;

private:
    friend class kxcom::Object<CKXGridSheetInf, kxcom::IDispatch>;
    CKXGridSheetInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet);
    ~CKXGridSheetInf() override = default;

    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);

    CKXObjectRefs refs_;
};
