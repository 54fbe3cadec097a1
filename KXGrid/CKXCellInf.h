#pragma once
// IKXCellInf: the automation object of one cell, fixed at the coordinates it was made for (it
// follows no later insert, delete or selection). Col and Row answer always; every other member
// needs the cell inside the sheet, else the invalid-argument error. Setters apply to the one-cell
// range through the sheet's range setters.
#include "CKXObjectRefs.h"

#include "kx/kxcomDispatch.h"

#include <cstdint>

class CKXCellInf final : public kxcom::Object<CKXCellInf, kxcom::IDispatch> {
public:
    // A new object with one reference, the caller's. The coordinates are not checked.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet,
                                                  std::int32_t col, std::int32_t row);

    kxcom::HRESULT QueryInterface(const kxcom::Guid& iid, void** out) noexcept override;
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr& name, kxcom::DISPID* dispid) noexcept override;
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                          std::uint32_t* argErr) noexcept override;

private:
    friend class kxcom::Object<CKXCellInf, kxcom::IDispatch>;
    CKXCellInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet,
               std::int32_t col, std::int32_t row);
    ~CKXCellInf() override = default;

    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);

    CKXObjectRefs refs_;
    std::int32_t col_;
    std::int32_t row_;
};
