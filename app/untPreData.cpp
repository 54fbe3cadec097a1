#include "untPreData.h"

#include "NewSheetFormUnit.h"
#include "untKXGridFile.h"
#include "untMessage.h"
#include "untUtility.h"

#include "kx/Cp936Lossy.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"
#include "kx/kxcomHost.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using kxcom::Variant;

constexpr char kGridProgId[] = "KXGRID.KXGridCtrl.1";
constexpr kxcom::Guid kGridEventsIid = kxcom::GuidLiteral("{F7706AB2-E86B-48AF-AC6A-431B8650B2EB}");
constexpr kxcom::DISPID kEventCanPast = 5;
constexpr kxcom::DISPID kEventDblClick = 6;

constexpr kxcom::DISPID kGridAddSheet = 1;
constexpr kxcom::DISPID kGridDeleteSheet = 2;
constexpr kxcom::DISPID kGridDeleteAllSheet = 3;
constexpr kxcom::DISPID kGridGetSheetCount = 4;
constexpr kxcom::DISPID kGridGetSheet = 5;
constexpr kxcom::DISPID kGridGetCurSheet = 6;
constexpr kxcom::DISPID kGridSaveToXlsFile = 205;
constexpr kxcom::DISPID kGridLoadFromXlsFile = 206;
constexpr kxcom::DISPID kGridSave = 207;
constexpr kxcom::DISPID kGridLoad = 208;
constexpr kxcom::DISPID kGridGetCurSheetIndex = 301;
constexpr kxcom::DISPID kGridSetCurSheet = 302;
constexpr kxcom::DISPID kGridCopy = 401;
constexpr kxcom::DISPID kGridCut = 402;
constexpr kxcom::DISPID kGridPaste = 403;
constexpr kxcom::DISPID kGridSelectMode = 801;
constexpr kxcom::DISPID kGridReadOnly = 802;
constexpr kxcom::DISPID kSheetSelectCellRange = 1;
constexpr kxcom::DISPID kSheetInsertCol = 3;
constexpr kxcom::DISPID kSheetInsertRow = 4;
constexpr kxcom::DISPID kSheetDeleteCol = 5;
constexpr kxcom::DISPID kSheetDeleteRow = 6;
constexpr kxcom::DISPID kSheetGetColCnt = 7;
constexpr kxcom::DISPID kSheetGetRowCnt = 8;
constexpr kxcom::DISPID kSheetSetColWidth = 10;
constexpr kxcom::DISPID kSheetSetRowHeight = 12;
constexpr kxcom::DISPID kSheetGetFocusCell = 16;
constexpr kxcom::DISPID kSheetGetCell = 18;
constexpr kxcom::DISPID kSheetName = 25;
constexpr kxcom::DISPID kCellText = 1;
constexpr kxcom::DISPID kCellCol = 2;
constexpr kxcom::DISPID kCellRow = 3;

