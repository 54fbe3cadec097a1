#pragma once
// The grid control: a workbook of sheets that a host places on a window and drives by dispatch
// id (_DKXGrid), hearing its events (_DKXGridEvents) synchronously. It owns the sheets in list
// order and the current index, shows the current sheet in its view and the sheet names in its
// tab strip, hands out sheet, cell and range objects, and offers the workbook files, Excel
// workbooks, the clipboard and the about box.
//
// Without a window (a host that only loads and reads) the sheets and the current index change
// and nothing is attached; a window made later shows them. Every operation may fire events, and
// a handler may call back, delete sheets, reload or let the control go: the control holds a
// reference to itself during each call and firing and checks again what it uses afterwards.
#include "IKXGridEventSink.h"
#include "KXWorkbookIO.h"

#include "kx/kxcomDispatch.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <memory>

class CKXGridCtrl;
class CKXGridCtrlWnd;
class CKXGridEditor;
class CKXTabCtrl;
class QWidget;

// What the control's automation objects keep weakly: it lives exactly as long as the control,
// so an object that outlives it answers the stale error.
struct CKXGridCtrlLink {
    CKXGridCtrl* ctrl = nullptr;
};

class CKXGridCtrl final : public kxcom::Object<CKXGridCtrl, kxcom::IDispatch,
                                               kxcom::IConnectionPointContainer, kxcom::IKxControl>,
                          public IKXGridEventSink {
public:
    // The class factory's creation: a new control whose one reference the caller owns.
    // E_UNEXPECTED without an application object.
    static kxcom::HRESULT Create(const kxcom::Guid& iid, void** out);

    // _DKXGrid's IID answers the IDispatch.
    kxcom::HRESULT QueryInterface(const kxcom::Guid& iid, void** out) noexcept override;
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr& name, kxcom::DISPID* dispid) noexcept override;
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo* excep,
                          std::uint32_t* argErr) noexcept override;
    kxcom::HRESULT FindConnectionPoint(const kxcom::Guid& iid,
                                       kxcom::IConnectionPoint** out) noexcept override;

    // IKxControl. The window is "KXGridCtrl"; in user mode it holds the tab strip "KXTabCtrl" and
    // the view "KXGridEditor", in design mode nothing (red). Close destroys the window and
    // clears the sheets without an event (the control is being put away).
    kxcom::HRESULT SetSite(kxcom::IKxControlSite* site) noexcept override;
    kxcom::HRESULT CreateControlWindow(QWidget* parent, QWidget** window) noexcept override;
    kxcom::HRESULT Close() noexcept override;
    kxcom::HRESULT DoVerbProperties(QWidget* parent) noexcept override;

    // ---- The control's operations (each fires SheetChange at its end)
    // The sheet at index becomes current (none for an index outside the list); fires also when it
    // already was. Also what a click on a tab calls.
    void SelectSheet(std::int32_t index) override;
    void ClearAllSheets();
    // Appends a sheet with a tab and makes it current. The model refuses bad counts
    // (KXInvalidArg) before anything changes.
    std::shared_ptr<CKXGridSheet> AddNewSheet(const QByteArray& name, std::int32_t cols, std::int32_t rows);
    // KXInvalidArg for an index outside the list.
    void RemoveSheet(std::int16_t index);
    void FireSheetChange(std::int16_t index);
    // The sheet's name and its tab's text.
    void RenameSheet(CKXGridSheet& sheet, const QByteArray& name);
    // The window that owns the control's dialogs: the control's window while it is shown, else none.
    QWidget* DialogOwner() const;

    // IKXGridEventSink: the view, the sheet and the tab strip report through the control.
    void FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             std::int32_t focusCol, std::int32_t focusRow) override;
    void FireDblClick(std::int32_t x, std::int32_t y) override;
    void FireEditFinish(std::int32_t col, std::int32_t row, QByteArray& cp936Text) override;
    void FireCanPast() override;

    // ---- State, for the automation objects and the tests
    const KXSheetList& Sheets() const { return sheets_; }
    std::int16_t Current() const { return current_; }
    std::weak_ptr<CKXGridCtrlLink> Link() const { return link_; }
    QWidget* Window() const;
    CKXGridEditor* View() const;
    CKXTabCtrl* Tabs() const;
    // The window tells the control that Qt destroys it (its children still exist).
    void WindowDestroyed();

    // Held by every call into the control or one of its objects and by every firing: keeps the
    // control alive, and a Close meanwhile deletes the window only later (the call may run
    // inside the window's own code or a dialog the window owns).
    class CallScope {
    public:
        explicit CallScope(CKXGridCtrl& ctrl)
            : ctrl_(&ctrl) {
            ++ctrl.busy_;
        }
        CallScope(CallScope&& other) noexcept
            : ctrl_(std::move(other.ctrl_)) {}
        CallScope& operator=(CallScope&&) = delete;
        ~CallScope() {
            if (ctrl_)
                --ctrl_->busy_;
        }
        CKXGridCtrl& Ctrl() const { return *ctrl_; }

    private:
        kxcom::ComPtr<CKXGridCtrl> ctrl_;
    };

private:
    friend class kxcom::Object<CKXGridCtrl, kxcom::IDispatch, kxcom::IConnectionPointContainer,
                               kxcom::IKxControl>;
    CKXGridCtrl();
    ~CKXGridCtrl() override;

    kxcom::Variant Run(const kxcom::Member& member, kxcom::Access access, std::span<kxcom::Variant> args);
    kxcom::Variant SheetObject(const std::shared_ptr<CKXGridSheet>& sheet) const;
    void Fire(kxcom::DISPID dispid, std::initializer_list<kxcom::Variant> args = {});

    // Replaces the sheets by a loaded list (clear, install with tabs, select sheet 0); false,
    // changing nothing, for more sheets than a sheet index can name.
    bool InstallLoaded(KXSheetList loaded);
    // The file members: each gives its reason (Chinese) on false, which LastError then answers.
    bool SaveToDom(kxcom::IUnknown* document, QString& reason) const;
    bool LoadFromDom(kxcom::IUnknown* document, QString& reason);
    bool SaveXls(const QString& file, QString& reason) const;
    bool LoadXls(const QString& file, QString& reason);
    // A loaded list installed, or why not.
    bool Install(bool loaded, KXSheetList list, QString& reason);
    // A file member's answer; its reason is kept for LastError ("" after success).
    kxcom::Variant FileResult(bool ok, const QString& reason);

    // Ends an open in-place edit (EditFinish may fire: callers look again at what they use).
    void EndEdit();
    // The view shows no sheet and no sheet has it as owner; fires nothing.
    void DetachView();
    // Shows the current sheet (if any) in the view; fires nothing by itself.
    void AttachCurrent();
    // Drops every sheet and tab without an event (Close, destruction).
    void DropSheets();
    std::int32_t IndexOf(const CKXGridSheet* sheet) const;
    // The window lets the control go (its settings kept): answers it, or null when there is none.
    CKXGridCtrlWnd* DetachWindow();
    // Detaches and deletes the window (later while a call or firing runs).
    void ReleaseWindow();

    KXSheetList sheets_;
    std::int16_t current_ = -1;
    // The view's settings, kept while there is no view.
    std::int32_t selectMode_ = 0;
    bool readOnly_ = false;
    QString lastError_; // why the last file member answered false
    QPointer<CKXGridCtrlWnd> window_;
    kxcom::ComPtr<kxcom::IKxControlSite> site_;
    std::shared_ptr<CKXGridCtrlLink> link_;
    kxcom::ConnectionPoint events_;
    int busy_ = 0; // calls and firings in progress: the window is then deleted later
};
