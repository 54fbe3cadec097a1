#pragma once
// IKXCellRangeInf: the automation object of a rectangle of cells, fixed at the coordinates it
// was made for. Left, Top, Right and Bottom are read-only; every other property can only be put,
// and the setters ignore a range that is not wholly inside the sheet.
#include "CKXAutomationObject.h"
#include "KXRANGE.h"

class CKXCellRangeInf final : public CKXAutomationObject<CKXCellRangeInf> {
public:
    // A new object with one reference, the caller's. The coordinates are not checked.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet,
                                                  const KXRANGE& range);

private:
    friend class CKXAutomationObject<CKXCellRangeInf>;
    friend class kxcom::Object<CKXCellRangeInf, kxcom::IDispatch>;
    CKXCellRangeInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet,
                    const KXRANGE& range);
    ~CKXCellRangeInf() override = default;

    static const kxcom::DispInterface& Interface();
    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);

    KXRANGE range_;
};
