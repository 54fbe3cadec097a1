/*
 * Counts each object in its sheet's InfCount and in the module's usage while it lives, and turns
 * the weak sheet and control into strong references for the length of one call.
 */
#include "CKXObjectRefs.h"

#include "CKXGridApp.h"
#include "CKXGridSheet.h"

CKXObjectRefs::CKXObjectRefs(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet)
    : ctrl_(std::move(ctrl))
    , sheet_(sheet) {
    ++sheet->InfCount;
    CKXGridApp::Usage().ObjectCreated();
}

CKXObjectRefs::~CKXObjectRefs() {
    if (const std::shared_ptr<CKXGridSheet> sheet = sheet_.lock())
        --sheet->InfCount;
    CKXGridApp::Usage().ObjectDestroyed();
}

CKXObjectRefs::Held CKXObjectRefs::Hold() const {
    const std::shared_ptr<CKXGridCtrlLink> link = ctrl_.lock();
    std::shared_ptr<CKXGridSheet> sheet = sheet_.lock();
    // A link that is still alive but whose ctrl is null is stale too, just like a deleted sheet.
    if (!link || !link->ctrl || !sheet)
        throw kxcom::StaleObjectError();
    return Held{CKXGridCtrl::CallScope(*link->ctrl), std::move(sheet)};
}