[[noreturn]] void Raise(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

Variant Method(kxcom::IDispatch* d, kxcom::DISPID id, std::initializer_list<Variant> args = {}) {
    return kxcom::Call(d, id, kxcom::DISPATCH_METHOD, args);
}
Variant Get(kxcom::IDispatch* d, kxcom::DISPID id) {
    return kxcom::Call(d, id, kxcom::DISPATCH_PROPERTYGET);
}
void Put(kxcom::IDispatch* d, kxcom::DISPID id, Variant value) {
    kxcom::Call(d, id, kxcom::DISPATCH_PROPERTYPUT, {std::move(value)});
}
std::int32_t AsInt(const Variant& v) {
    Variant out;
    if (kxcom::ChangeType(v, kxcom::VT_I4, out) != kxcom::S_OK)
        Raise(QStringLiteral("表格控件的回答不是整数"));
    return out.i4();
}
bool AsBool(const Variant& v) {
    return AsInt(v) != 0;
}
Variant Str(const QString& s) {
    return Variant::Str(s.toStdU16String());
}
QString TextOf(const Variant& v) {
    return QString::fromStdU16String(v.bstr());
}
// The grid keeps code page 936 text, so its texts convert back whole.
QByteArray BytesOf(const QString& text) {
    kx::Cp936LossyConverter cp936;
    return QByteArray::fromStdString(cp936.fromUtf16(text.toStdU16String()));
}

// The focus cell's column and row of a sheet.
std::pair<int, int> FocusCell(kxcom::IDispatch* sheet) {
    const Variant cell = Method(sheet, kSheetGetFocusCell);
    if (!cell.dispatch())
        return {-1, -1};
    return {AsInt(Get(cell.dispatch(), kCellCol)), AsInt(Get(cell.dispatch(), kCellRow))};
}

QString CellText(kxcom::IDispatch* sheet, int col, int row) {
    const Variant cell = Method(sheet, kSheetGetCell, {Variant::I4(col), Variant::I4(row)});
    return cell.dispatch() ? TextOf(Get(cell.dispatch(), kCellText)) : QString();
}

QAction* Action(QToolBar* bar, const char* name, const QString& text, const QString& hint = {}) {
    auto* a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

// The extension of a chosen file name, compared without regard to case.
QString SuffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

} // namespace

QString PresetDataFile() {
    return GetDataDir() + QStringLiteral("predata.pd");
}

TfrmPreData::TfrmPreData(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPreData"));
    setWindowTitle(QStringLiteral("预置数据"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    SetFormFont(*this);
    resize(760, 480);

    btbarNormal = new QToolBar(this);
    btbarNormal->setObjectName(QStringLiteral("btbarNormal"));
    btbarNormal->setToolButtonStyle(Qt::ToolButtonTextOnly);
    biClose = Action(btbarNormal, "biClose", QStringLiteral("关闭"), QStringLiteral("关闭窗口"));
    biEdit = Action(btbarNormal, "biEdit", QStringLiteral("编辑预置数据"));
    biSelect =
        Action(btbarNormal, "biSelect", QStringLiteral("选择"), QStringLiteral("选择预置数据(也可以双击)"));

    btbarEdit = new QToolBar(this);
    btbarEdit->setObjectName(QStringLiteral("btbarEdit"));
    btbarEdit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    biImport = Action(btbarEdit, "biImport", QStringLiteral("导入预置数据"));
    biExport = Action(btbarEdit, "biExport", QStringLiteral("导出预置数据"));
    btbarEdit->addSeparator();
    biAdd = Action(btbarEdit, "biAdd", QStringLiteral("增加一种预置数据"),
                   QStringLiteral("增加一种新的预置数据"));
    biDelete = Action(btbarEdit, "biDelete", QStringLiteral("删除当前预置数据"));
    btbarEdit->addSeparator();
    biCopy = Action(btbarEdit, "biCopy", QStringLiteral("复制"));
    biCut = Action(btbarEdit, "biCut", QStringLiteral("剪切"));
    biPast = Action(btbarEdit, "biPast", QStringLiteral("粘贴"));
    btbarEdit->addSeparator();
    biInsertCol = Action(btbarEdit, "biInsertCol", QStringLiteral("插入列"));
    biAppendCol = Action(btbarEdit, "biAppendCol", QStringLiteral("追加列"));
    biDeleteCol = Action(btbarEdit, "biDeleteCol", QStringLiteral("删除列"));
    biInsertRow = Action(btbarEdit, "biInsertRow", QStringLiteral("插入行"));
    biAppendRow = Action(btbarEdit, "biAppendRow", QStringLiteral("追加行"));
    biDeleteRow = Action(btbarEdit, "biDeleteRow", QStringLiteral("删除行"));
    btbarEdit->addSeparator();
    biSave = Action(btbarEdit, "biSave", QStringLiteral("保存"), QStringLiteral("将编辑结果保存"));
    biCancel = Action(btbarEdit, "biCancel", QStringLiteral("取消"), QStringLiteral("取消编辑"));
    btbarEdit->hide();

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbarPreData"));
    status->setSizeGripEnabled(false);
    lblStatus = new QLabel(
        QStringLiteral("提示：1.点击一行的某个单元格表示选择这一行；2.预置数据第一行作为列头必须输入！"),
        status);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    status->addWidget(lblStatus, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(btbarNormal);
    layout->addWidget(btbarEdit);
    kxcom::Guid clsid;
    if (kxcom::CLSIDFromProgID(kGridProgId, &clsid) == kxcom::S_OK) {
        KXGrid1 = new kxcom::KxControlHost(clsid, kGridEventsIid, this);
        KXGrid1->setObjectName(QStringLiteral("KXGrid1"));
        layout->addWidget(KXGrid1, 1);
    } else {
        layout->addStretch(1);
    }
    layout->addWidget(status);

    const auto on = [this](QAction* action, void (TfrmPreData::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(biClose, &TfrmPreData::biCloseClick);
    on(biEdit, &TfrmPreData::biEditClick);
    on(biSelect, &TfrmPreData::biSelectClick);
    on(biImport, &TfrmPreData::TBXItem2Click);
    on(biExport, &TfrmPreData::biExportClick);
    on(biAdd, &TfrmPreData::biAddClick);
    on(biDelete, &TfrmPreData::biDeleteClick);
    on(biCopy, &TfrmPreData::biCopyClick);
    on(biCut, &TfrmPreData::biCutClick);
    on(biPast, &TfrmPreData::biPastClick);
    on(biInsertCol, &TfrmPreData::biInsertColClick);
    on(biAppendCol, &TfrmPreData::biAppendColClick);
    on(biDeleteCol, &TfrmPreData::biDeleteColClick);
    on(biInsertRow, &TfrmPreData::biInsertRowClick);
    on(biAppendRow, &TfrmPreData::biAppendRowClick);
    on(biDeleteRow, &TfrmPreData::biDeleteRowClick);
    on(biSave, &TfrmPreData::biSaveClick);
    on(biCancel, &TfrmPreData::biCancelClick);
}

TfrmPreData::~TfrmPreData() {
    // The control may outlive this window's members for a moment: no event reaches them.
    if (sink_)
        sink_->Disconnect();
    delete KXGrid1.data();
}

kxcom::IDispatch* TfrmPreData::Grid() const {
    return KXGrid1 && KXGrid1->status() == kxcom::S_OK ? KXGrid1->dispatch() : nullptr;
}

bool TfrmPreData::Editing() const {
    return !btbarEdit->isHidden();
}

void TfrmPreData::Prepare() {
    if (!Grid())
        Raise(QStringLiteral("无法创建表格控件%1：%2")
                  .arg(QString::fromLatin1(kGridProgId),
                       KXGrid1 ? KXGrid1->errorText() : QStringLiteral("控件未注册")));
    if (!sink_) {
        // The handlers may call back into the control: they hold no object across the call.
        sink_ = kxcom::KxEventSink::Create([this](kxcom::DISPID id, std::span<const Variant>) {
            RunGuarded([this, id] {
                if (id == kEventCanPast)
                    KXGrid1CanPast();
                else if (id == kEventDblClick)
                    KXGrid1DblClick();
            });
        });
        KXGrid1->advise(sink_.Get());
    }
    if (QFileInfo::exists(PresetDataFile()))
        LoadPresetFile();
    if (Mode == 1) {
        ShowEditing(true);
    } else {
        ShowEditing(false);
        SelectTableRow();
    }
}

void TfrmPreData::LoadPresetFile() {
    const QString path = PresetDataFile();
    if (!AsBool(Method(Grid(), kGridLoad, {Str(path)})))
        ShowError(QStringLiteral("读取预置数据失败！\r\n") + path);
}

void TfrmPreData::ShowEditing(bool editing) {
    btbarEdit->setVisible(editing);
    btbarNormal->setVisible(!editing);
    Put(Grid(), kGridSelectMode, Variant::I4(editing ? 0 : 2));
    Put(Grid(), kGridReadOnly, Variant::Bool(!editing));
}

void TfrmPreData::SelectTableRow() {
    const QString table = kx::FromCp936(Table);
    const int count = AsInt(Method(Grid(), kGridGetSheetCount));
    for (int i = 0; i < count; ++i) {
        const Variant sheet = Method(Grid(), kGridGetSheet, {Variant::I2(static_cast<std::int16_t>(i))});
        if (!sheet.dispatch() || TextOf(Get(sheet.dispatch(), kSheetName)) != table)
            continue;
        Method(Grid(), kGridSetCurSheet, {Variant::I2(static_cast<std::int16_t>(i))});
        const int cols = AsInt(Method(sheet.dispatch(), kSheetGetColCnt));
        Method(sheet.dispatch(), kSheetSelectCellRange,
               {Variant::I4(0), Variant::I4(1), Variant::I4(cols - 1), Variant::I4(1)});
        return;
    }
}

void TfrmPreData::reject() {
    done(2);
}

void TfrmPreData::biCloseClick() {
    done(2);
}

void TfrmPreData::biEditClick() {
    ShowEditing(true);
    biPast->setEnabled(false);
}

void TfrmPreData::biSelectClick() {
    const Variant sheet = Method(Grid(), kGridGetCurSheet);
    const QString table = kx::FromCp936(Table);
    if (!sheet.dispatch() || TextOf(Get(sheet.dispatch(), kSheetName)) != table) {
        ShowInfo(QStringLiteral("请在[") + table + QStringLiteral("]中选择！"));
        return;
    }
    if (FocusCell(sheet.dispatch()).second <= 0) {
        ShowInfo(QStringLiteral("请不要选择标题行！"));
        return;
    }
    done(1);
}

void TfrmPreData::biSaveClick() {
    const QString path = PresetDataFile();
    if (!AsBool(Method(Grid(), kGridSave, {Str(path)}))) {
        ShowError(QStringLiteral("保存预置数据失败！\r\n") + path);
        return;
    }
    if (Mode == 1)
        done(1);
    else
        ShowEditing(false);
}

void TfrmPreData::biCancelClick() {
    if (Mode == 1) {
        done(2);
        return;
    }
    ShowEditing(false);
    if (QFileInfo::exists(PresetDataFile()))
        LoadPresetFile();
    else
        Method(Grid(), kGridDeleteAllSheet);
    SelectTableRow();
}

void TfrmPreData::biAddClick() {
    TNewSheetForm dlg(this);
    if (kx::Dialogs().Exec(dlg) != 1)
        return;
    Method(Grid(), kGridAddSheet,
           {Str(kx::FromCp936(dlg.SheetName())), Variant::I4(dlg.ColCount()), Variant::I4(dlg.RowCount())});
}

void TfrmPreData::biDeleteClick() {
    if (AsInt(Method(Grid(), kGridGetSheetCount)) <= 0)
        return;
    if (kx::Dialogs().Message(this, QMessageBox::Question, QStringLiteral("提示"),
                              QStringLiteral("确实要删除当前预置数据？"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    const int current = AsInt(Method(Grid(), kGridGetCurSheetIndex));
    if (current >= 0)
        Method(Grid(), kGridDeleteSheet, {Variant::I2(static_cast<std::int16_t>(current))});
}

namespace {

// Runs op on the current sheet with its focus cell and counts; nothing without a sheet.
template <class Op> void OnCurrentSheet(kxcom::IDispatch* grid, Op op) {
    const Variant sheet = Method(grid, kGridGetCurSheet);
    if (!sheet.dispatch())
        return;
    op(sheet.dispatch(), FocusCell(sheet.dispatch()));
}

} // namespace

void TfrmPreData::biInsertColClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int> focus) {
        Method(s, kSheetInsertCol, {Variant::I4(focus.first), Variant::I4(1)});
    });
}

void TfrmPreData::biAppendColClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int>) {
        Method(s, kSheetInsertCol, {Variant::I4(AsInt(Method(s, kSheetGetColCnt))), Variant::I4(1)});
    });
}

void TfrmPreData::biDeleteColClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int> focus) {
        Method(s, kSheetDeleteCol, {Variant::I4(focus.first), Variant::I4(1)});
    });
}

