#pragma once
// IKXCellRangeInf: the automation object of a rectangle of cells, fixed at the coordinates it
// was made for. Left, Top, Right and Bottom are read-only; every other property can only be put,
// and the setters ignore a range that is not wholly inside the sheet.
#include "CKXObjectRefs.h"
#include "KXRANGE.h"

#include "kx/kxcomDispatch.h"

class CKXCellRangeInf final : public kxcom::Object<CKXCellRangeInf, kxcom::IDispatch> {
public:
    // A new object with one reference, the caller's. The coordinates are not checked.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet,
                                                  const KXRANGE& range);

    kxcom::HRESULT QueryInterface(const kxcom::Guid& iid, void** out) noexcept override;
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr& name, kxcom::DISPID* dispid) noexcept override;
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                          std::uint32_t* argErr) noexcept override;

private:
    friend class kxcom::Object<CKXCellRangeInf, kxcom::IDispatch>;
    CKXCellRangeInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet,
                    const KXRANGE& range);
    ~CKXCellRangeInf() override = default;

    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);

    CKXObjectRefs refs_;
    KXRANGE range_;
};
