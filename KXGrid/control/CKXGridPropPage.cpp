/*
 * Creates the control's empty property page object and, on request, its widget. The object counts
 * itself in the module's usage from construction to destruction. CreatePage builds a bare, titled
 * child widget sized in dialog units and hands it to the caller.
 */
#include "CKXGridPropPage.h"

#include "CKXGridApp.h"
#include "KXDialogUnits.h"

#include <QApplication>
#include <QWidget>

#include <new>

CKXGridPropPage::CKXGridPropPage() {
    CKXGridApp::Usage().ObjectCreated();
}

CKXGridPropPage::~CKXGridPropPage() {
    CKXGridApp::Usage().ObjectDestroyed();
}

kxcom::HRESULT CKXGridPropPage::Create(const kxcom::Guid& iid, void** out) {
    if (!out)
        return kxcom::E_POINTER;
    *out = nullptr;
    // The page makes widgets, so it is refused unless the running application object is a
    // QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kxcom::E_UNEXPECTED;
    try {
        const auto page = kxcom::ComPtr<CKXGridPropPage>::Adopt(new CKXGridPropPage);
        return page->QueryInterface(iid, out);
    } catch (const std::bad_alloc&) {
        return kxcom::E_OUTOFMEMORY;
    }
}

kxcom::HRESULT CKXGridPropPage::CreatePage(QWidget* parent, QWidget** page) noexcept {
    if (!page)
        return kxcom::E_POINTER;
    *page = nullptr;
    try {
        auto* w = new QWidget(parent);
        w->setObjectName(QStringLiteral("KXGridPropPage"));
        w->setWindowTitle(QStringLiteral("常规"));
        // The 128 x 78 size is in dialog units of the widget's own font, so it scales with that
        // font.
        w->setMinimumSize(KXDialogUnits(*w, 128, 78));
        *page = w;
        return kxcom::S_OK;
    } catch (const std::bad_alloc&) {
        return kxcom::E_OUTOFMEMORY;
    }
}
