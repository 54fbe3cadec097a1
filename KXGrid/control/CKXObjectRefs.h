#pragma once
// What a sheet, cell or range object holds: its sheet and its control, both weakly, since the
// host may keep the object after the sheet was deleted or reloaded or the control let go. Made
// with a live sheet, it counts itself in the sheet's InfCount and in the module's objects; its
// end takes itself off the count only while the sheet still lives.
#include "CKXGridCtrl.h"

#include "kx/kxcom.h"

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
