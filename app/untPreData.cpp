/*
 * Runs the preset-data window over a hosted grid control. It loads predata.pd from the data folder
 * and lets the user either edit its sheets or pick a row of one named table, and a save writes
 * only over the version that was read. Prepare must run after construction, once Mode and Table
 * are set: it connects the grid's events, stamps and loads the file, and switches to the edit or
 * select view. Whether the window is editing follows the edit toolbar's visibility. Unsaved
 * changes are found by comparing the workbook's XML, without selection and focus, against the copy
 * MarkUnchanged took. SelectPresetRow turns the chosen row into title/value byte pairs.
 */
#include "untPreData.h"

#include "NewSheetFormUnit.h"
#include "untGridHost.h"
#include "untKXGridFile.h"
#include "untMessage.h"
#include "untUtility.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936Lossy.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"
#include "kx/kxcomHost.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <libxml/tree.h>

#include <memory>
#include <stdexcept>

namespace {

using KXGridLib::KxCell;
using KXGridLib::KxGrid;
using KXGridLib::KxGridSheet;

[[noreturn]] void Raise(const QString& text) {
    // The text travels as UTF-8, and the catch blocks here read it back with QString::fromUtf8.
    throw std::runtime_error(text.toStdString());
}

// The grid keeps code page 936 text, so its texts convert back whole.
QByteArray BytesOf(const QString& text) {
    kx::Cp936LossyConverter cp936;
    return QByteArray::fromStdString(cp936.fromUtf16(text.toStdU16String()));
}

// The focus cell's column and row of a sheet; (-1, -1) without one.
std::pair<int, int> FocusCell(const KxGridSheet& sheet) {
    const KxCell cell = sheet.GetFocusCell();
    // Callers test the row with <= 0, so having no focus cell is refused the same way as the title
    // row.
    return cell ? std::pair(cell.Col(), cell.Row()) : std::pair(-1, -1);
}

QString CellText(const KxGridSheet& sheet, int col, int row) {
    const KxCell cell = sheet.GetCell(col, row);
    // A missing cell reads as empty text, so SelectPresetRow gives empty bytes for it.
    return cell ? cell.Text() : QString();
}

QAction* Action(QToolBar* bar, const char* name, const QString& text, const QString& hint = {}) {
    auto* a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    // With no hint, the action keeps Qt's own tooltip, which is its text.
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

// Drops the elements of where the selection and the focus are, at any depth.
void DropViewState(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child;) {
        // The next sibling is taken before the child may be freed, because a freed node's next
        // pointer cannot be read.
        const xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            if (xmlStrEqual(child->name, BAD_CAST "SelectRange") ||
                xmlStrEqual(child->name, BAD_CAST "FocusCell")) {
                // A dropped element goes with its whole subtree, so there is no recursion into it.
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else {
                DropViewState(child);
            }
        }
        child = next;
    }
}

// The workbook as the grid writes it into an XML document of ours, without the view's state:
// what a save keeps of the clerk's work. Empty when the grid could not write it.
QByteArray WorkbookContent(const KxGrid& grid) {
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc);
    // Returns empty when the document could not be made; HasUnsavedChanges then counts the
    // workbook as changed.
    if (!doc)
        return {};
    {
        // Released before the document goes.
        const kxcom::ComPtr<kxcom::IKxXmlDomDocument> dom = kxcom::WrapXmlDocument(doc.get());
        // A failed write also gives empty content rather than a partial document.
        if (!grid.SaveToXmlDOM(dom.Get()))
            return {};
    }
    if (const xmlNodePtr root = xmlDocGetRootElement(doc.get()))
        DropViewState(root);
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc.get(), &text, &size);
    // A null dump gives an empty array instead of reading from a null pointer.
    QByteArray content(reinterpret_cast<const char*>(text), text ? size : 0);
    xmlFree(text);
    return content;
}

