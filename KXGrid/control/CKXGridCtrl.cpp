/*
 * Implements the grid control as a COM object. It serves the _DKXGrid members through IDispatch,
 * is the source of the grid's events, and implements IKxControl. The model is sheets_ with
 * current_, which is -1 when no sheet is shown. The optional window's view and tab strip mirror
 * that list, and selectMode_ and readOnly_ keep the view settings while there is no view. Public
 * entry points run inside a CallScope, and ReleaseWindow defers deleting the window while busy_ is
 * positive. Loads build a separate list that Install and InstallLoaded swap in only after a
 * successful read.
 */
#include "CKXGridCtrl.h"

#include "CAboutKXGridDlg.h"
#include "CKXGridApp.h"
#include "CKXGridCtrlWnd.h"
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"
#include "CKXGridSheetInf.h"
#include "CKXTabCtrl.h"
#include "CKXXlsExchange.h"
#include "KXAutomationText.h"
#include "KXGridDispatch.h"
#include "KXGridLib.h"
#include "KXInvalidArg.h"

#include "kx/Cp936.h"
#include "kx/KxDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <new>

using namespace kxcom;

namespace {

// Sheet indexes cross the interface as 16-bit integers.
constexpr std::size_t kMaxSheets = std::numeric_limits<std::int16_t>::max();

} // namespace

// Automation objects hold link_ weakly. events_ fires through this object's IDispatch for
// IID_DKXGridEvents. ObjectCreated is balanced by ObjectDestroyed in the destructor.
CKXGridCtrl::CKXGridCtrl()
    : link_(std::make_shared<CKXGridCtrlLink>(CKXGridCtrlLink{this}))
    , events_(static_cast<IDispatch&>(*this), KXGridLib::IID_DKXGridEvents) {
    CKXGridApp::Usage().ObjectCreated();
}

CKXGridCtrl::~CKXGridCtrl() {
    // Objects still held by the host answer the stale error from here on.
    link_->ctrl = nullptr;
    link_.reset();
    // The window goes before the sheets, so the view no longer shows one of them when they are
    // destroyed. The module count drops last.
    ReleaseWindow();
    DropSheets();
    site_.Reset();
    CKXGridApp::Usage().ObjectDestroyed();
}

