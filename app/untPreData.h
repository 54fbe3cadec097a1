#pragma once
// Preset data, "预置数据": tables of values a clerk uses again and again (payees, accounts,
// addresses), kept as the sheets of one grid workbook, predata.pd in the data folder. Row 0 of a
// sheet holds the column titles, every later row is one entry. The window edits them (edit mode)
// or lets the clerk pick one row of one table (select mode, SelectPresetRow).
#include "KXGridLib.h"

#include "kx/FileStamp.h"
#include "kx/kxcom.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
namespace kxcom {
class KxControlHost;
} // namespace kxcom

// Where the preset data live: GetDataDir() + "predata.pd".
QString PresetDataFile();

// Run it modally through the dialog service after Prepare(). The grid control is made from the
// ProgID "KXGRID.KXGridCtrl.1" (registered with kxregsvr) and driven by dispatch id only.
//
// Work is never lost to a stray key: while editing with unsaved changes Esc does nothing and the
// close box asks "是否保存所做的修改？" (是 = 保存, 否 = close without saving, 取消 = stay).
class TfrmPreData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPreData(QWidget* parent = nullptr);
    ~TfrmPreData() override;

    // 1 edit, 0 select.
    int Mode = 1;
    // The table (sheet name, code page 936) to choose from in select mode.
    QByteArray Table;

    // What showing the window does (FormShow): loads predata.pd when it exists (a failure is
    // shown) and sets the mode up. Raises when the grid control cannot be made. Call it once.
    void Prepare();

    QToolBar* btbarNormal = nullptr;
    QAction* biClose = nullptr;
    QAction* biEdit = nullptr;
    QAction* biSelect = nullptr;
    QToolBar* btbarEdit = nullptr;
    QAction* biImport = nullptr;
    QAction* biExport = nullptr;
    QAction* biAdd = nullptr;
    QAction* biDelete = nullptr;
    QAction* biCopy = nullptr;
    QAction* biCut = nullptr;
    QAction* biPast = nullptr;
    QAction* biInsertCol = nullptr;
    QAction* biAppendCol = nullptr;
    QAction* biDeleteCol = nullptr;
    QAction* biInsertRow = nullptr;
    QAction* biAppendRow = nullptr;
    QAction* biDeleteRow = nullptr;
    QAction* biSave = nullptr;
    QAction* biCancel = nullptr;
    QPointer<kxcom::KxControlHost> KXGrid1;
    QLabel* lblStatus = nullptr;

    // The control; raises when it could not be made.
    KXGridLib::KxGrid Grid() const;
    // Whether the edit toolbar is the one shown.
    bool Editing() const;
    // While editing: whether the workbook differs from the one loaded (or saved, or shown when
    // editing began) in anything a save keeps; where the selection and the focus are does not
    // count. Ends an open cell edit first, so typed text counts. In doubt (the grid cannot write
    // the workbook out) true. Never while only selecting: nothing can be saved then.
    bool HasUnsavedChanges();

    void biCloseClick();
    void biEditClick();
    void biSelectClick();
    void biSaveClick();
    void biCancelClick();
    void biAddClick();
    void biDeleteClick();
    void biInsertColClick();
    void biAppendColClick();
    void biDeleteColClick();
    void biInsertRowClick();
    void biAppendRowClick();
    void biDeleteRowClick();
    void biCopyClick();
    void biCutClick();
    void biPastClick();
    // The import command biImport.
    void TBXItem2Click();
    void biExportClick();
    void KXGrid1CanPast();
    void KXGrid1DblClick();

public slots:
    // The close box: without unsaved changes it closes with 2, as "关闭" does; with them it asks
    // "是否保存所做的修改？" (caption "提示", Yes/No/Cancel): 是 saves as "保存" and closes (1 in
    // edit mode, 2 in select mode; a failed save keeps the window), 否 closes with 2, 取消 stays.
    void reject() override;

protected:
    // Esc closes with 2 only without unsaved changes; with them it does nothing. An open cell
    // edit takes Esc itself.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The edit toolbar with SelectMode 0 and ReadOnly off, or the normal one with 2 and on.
    void ShowEditing(bool editing);
    // Select mode: the table's sheet current, its row 1 selected.
    void SelectTableRow();
    // Loads predata.pd, showing a failure.
    void LoadPresetFile();
    void ImportLegacyFile(const QString& path);
    // Ends an open cell edit, storing what was typed.
    void EndCellEdit();
    // Saves predata.pd (the typed text of an open cell edit included); a failure is shown. A file
    // another program saved since this window read it is overwritten only on 是 to
    // "预置数据已被其他程序修改。是否覆盖？"; 否 saves nothing and keeps the window with its work.
    bool SavePresetFile();
    // The workbook as it is now counts as unchanged.
    void MarkUnchanged();

    kxcom::ComPtr<kxcom::KxEventSink> sink_;
    QByteArray unchanged_; // WorkbookContent when MarkUnchanged ran; empty: unknown
    kx::FileStamp read_;   // predata.pd when the grid loaded it (or found none)
};

// The main window's "编辑预置数据": the window in edit mode. Raises when it cannot be made.
void EditPresetData(QWidget* owner);

// A clerk picks one row of the table for a group of choice boxes. True when a row was chosen;
// then pairs holds, for every column of the table's sheet, the title of row 0 (trimmed) and the
// chosen row's text, as code page 936 bytes. Raises when the window cannot be made.
bool SelectPresetRow(QWidget* owner, const QByteArray& table,
                     std::vector<std::pair<QByteArray, QByteArray>>& pairs);