void TfrmPreData::biInsertRowClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int> focus) {
        // Never above the title row.
        if (focus.second > 0)
            Method(s, kSheetInsertRow, {Variant::I4(focus.second), Variant::I4(1)});
    });
}

void TfrmPreData::biAppendRowClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int>) {
        Method(s, kSheetInsertRow, {Variant::I4(AsInt(Method(s, kSheetGetRowCnt))), Variant::I4(1)});
    });
}

void TfrmPreData::biDeleteRowClick() {
    OnCurrentSheet(Grid(), [](kxcom::IDispatch* s, std::pair<int, int> focus) {
        Method(s, kSheetDeleteRow, {Variant::I4(focus.second), Variant::I4(1)});
    });
}

void TfrmPreData::biCopyClick() {
    Method(Grid(), kGridCopy);
}

void TfrmPreData::biCutClick() {
    Method(Grid(), kGridCut);
}

void TfrmPreData::biPastClick() {
    Method(Grid(), kGridPaste);
}

void TfrmPreData::TBXItem2Click() {
    const QString path = kx::Dialogs().OpenFileName(
        this, QString(), QStringLiteral("羽笺通预置数据|*.pd|羽笺通预置数据5.0版|*.grd|Excel文件|*.xls"),
        QStringLiteral("*.pd"), 0);
    const QString suffix = SuffixOf(path);
    bool loaded = true;
    if (suffix == QLatin1String("pd"))
        loaded = AsBool(Method(Grid(), kGridLoad, {Str(path)}));
    else if (suffix == QLatin1String("xls"))
        loaded = AsBool(Method(Grid(), kGridLoadFromXlsFile, {Str(path)}));
    else if (suffix == QLatin1String("grd"))
        ImportLegacyFile(path);
    if (!loaded)
        ShowError(QStringLiteral("导入预置数据失败！\r\n") + path);
}

