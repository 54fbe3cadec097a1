#pragma once
// IKXCellInf: the automation object of one cell, fixed at the coordinates it was made for (it
// follows no later insert, delete or selection). Col and Row answer always; every other member
// needs the cell inside the sheet, else the invalid-argument error. Setters apply to the one-cell
// range through the sheet's range setters.
#include "CKXAutomationObject.h"

#include <cstdint>

class CKXCellInf final : public CKXAutomationObject<CKXCellInf> {
public:
    // A new object with one reference, the caller's. The coordinates are not checked.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet,
                                                  std::int32_t col, std::int32_t row);

private:
    friend class CKXAutomationObject<CKXCellInf>;
    friend class kxcom::Object<CKXCellInf, kxcom::IDispatch>;
    CKXCellInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet,
               std::int32_t col, std::int32_t row);
    ~CKXCellInf() override = default;

    static const kxcom::DispInterface& Interface();
    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);

    std::int32_t col_;
    std::int32_t row_;
};