HRESULT CKXGridCtrl::Create(const Guid& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Without a QApplication no widget can exist, so creation is refused with E_UNEXPECTED.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return E_UNEXPECTED;
    try {
        // If QueryInterface fails, ctrl's single reference is released when it leaves scope, and
        // the object is destroyed.
        const auto ctrl = ComPtr<CKXGridCtrl>::Adopt(new CKXGridCtrl);
        return ctrl->QueryInterface(iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CKXGridCtrl::QueryInterface(const Guid& iid, void** out) noexcept {
    // The dispinterface IID is answered with the same IDispatch pointer.
    if (iid == KXGridLib::IID_DKXGrid)
        return Object::QueryInterface(IDispatch::kIid, out);
    return Object::QueryInterface(iid, out);
}

HRESULT CKXGridCtrl::GetIDsOfNames(const Bstr& name, DISPID* dispid) noexcept {
    return KXGridDispatch::Grid().IdOfName(name, dispid);
}

HRESULT CKXGridCtrl::Invoke(DISPID dispid, std::uint16_t flags, const Variant* args, std::uint32_t argc,
                            Variant* result, ExcepInfo* excep, std::uint32_t* argErr) noexcept {
    const CallScope scope(*this);
    return InvokeMember(
        KXGridDispatch::Grid(), dispid, flags, args, argc, result, excep, argErr,
        [&](const Member& m, Access access, std::span<Variant> a) { return Run(m, access, a); });
}

HRESULT CKXGridCtrl::FindConnectionPoint(const Guid& iid, IConnectionPoint** out) noexcept {
    return ConnectionPoint::Find({&events_}, iid, out);
}

// ---------------------------------------------------------------------------------------------
// The members of _DKXGrid

Variant CKXGridCtrl::Run(const Member& m, Access access, std::span<Variant> a) {
    namespace Id = KXGridLib::GridId;
    switch (m.dispid) {
    case Id::AboutBox: {
        CAboutKXGridDlg dlg(DialogOwner());
        kx::Dialogs().Exec(dlg);
        return {};
    }
    case Id::AddSheet:
        return SheetObject(AddNewSheet(BstrToCp936(a[0].bstr()), a[1].i4(), a[2].i4()));
    case Id::DeleteSheet:
        RemoveSheet(a[0].i2());
        return {};
    case Id::DeleteAllSheet:
        ClearAllSheets();
        return {};
    case Id::GetSheetCount:
        // The cast cannot wrap, because AddNewSheet and InstallLoaded cap the list at kMaxSheets
        // (32767).
        return Variant::I2(static_cast<std::int16_t>(sheets_.size()));
    case Id::GetSheet: {
        const std::int16_t index = a[0].i2();
        // An index out of range gives a null object rather than an error, unlike DeleteSheet.
        if (index < 0 || static_cast<std::size_t>(index) >= sheets_.size())
            return Variant::Dispatch(nullptr);
        return SheetObject(sheets_[static_cast<std::size_t>(index)]);
    }
    case Id::GetCurSheet:
        if (current_ < 0)
            return Variant::Dispatch(nullptr);
        return SheetObject(sheets_[static_cast<std::size_t>(current_)]);
    case Id::SaveToXmlFile: {
        QString reason;
        // Each file member returns a bool, and FileResult records the reason in lastError_ for
        // LastError.
        return FileResult(SaveWorkbookXml(BstrToPath(a[0].bstr()), sheets_, &reason), reason);
    }
    case Id::Save: {
        QString reason;
        return FileResult(SaveWorkbook(BstrToPath(a[0].bstr()), sheets_, &reason), reason);
    }
    case Id::SaveToXmlDOM: {
        QString reason;
        return FileResult(SaveToDom(a[0].unknown(), reason), reason);
    }
    case Id::SaveToXlsFile: {
        QString reason;
        return FileResult(SaveXls(BstrToPath(a[0].bstr()), reason), reason);
    }
    case Id::LoadFromXmlFile: {
        KXSheetList loaded;
        QString reason;
        const bool read = LoadXmlFile(BstrToPath(a[0].bstr()), loaded, &reason);
        // A failed read is passed to Install as false, so the current sheets stay untouched.
        return FileResult(Install(read, std::move(loaded), reason), reason);
    }
    case Id::Load: {
        KXSheetList loaded;
        QString reason;
        const bool read = LoadWorkbook(BstrToPath(a[0].bstr()), loaded, &reason);
        return FileResult(Install(read, std::move(loaded), reason), reason);
    }
    case Id::LoadFromWWWXmlFile: {
        KXSheetList loaded;
        QString reason;
        // The BSTR is taken as a QString as it is, not through BstrToPath, with an empty third
        // argument.
        const bool read = LoadFromWWWXmlFile(QString::fromStdU16String(a[0].bstr()), loaded, {}, &reason);
        return FileResult(Install(read, std::move(loaded), reason), reason);
    }
    case Id::LoadFromXmlDOM: {
        QString reason;
        return FileResult(LoadFromDom(a[0].unknown(), reason), reason);
    }
    case Id::LoadFromXlsFile: {
        QString reason;
        return FileResult(LoadXls(BstrToPath(a[0].bstr()), reason), reason);
    }
    case Id::LastError:
        return Variant::Str(lastError_.toStdU16String());
    case Id::GetCurSheetIndex:
        // -1 when no sheet is shown.
        return Variant::I2(current_);
    case Id::SetCurSheet: {
        const std::int16_t index = a[0].i2();
        // An index out of range is ignored, with no event.
        if (index >= 0 && static_cast<std::size_t>(index) < sheets_.size())
            SelectSheet(index);
        return {};
    }
    // The view's clipboard: nothing without a view or a shown sheet. A cut empties the cells
    // only when the copy succeeded.
    case Id::CopyToClipboard:
        if (CKXGridEditor* view = View())
            view->CopyToClipboard();
        return {};
    case Id::CutToClipboard:
        if (CKXGridEditor* view = View())
            view->CutToClipboard();
        return {};
    case Id::PastFromClipboard:
        if (CKXGridEditor* view = View())
            view->PasteFromClipboard();
        return {};
    case Id::SelectMode:
        if (access == Access::Get)
            return Variant::I4(View() ? View()->GetSelectMode() : selectMode_);
        if (a[0].i4() < 0 || a[0].i4() > 2)
            throw std::invalid_argument("选择模式只能是 0、1 或 2");
        // Stored even without a view, so that CreateControlWindow applies it to the next window.
        selectMode_ = a[0].i4();
        if (CKXGridEditor* view = View())
            view->SetSelectMode(selectMode_);
        return {};
    case Id::ReadOnly:
        if (access == Access::Get)
            return Variant::Bool(View() ? View()->IsReadOnly() : readOnly_);
        readOnly_ = a[0].boolVal() != 0;
        // Ends an open edit: EditFinish fires and the text is stored.
        if (CKXGridEditor* view = View())
            view->SetReadOnly(readOnly_);
        return {};
    default:
        throw std::logic_error("member without a body");
    }
}

Variant CKXGridCtrl::SheetObject(const std::shared_ptr<CKXGridSheet>& sheet) const {
    // Each call makes a new automation object, so two GetSheet calls for the same sheet give
    // distinct objects.
    const ComPtr<IDispatch> object = CKXGridSheetInf::Create(link_, sheet);
    return Variant::Dispatch(object.Get());
}

void CKXGridCtrl::Fire(DISPID dispid, std::initializer_list<Variant> args) {
    // The scope covers the handlers, so a handler that closes the control gets the window deleted
    // later rather than under its own call.
    const CallScope scope(*this);
    events_.Fire(dispid, args);
}

// ---------------------------------------------------------------------------------------------
// The sheet list

void CKXGridCtrl::SelectSheet(std::int32_t index) {
    // Always fires SheetChange, even for the same index. With 3 sheets, SelectSheet(5) leaves
    // current_ at -1 and fires with -1.
    const CallScope scope(*this);
    EndEdit();
    DetachView();
    current_ = -1;
    if (index >= 0 && static_cast<std::size_t>(index) < sheets_.size()) {
        current_ = static_cast<std::int16_t>(index);
        AttachCurrent();
    }
    FireSheetChange(current_);
}

void CKXGridCtrl::ClearAllSheets() {
    const CallScope scope(*this);
    // The edit ends while its sheet still exists.
    EndEdit();
    DropSheets();
    FireSheetChange(-1);
}

std::shared_ptr<CKXGridSheet> CKXGridCtrl::AddNewSheet(const QByteArray& name, std::int32_t cols,
                                                       std::int32_t rows) {
    const CallScope scope(*this);
    // Throws KXInvalidArg at the limit. make_shared and reserve may throw bad_alloc, but only
    // before the tabs or the list change.
    if (sheets_.size() >= kMaxSheets)
        throw KXInvalidArg("工作表的数量已达上限");
    // Everything that can fail comes before the first change.
    auto sheet = std::make_shared<CKXGridSheet>(name, cols, rows, CKXGridSheet::DefaultColWidth,
                                                CKXGridSheet::DefaultRowHeight, CKXGridSheet::DefaultRowFlag);
    sheets_.reserve(sheets_.size() + 1);
    if (CKXTabCtrl* tabs = Tabs())
        tabs->AddItem(sheet->SheetName);
    sheets_.push_back(sheet);
    // The new sheet becomes the current one and fires SheetChange.
    SelectSheet(static_cast<std::int32_t>(sheets_.size()) - 1);
    return sheet;
}

void CKXGridCtrl::RemoveSheet(std::int16_t index) {
    const CallScope scope(*this);
    // An empty list ignores any index silently. Otherwise an index out of range throws
    // KXInvalidArg.
    if (sheets_.empty())
        return;
    if (index < 0 || static_cast<std::size_t>(index) >= sheets_.size())
        throw KXInvalidArg("工作表序号超出范围");
    // target keeps the sheet alive while the edit's handler runs, and lets IndexOf find it again
    // afterwards.
    const std::shared_ptr<CKXGridSheet> target = sheets_[static_cast<std::size_t>(index)];
    if (index == current_) {
        // The edit ends first; its handler may change the list, so look again.
        EndEdit();
        index = static_cast<std::int16_t>(IndexOf(target.get()));
        if (index < 0)
            return;
    }
    const bool wasCurrent = index == current_;
    if (wasCurrent)
        DetachView();
    sheets_.erase(sheets_.begin() + index);
    if (CKXTabCtrl* tabs = Tabs())
        tabs->DeleteItem(index);
    // With sheets A, B, C and D and current_ 2 (C): removing A gives current_ 1, still C. Removing
    // C gives min(2, 2) = 2, which is D. Removing D when it is current gives min(3, 2) = 2.
    if (index < current_) {
        --current_;
    } else if (wasCurrent) {
        // The sheet that followed, or the one before when the last went.
        current_ = sheets_.empty() ? -1
                                   : static_cast<std::int16_t>(std::min<std::size_t>(
                                         static_cast<std::size_t>(index), sheets_.size() - 1));
        AttachCurrent();
    }
    // Selects current_'s tab again after the tab strip lost an item.
    if (CKXTabCtrl* tabs = Tabs(); tabs && current_ >= 0)
        tabs->SetCurSel(current_);
    FireSheetChange(current_);
}

void CKXGridCtrl::FireSheetChange(std::int16_t index) {
    Fire(KXGridLib::GridEvent::SheetChange, {Variant::I2(index)});
}

void CKXGridCtrl::RenameSheet(CKXGridSheet& sheet, const QByteArray& name) {
    // The model's name changes even for a sheet not in the list. Only a listed sheet's tab is
    // renamed.
    sheet.SheetName = name;
    if (CKXTabCtrl* tabs = Tabs(); tabs && IndexOf(&sheet) >= 0)
        tabs->SetItemText(IndexOf(&sheet), name);
}

// A linear search by pointer that returns -1 when the sheet is absent.
std::int32_t CKXGridCtrl::IndexOf(const CKXGridSheet* sheet) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet)
            return static_cast<std::int32_t>(i);
    return -1;
}

bool CKXGridCtrl::InstallLoaded(KXSheetList loaded) {
    // A list longer than kMaxSheets is refused before anything changes. Install turns that into
    // the "too many sheets" reason.
    if (loaded.size() > kMaxSheets)
        return false;
    const CallScope scope(*this);
    ClearAllSheets();
    // A handler of the clearing may have added sheets: the loaded ones follow them.
    sheets_.reserve(sheets_.size() + loaded.size());
    for (std::shared_ptr<CKXGridSheet>& sheet : loaded) {
        // Loaded sheets that would pass the limit after sheets added by a handler are dropped.
        if (sheets_.size() >= kMaxSheets)
            break;
        if (CKXTabCtrl* tabs = Tabs())
            tabs->AddItem(sheet->SheetName);
        sheets_.push_back(std::move(sheet));
    }
    // On an empty list this leaves current_ at -1 and fires SheetChange with -1.
    SelectSheet(0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The caller's XML document and Excel workbooks

namespace {

// The caller's document behind an IKxXmlDomDocument; null (with the reason) when there is none.
xmlDoc* CallerDocument(IUnknown* document, QString& reason) {
    const auto dom = ComPtr<IUnknown>(document).As<IKxXmlDomDocument>();
    xmlDoc* doc = nullptr;
    // Fails when the object lacks IKxXmlDomDocument, when Document does not return S_OK, or when
    // it gives a null document.
    if (!dom || dom->Document(&doc) != S_OK || !doc) {
        reason = QStringLiteral("没有可用的XML文档");
        return nullptr;
    }
    return doc;
}

} // namespace

bool CKXGridCtrl::SaveToDom(IUnknown* document, QString& reason) const {
    xmlDoc* doc = CallerDocument(document, reason);
    if (!doc)
        return false;
    if (SaveWorkbookToDom(doc, sheets_))
        return true;
    reason = QStringLiteral("表格的内容无法写入XML文档");
    return false;
}

bool CKXGridCtrl::LoadFromDom(IUnknown* document, QString& reason) {
    xmlDoc* doc = CallerDocument(document, reason);
    if (!doc)
        return false;
    KXSheetList loaded;
    const bool read = LoadWorkbookFromDom(doc, loaded);
    if (!read)
        reason = QStringLiteral("XML文档中没有可用的表格");
    return Install(read, std::move(loaded), reason);
}

bool CKXGridCtrl::SaveXls(const QString& file, QString& reason) const {
    // Non-owning pointers: sheets_ keeps owning the sheets for the whole call.
    std::vector<const CKXGridSheet*> sheets;
    sheets.reserve(sheets_.size());
    for (const std::shared_ptr<CKXGridSheet>& sheet : sheets_)
        sheets.push_back(sheet.get());
    return CKXXlsExchange::SaveSheets(sheets, file, CKXXlsLibrary::BesideGridModule(), &reason);
}

bool CKXGridCtrl::LoadXls(const QString& file, QString& reason) {
    std::vector<std::unique_ptr<CKXGridSheet>> read;
    // Sheets read before a failure are moved into the list anyway, and Install then discards them
    // because ok is false.
    const bool ok = CKXXlsExchange::LoadSheets(file, read, CKXXlsLibrary::BesideGridModule(), &reason);
    KXSheetList loaded;
    loaded.reserve(read.size());
    for (std::unique_ptr<CKXGridSheet>& sheet : read)
        loaded.push_back(std::move(sheet));
    return Install(ok, std::move(loaded), reason);
}

bool CKXGridCtrl::Install(bool loaded, KXSheetList list, QString& reason) {
    // The reason set by the reader is left as it is.
    if (!loaded)
        return false;
    if (InstallLoaded(std::move(list)))
        return true;
    reason = QStringLiteral("工作表太多，最多%1个").arg(kMaxSheets);
    return false;
}

Variant CKXGridCtrl::FileResult(bool ok, const QString& reason) {
    // Success clears lastError_. A failure without a reason records the generic "操作失败".
    lastError_ = ok ? QString() : reason.isEmpty() ? QStringLiteral("操作失败") : reason;
    return Variant::Bool(ok);
}

// ---------------------------------------------------------------------------------------------
// The view and the window

QWidget* CKXGridCtrl::Window() const {
    return window_.data();
}

CKXGridEditor* CKXGridCtrl::View() const {
    return window_ ? window_->View() : nullptr;
}

CKXTabCtrl* CKXGridCtrl::Tabs() const {
    return window_ ? window_->Tabs() : nullptr;
}

QWidget* CKXGridCtrl::DialogOwner() const {
    // Null while the window is hidden, so dialogs then have no parent.
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

void CKXGridCtrl::EndEdit() {
    if (CKXGridEditor* view = View())
        view->EndEdit();
}

void CKXGridCtrl::DetachView() {
    CKXGridEditor* view = View();
    if (!view)
        return;
    CKXGridSheet* shown = view->Sheet();
    // The view lets go of the sheet before the sheet's owner window is cleared.
    view->AttachSheet(nullptr);
    if (shown)
        shown->SetOwnerWnd(nullptr);
}

void CKXGridCtrl::AttachCurrent() {
    CKXGridEditor* view = View();
    if (!view || current_ < 0)
        return;
    CKXGridSheet& sheet = *sheets_[static_cast<std::size_t>(current_)];
    sheet.SetOwnerWnd(view);
    view->AttachSheet(&sheet);
    if (CKXTabCtrl* tabs = Tabs())
        tabs->SetCurSel(current_);
}

void CKXGridCtrl::DropSheets() {
    DetachView();
    KXSheetList old;
    // sheets_ is already empty, and current_ is -1, while the old sheets are destroyed.
    old.swap(sheets_);
    current_ = -1;
    if (CKXTabCtrl* tabs = Tabs())
        tabs->DeleteAllItems();
    // In list order.
    for (std::shared_ptr<CKXGridSheet>& sheet : old)
        sheet.reset();
}

CKXGridCtrlWnd* CKXGridCtrl::DetachWindow() {
    CKXGridCtrlWnd* window = window_.data();
    if (!window)
        return nullptr;
    // No event comes from the window from here on.
    window->ForgetControl();
    if (CKXGridEditor* view = window->View()) {
        selectMode_ = view->GetSelectMode();
        readOnly_ = view->IsReadOnly();
    }
    DetachView();
    window_ = nullptr;
    return window;
}

void CKXGridCtrl::ReleaseWindow() {
    CKXGridCtrlWnd* window = DetachWindow();
    if (!window)
        return;
    // A call may be running inside the window's code (an event handler closes the control, a
    // dialog the window owns is open): then the window goes once control is back in the loop.
    if (busy_ > 0) {
        window->hide();
        window->deleteLater();
    } else {
        delete window;
    }
}

void CKXGridCtrl::WindowDestroyed() {
    // The window is already being destroyed, so it is only unlinked, not deleted.
    DetachWindow();
}

// ---------------------------------------------------------------------------------------------
// IKxControl

HRESULT CKXGridCtrl::SetSite(IKxControlSite* site) noexcept {
    // Replaces any earlier site. Close releases it.
    site_ = ComPtr<IKxControlSite>(site);
    return S_OK;
}

HRESULT CKXGridCtrl::CreateControlWindow(QWidget* parent, QWidget** window) noexcept {
    if (!window)
        return E_POINTER;
    *window = nullptr;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return E_UNEXPECTED;
    // Only one window at a time. A second request gets E_UNEXPECTED.
    if (window_)
        return E_UNEXPECTED;
    try {
        const CallScope scope(*this);
        bool userMode = true;
        if (site_ && site_->AmbientUserMode(&userMode) != S_OK)
            userMode = true;
        auto* w = new CKXGridCtrlWnd(this, userMode, parent);
        window_ = w;
        if (userMode) {
            for (const std::shared_ptr<CKXGridSheet>& sheet : sheets_)
                w->Tabs()->AddItem(sheet->SheetName);
            w->View()->SetSelectMode(selectMode_);
            w->View()->SetReadOnly(readOnly_);
            AttachCurrent();
        }
        *window = w;
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Releases whatever part of the window was already made.
        ReleaseWindow();
        return E_OUTOFMEMORY;
    }
}

HRESULT CKXGridCtrl::Close() noexcept {
    // The object itself lives on until its last reference goes. A later CreateControlWindow finds
    // no sheets.
    ReleaseWindow();
    DropSheets();
    site_.Reset();
    return S_OK;
}

HRESULT CKXGridCtrl::DoVerbProperties(QWidget* parent) noexcept {
    try {
        const CallScope scope(*this);
        QDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("KXGridPropertyDialog"));
        dlg.setWindowTitle(QStringLiteral("KXGrid Control 属性"));
        auto* pages = new QTabWidget(&dlg);
        // The page comes from its own factory, as a host would make it.
        IClassFactory* factory = nullptr;
        // Failures return early, and the local dialog is destroyed with its partial contents.
        if (const HRESULT hr = CKXGridApp::GetClassObject(
                KXGridLib::CLSID_KXGridPropPage, IClassFactory::kIid, reinterpret_cast<void**>(&factory));
            hr != S_OK)
            return hr;
        void* v = nullptr;
        if (const HRESULT hr = factory->CreateInstance(nullptr, IKxPropertyPage::kIid, &v); hr != S_OK)
            return hr;
        const auto page = ComPtr<IKxPropertyPage>::Adopt(static_cast<IKxPropertyPage*>(v));
        QWidget* pageWindow = nullptr;
        if (const HRESULT hr = page->CreatePage(pages, &pageWindow); hr != S_OK)
            return hr;
        pages->addTab(pageWindow, pageWindow->windowTitle());
        auto* buttons = new QDialogButtonBox(&dlg);
        QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        // 1 for OK and 2 for Cancel, the same results as the about box.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&dlg] { dlg.done(1); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, [&dlg] { dlg.done(2); });
        auto* layout = new QVBoxLayout(&dlg);
        layout->addWidget(pages);
        layout->addWidget(buttons);
        kx::Dialogs().Exec(dlg);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------------------------------------
// Events of the view, the sheet and the tab strip

void CKXGridCtrl::FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                      std::int32_t row2, std::int32_t focusCol, std::int32_t focusRow) {
    Fire(KXGridLib::GridEvent::SelectionChange,
         {Variant::I4(col1), Variant::I4(row1), Variant::I4(col2), Variant::I4(row2), Variant::I4(focusCol),
          Variant::I4(focusRow)});
}

void CKXGridCtrl::FireDblClick(std::int32_t x, std::int32_t y) {
    Fire(KXGridLib::GridEvent::DblClick, {Variant::I4(x), Variant::I4(y)});
}

void CKXGridCtrl::FireEditFinish(std::int32_t col, std::int32_t row, QByteArray& cp936Text) {
    const Bstr typed = Cp936ToBstr(cp936Text);
    Bstr text = typed;
    // The text goes by reference, so a handler can replace it in place.
    Fire(KXGridLib::GridEvent::EditFinish, {Variant::I4(col), Variant::I4(row), Variant::StrRef(&text)});
    // An unchanged text keeps its bytes (some may not decode); a replacement code page 936 cannot
    // hold leaves the typed text.
    if (text == typed)
        return;
    if (const std::optional<std::string> bytes = kx::Utf16ToCp936(text))
        cp936Text = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void CKXGridCtrl::FireCanPast() {
    Fire(KXGridLib::GridEvent::CanPast);
}