// The extension of a chosen file name, compared without regard to case.
QString SuffixOf(const QString& path) {
    // For example, "Data.PD" gives "pd"; a cancelled file dialog gives an empty path and an empty
    // suffix, which matches no branch.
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
    // The context-help button is removed, and minimize and maximize buttons are added.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    SetFormFont(*this);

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
    KXGrid1 = CreateGridHost(this, true);
    // The grid takes all the height left between the toolbars and the status bar.
    layout->addWidget(KXGrid1, 1);
    layout->addWidget(status);
    // Wide enough that the edit toolbar shows every command, "保存" and "取消" included.
    resize(std::max(760, btbarEdit->sizeHint().width()), 480);

    // Every toolbar command runs its handler inside RunGuarded.
    const auto on = [this](QAction* action, void (TfrmPreData::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(biClose, &TfrmPreData::biCloseClick);
    on(biEdit, &TfrmPreData::biEditClick);
    on(biSelect, &TfrmPreData::biSelectClick);
    // The import action is wired to TBXItem2Click.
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
    // The grid host is deleted here, while the rest of the window still exists, rather than in
    // QDialog's child cleanup.
    delete KXGrid1.data();
}

KxGrid TfrmPreData::Grid() const {
    // Any caller of Grid may get an exception when the control could not be made.
    return GridOf(KXGrid1);
}

bool TfrmPreData::Editing() const {
    // Uses isHidden rather than isVisible, so the answer is right before the window is shown.
    return !btbarEdit->isHidden();
}

void TfrmPreData::Prepare() {
    GridOf(KXGrid1); // raises when the control could not be made
    // The sink is made and advised only once, so a second Prepare does not connect the events
    // twice.
    if (!sink_) {
        // The handlers may call back into the control: they hold no object across the call.
        sink_ = kxcom::KxEventSink::Create([this](kxcom::DISPID id, std::span<const kxcom::Variant>) {
            RunGuarded([this, id] {
                // Only the paste and double-click events are handled; other ids are ignored.
                if (id == KXGridLib::GridEvent::CanPast)
                    KXGrid1CanPast();
                else if (id == KXGridLib::GridEvent::DblClick)
                    KXGrid1DblClick();
            });
        });
        KXGrid1->advise(sink_.Get());
    }
    // The stamp is cleared first, so a missing file leaves no stale stamp for SavePresetFile to
    // compare.
    read_ = {};
    if (QFileInfo::exists(PresetDataFile()))
        LoadPresetFile();
    if (Mode == 1) {
        ShowEditing(true);
        // In edit mode, the workbook as loaded is the baseline for the close question.
        MarkUnchanged();
    } else {
        ShowEditing(false);
        SelectTableRow();
    }
}

void TfrmPreData::EndCellEdit() {
    const KxGrid grid = Grid();
    grid.SetReadOnly(grid.ReadOnly()); // any put of ReadOnly ends an open edit
}

void TfrmPreData::MarkUnchanged() {
    try {
        unchanged_ = WorkbookContent(Grid());
    } catch (const std::exception&) {
        // An empty baseline makes HasUnsavedChanges true for as long as editing lasts, so closing
        // always asks.
        unchanged_.clear();
    }
}

bool TfrmPreData::HasUnsavedChanges() {
    if (!Editing())
        return false;
    try {
        // The open cell edit is ended first, so text still being typed counts as a change.
        EndCellEdit();
        const QByteArray now = WorkbookContent(Grid());
        // When either side is empty the comparison cannot be trusted, so it is treated as a
        // change.
        return now.isEmpty() || unchanged_.isEmpty() || now != unchanged_;
    } catch (const std::exception&) {
        return true;
    }
}

void TfrmPreData::LoadPresetFile() {
    const QString path = PresetDataFile();
    // Stamped before the grid reads it: a save in between is asked about, never overwritten.
    read_ = kx::FileStamp::Of(path);
    if (!Grid().Load(path))
        ShowError(GridFailureText(Grid(), QStringLiteral("读取预置数据失败！"), path));
}

void TfrmPreData::ShowEditing(bool editing) {
    btbarEdit->setVisible(editing);
    btbarNormal->setVisible(!editing);
    // Editing allows any selection and writing; selecting allows whole rows only and no writing.
    Grid().SetSelectMode(editing ? KXGridLib::smAny : KXGridLib::smRow);
    Grid().SetReadOnly(!editing);
}

void TfrmPreData::SelectTableRow() {
    const QString table = kx::FromCp936(Table);
    const int count = Grid().GetSheetCount();
    // The first sheet whose name equals Table wins; without one, the current sheet and selection
    // stay as they were.
    for (int i = 0; i < count; ++i) {
        const KxGridSheet sheet = Grid().GetSheet(static_cast<std::int16_t>(i));
        if (!sheet || sheet.SheetName() != table)
            continue;
        Grid().SetCurSheet(static_cast<std::int16_t>(i));
        // Selects row 1, the first row below the title, across every column: with 5 columns, (0,
        // 1) to (4, 1).
        sheet.SelectCellRange(0, 1, sheet.GetColCnt() - 1, 1);
        return;
    }
}

void TfrmPreData::reject() {
    // 是 saves, and a failed save keeps the window open; a successful one closes with 1 in edit
    // mode and with 2 in select mode, where no row was chosen.
    CloseAskingToSave(*this, HasUnsavedChanges(), [this] {
        if (SavePresetFile())
            done(Mode == 1 ? 1 : 2);
    });
}

void TfrmPreData::keyPressEvent(QKeyEvent* event) {
    if (!EscClosesOnlyWithoutChanges(*this, *event, [this] { return HasUnsavedChanges(); }))
        QDialog::keyPressEvent(event);
}

void TfrmPreData::biCloseClick() {
    done(2);
}

void TfrmPreData::biEditClick() {
    ShowEditing(true);
    // Paste stays off until the grid reports something to paste (KXGrid1CanPast).
    biPast->setEnabled(false);
    MarkUnchanged();
}

void TfrmPreData::biSelectClick() {
    const QString table = kx::FromCp936(Table);
    {
        const KxGridSheet sheet = Grid().GetCurSheet();
        // A row counts only on the sheet named by Table, because SelectPresetRow reads the current
        // sheet.
        if (!sheet || sheet.SheetName() != table) {
            ShowInfo(QStringLiteral("请在[") + table + QStringLiteral("]中选择！"));
            return;
        }
        if (FocusCell(sheet).second <= 0) {
            ShowInfo(QStringLiteral("请不要选择标题行！"));
            return;
        }
    }
    done(1);
}

bool TfrmPreData::SavePresetFile() {
    // A toolbar click leaves the focus where it was: text still typed into a cell is saved too.
    EndCellEdit();
    const QString path = PresetDataFile();
    bool saved = false;
    try {
        const auto save = [&](kx::FileStamp& read) {
            // The lock is held for both the write and the new stamp.
            const TSaveLock lock(path, QStringLiteral("保存预置数据失败！\r\n"), &read);
            saved = Grid().Save(path);
            if (saved)
                read = kx::FileStamp::Of(path);
        };
        // A false answer means the save did not go ahead; it is not reported here as an error.
        if (!SaveAskingOverOtherChanges(this,
                                        QStringLiteral("预置数据已被其他程序修改。是否覆盖？\r\n\r\n"
                                                       "按[是]用这里的数据覆盖；按[否]保留其他程序的修改，"
                                                       "这里的数据仍留在窗口中。"),
                                        read_, save))
            return false;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // The grid's own failure, not an exception, is reported from the grid's error text.
    if (!saved) {
        ShowError(GridFailureText(Grid(), QStringLiteral("保存预置数据失败！"), path));
        return false;
    }
    // After a save, the file's content is the new baseline, so closing does not ask.
    MarkUnchanged();
    return true;
}

void TfrmPreData::biSaveClick() {
    if (!SavePresetFile())
        return;
    // In edit mode, a save ends the window; in select mode, the view goes back to selecting.
    if (Mode == 1)
        done(1);
    else
        ShowEditing(false);
}

void TfrmPreData::biCancelClick() {
    if (Mode == 1) {
        // In edit mode, 取消 closes with 2 without asking, and the edits are discarded.
        done(2);
        return;
    }
    ShowEditing(false);
    // In select mode, the file is read again, or every sheet is cleared when the file is gone, so
    // the grid shows what is on disk.
    if (QFileInfo::exists(PresetDataFile())) {
        LoadPresetFile();
    } else {
        read_ = {};
        Grid().DeleteAllSheet();
    }
    SelectTableRow();
}

void TfrmPreData::biAddClick() {
    TNewSheetForm dlg(this);
    // Only result 1 adds a sheet.
    if (kx::Dialogs().Exec(dlg) != 1)
        return;
    Grid().AddSheet(kx::FromCp936(dlg.SheetName()), dlg.ColCount(), dlg.RowCount());
}

void TfrmPreData::biDeleteClick() {
    if (Grid().GetSheetCount() <= 0)
        return;
    // The question defaults to 否, so Enter keeps the sheet.
    if (kx::Dialogs().Message(this, QMessageBox::Question, QStringLiteral("提示"),
                              QStringLiteral("确实要删除当前预置数据？"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    const std::int16_t current = Grid().GetCurSheetIndex();
    // With no current sheet, nothing is deleted.
    if (current >= 0)
        Grid().DeleteSheet(current);
}

namespace {

// Runs op on the current sheet with its focus cell; nothing without a sheet.
template <class Op> void OnCurrentSheet(const KxGrid& grid, Op op) {
    const KxGridSheet sheet = grid.GetCurSheet();
    if (sheet)
        op(sheet, FocusCell(sheet));
}

} // namespace

void TfrmPreData::biInsertColClick() {
    OnCurrentSheet(Grid(),
                   [](const KxGridSheet& s, std::pair<int, int> focus) { s.InsertCol(focus.first, 1); });
}

void TfrmPreData::biAppendColClick() {
    OnCurrentSheet(Grid(), [](const KxGridSheet& s, std::pair<int, int>) { s.InsertCol(s.GetColCnt(), 1); });
}

void TfrmPreData::biDeleteColClick() {
    OnCurrentSheet(Grid(),
                   [](const KxGridSheet& s, std::pair<int, int> focus) { s.DeleteCol(focus.first, 1); });
}

void TfrmPreData::biInsertRowClick() {
    OnCurrentSheet(Grid(), [](const KxGridSheet& s, std::pair<int, int> focus) {
        // Never above the title row.
        if (focus.second > 0)
            s.InsertRow(focus.second, 1);
    });
}

void TfrmPreData::biAppendRowClick() {
    // Appending at the row count adds one row below the last.
    OnCurrentSheet(Grid(), [](const KxGridSheet& s, std::pair<int, int>) { s.InsertRow(s.GetRowCnt(), 1); });
}

void TfrmPreData::biDeleteRowClick() {
    OnCurrentSheet(Grid(),
                   [](const KxGridSheet& s, std::pair<int, int> focus) { s.DeleteRow(focus.second, 1); });
}

void TfrmPreData::biCopyClick() {
    Grid().CopyToClipboard();
}

void TfrmPreData::biCutClick() {
    Grid().CutToClipboard();
}

void TfrmPreData::biPastClick() {
    Grid().PastFromClipboard();
}

void TfrmPreData::TBXItem2Click() {
    const QString path = kx::Dialogs().OpenFileName(
        this, QString(), QStringLiteral("羽笺通预置数据|*.pd|羽笺通预置数据5.0版|*.grd|Excel文件|*.xls"),
        QStringLiteral("*.pd"), 0);
    const QString suffix = SuffixOf(path);
    // loaded starts true, so a cancelled dialog or an unknown suffix shows no error.
    bool loaded = true;
    if (suffix == QLatin1String("pd"))
        loaded = Grid().Load(path);
    else if (suffix == QLatin1String("xls"))
        loaded = Grid().LoadFromXlsFile(path);
    else if (suffix == QLatin1String("grd"))
        ImportLegacyFile(path);
    if (!loaded)
        ShowError(GridFailureText(Grid(), QStringLiteral("导入预置数据失败！"), path));
}

void TfrmPreData::ImportLegacyFile(const QString& path) {
    // The whole file is read before the workbook changes.
    TKXGridFile file;
    try {
        // A false result and an exception from the read end in the same message, shown under
        // 导入预置数据失败！.
        if (!file.LoadFromFile(path))
            Raise(QStringLiteral("打开文件失败：") + path + QStringLiteral("\r\n") +
                  kx::ErrnoReasonString(ENOENT));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("导入预置数据失败！\r\n") + QString::fromUtf8(e.what()));
        return;
    }
    const KxGrid grid = Grid();
    // The workbook is cleared only after the whole file was read, so a failed read leaves the grid
    // as it was.
    grid.DeleteAllSheet();
    for (int i = 0; i < file.SheetCount(); ++i) {
        const TKXGridSheet& legacy = *file.Sheet(i);
        const KxGridSheet sheet =
            grid.AddSheet(kx::FromCp936(legacy.Name()), legacy.ColCount(), legacy.RowCount());
        // A sheet the grid did not add is skipped, and the import goes on with the next.
        if (!sheet)
            continue;
        for (int k = 0; k < legacy.RowCount(); ++k)
            sheet.SetRowHeight(k, legacy.RowHeight(k));
        for (int j = 0; j < legacy.ColCount(); ++j) {
            sheet.SetColWidth(j, legacy.ColumnWidth(j));
            for (int k = 0; k < legacy.RowCount(); ++k) {
                // A new sheet's cells are empty already.
                const QByteArray text = legacy.CellText(k, j);
                if (!text.isEmpty())
                    sheet.GetCell(j, k).SetText(kx::FromCp936(text));
            }
        }
    }
}

void TfrmPreData::biExportClick() {
    const QString path = kx::Dialogs().SaveFileName(
        this, QString(), QStringLiteral("羽笺通预置数据|*.pd|Excel文件|*.xls"), QStringLiteral("*.pd"), 0);
    const QString suffix = SuffixOf(path);
    bool saved = true;
    // The open cell edit is ended first, so typed text is exported too.
    EndCellEdit();
    if (suffix == QLatin1String("pd"))
        saved = Grid().Save(path);
    else if (suffix == QLatin1String("xls"))
        saved = Grid().SaveToXlsFile(path);
    if (!saved)
        ShowError(GridFailureText(Grid(), QStringLiteral("导出预置数据失败！"), path));
}

void TfrmPreData::KXGrid1CanPast() {
    // Paste is offered only while editing, since the select view is read-only.
    if (Editing())
        biPast->setEnabled(true);
}

void TfrmPreData::KXGrid1DblClick() {
    // A double click chooses a row only in the select view.
    if (!btbarNormal->isHidden() && biSelect->isEnabled())
        biSelectClick();
}

// ---- Entry points -----------------------------------------------------------------------

void EditPresetData(QWidget* owner) {
    TfrmPreData frm(owner);
    // Mode must be set before Prepare, which reads it; the dialog's result is not used.
    frm.Mode = 1;
    frm.Prepare();
    kx::Dialogs().Exec(frm);
}

bool SelectPresetRow(QWidget* owner, const QByteArray& table,
                     std::vector<std::pair<QByteArray, QByteArray>>& pairs) {
    TfrmPreData frm(owner);
    frm.Mode = 0;
    // Table must be set before Prepare, which selects that table's first data row.
    frm.Table = table;
    frm.Prepare();
    if (kx::Dialogs().Exec(frm) != 1)
        return false;
    // The current sheet is the one biSelectClick checked before closing with 1.
    const KxGridSheet sheet = frm.Grid().GetCurSheet();
    if (!sheet)
        return false;
    const int row = FocusCell(sheet).second;
    const int cols = sheet.GetColCnt();
    // The pairs are cleared only once a row was chosen, so on false the caller's vector is left as
    // it was.
    pairs.clear();
    for (int i = 0; i < cols; ++i) {
        // Titles are trimmed, as the designer trims the data-source column names.
        pairs.emplace_back(BytesOf(CellText(sheet, i, 0)).trimmed(), BytesOf(CellText(sheet, i, row)));
    }
    return true;
}
