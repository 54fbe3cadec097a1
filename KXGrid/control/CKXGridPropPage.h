#pragma once
// The control's property page "常规": an empty page (the control persists no property), shown
// by the control's Properties verb inside its property dialog.
#include "kx/kxcom.h"

class CKXGridPropPage final : public kxcom::Object<CKXGridPropPage, kxcom::IKxPropertyPage> {
public:
    // The page factory's creation; E_UNEXPECTED without an application object.
    static kxcom::HRESULT Create(const kxcom::Guid& iid, void** out);

    // A child of parent, 128 x 78 dialog units of its font, window title "常规", no controls.
    kxcom::HRESULT CreatePage(QWidget* parent, QWidget** page) noexcept override;

private:
    friend class kxcom::Object<CKXGridPropPage, kxcom::IKxPropertyPage>;
    CKXGridPropPage();
    ~CKXGridPropPage() override;
};