void TfrmPreData::ImportLegacyFile(const QString& path) {
    // The whole file is read before the workbook changes.
    TKXGridFile file;
    try {
        if (!file.LoadFromFile(path))
            Raise(QStringLiteral("打开文件失败：") + path);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("导入预置数据失败！\r\n") + QString::fromUtf8(e.what()));
        return;
    }
    Method(Grid(), kGridDeleteAllSheet);
    for (int i = 0; i < file.SheetCount(); ++i) {
        const TKXGridSheet& legacy = *file.Sheet(i);
        const Variant sheet = Method(Grid(), kGridAddSheet,
                                     {Str(kx::FromCp936(legacy.Name())), Variant::I4(legacy.ColCount()),
                                      Variant::I4(legacy.RowCount())});
        kxcom::IDispatch* s = sheet.dispatch();
        if (!s)
            continue;
        for (int k = 0; k < legacy.RowCount(); ++k)
            Method(s, kSheetSetRowHeight, {Variant::I4(k), Variant::I4(legacy.RowHeight(k))});
        for (int j = 0; j < legacy.ColCount(); ++j) {
            Method(s, kSheetSetColWidth, {Variant::I4(j), Variant::I4(legacy.ColumnWidth(j))});
            for (int k = 0; k < legacy.RowCount(); ++k) {
                const QByteArray text = legacy.CellText(k, j);
                if (text.isEmpty())
                    continue;
                const Variant cell = Method(s, kSheetGetCell, {Variant::I4(j), Variant::I4(k)});
                if (cell.dispatch())
                    Put(cell.dispatch(), kCellText, Str(kx::FromCp936(text)));
            }
        }
    }
}

