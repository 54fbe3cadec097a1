#pragma once
// A widget that holds one control made by class id: the host's side of placing a control.
#include "kx/kxcom.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace kxcom {

// Creates the control, gives it a site that answers the user mode asked for, and puts the
// control's window in a zero-margin layout. Works hidden. The destructor unadvises every sink,
// closes the control and lets it go before Qt deletes the children.
class KxControlHost : public QWidget {
public:
    // eventsIid: the control's outgoing interface, which advise() connects to (null: none).
    KxControlHost(const Guid& clsid, const Guid& eventsIid, QWidget* parent = nullptr, bool userMode = true);
    ~KxControlHost() override;

    // S_OK when the control stands; otherwise why not (errorText() has the detail).
    HRESULT status() const { return status_; }
    const QString& errorText() const { return errorText_; }
    // Null when the control could not be made.
    IDispatch* dispatch() const { return dispatch_.Get(); }
    IKxControl* control() const { return control_.Get(); }
    QWidget* controlWindow() const { return window_; }
    // Connects the sink to the control's events until this host goes.
    HRESULT advise(IUnknown* sink);

private:
    HRESULT Fail(HRESULT hr, const QString& text);

    HRESULT status_ = E_UNEXPECTED;
    QString errorText_;
    ComPtr<IKxControl> control_;
    ComPtr<IDispatch> dispatch_;
    ComPtr<IKxControlSite> site_;
    ComPtr<IConnectionPoint> events_;
    std::vector<std::uint32_t> cookies_;
    QWidget* window_ = nullptr;
};

} // namespace kxcom
