#pragma once
// IKXGridSheetInf: the automation object of one sheet (rows and columns, selection, cells,
// pictures, the print and picture dialogs, the name). Every call makes a new object for its
// result; the object refers to its sheet and control weakly (CKXObjectRefs).
#include "CKXAutomationObject.h"

class CKXGridSheetInf final : public CKXAutomationObject<CKXGridSheetInf> {
public:
    // A new object with one reference, the caller's.
    static kxcom::ComPtr<kxcom::IDispatch> Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                                  const std::shared_ptr<CKXGridSheet>& sheet);

private:
    friend class CKXAutomationObject<CKXGridSheetInf>;
    friend class kxcom::Object<CKXGridSheetInf, kxcom::IDispatch>;
    CKXGridSheetInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet);
    ~CKXGridSheetInf() override = default;

    static const kxcom::DispInterface& Interface();
    kxcom::Variant Run(const CKXObjectRefs::Held& held, const kxcom::Member& member, kxcom::Access access,
                       std::span<kxcom::Variant> args);
};