void TfrmPreData::biExportClick() {
    const QString path = kx::Dialogs().SaveFileName(
        this, QString(), QStringLiteral("羽笺通预置数据|*.pd|Excel文件|*.xls"), QStringLiteral("*.pd"), 0);
    const QString suffix = SuffixOf(path);
    bool saved = true;
    if (suffix == QLatin1String("pd"))
        saved = AsBool(Method(Grid(), kGridSave, {Str(path)}));
    else if (suffix == QLatin1String("xls"))
        saved = AsBool(Method(Grid(), kGridSaveToXlsFile, {Str(path)}));
    if (!saved)
        ShowError(QStringLiteral("导出预置数据失败！\r\n") + path);
}

void TfrmPreData::KXGrid1CanPast() {
    if (Editing())
        biPast->setEnabled(true);
}

void TfrmPreData::KXGrid1DblClick() {
    if (!btbarNormal->isHidden() && biSelect->isEnabled())
        biSelectClick();
}

// ---- Entry points -----------------------------------------------------------------------

void EditPresetData(QWidget* owner) {
    TfrmPreData frm(owner);
    frm.Mode = 1;
    frm.Prepare();
    kx::Dialogs().Exec(frm);
}

bool SelectPresetRow(QWidget* owner, const QByteArray& table,
                     std::vector<std::pair<QByteArray, QByteArray>>& pairs) {
    TfrmPreData frm(owner);
    frm.Mode = 0;
    frm.Table = table;
    frm.Prepare();
    if (kx::Dialogs().Exec(frm) != 1)
        return false;
    const Variant sheet = Method(frm.Grid(), kGridGetCurSheet);
    if (!sheet.dispatch())
        return false;
    const int row = FocusCell(sheet.dispatch()).second;
    const int cols = AsInt(Method(sheet.dispatch(), kSheetGetColCnt));
    pairs.clear();
    for (int i = 0; i < cols; ++i) {
        // Titles are trimmed, as the designer trims the data-source column names.
        const QByteArray title = BytesOf(CellText(sheet.dispatch(), i, 0)).trimmed();
        const QByteArray value = BytesOf(CellText(sheet.dispatch(), i, row));
        pairs.emplace_back(title, value);
    }
    return true;
}
