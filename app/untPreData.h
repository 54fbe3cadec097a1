#pragma once
// Preset data, "预置数据": tables of values a clerk uses again and again (payees, accounts,
// addresses), kept as the sheets of one grid workbook, predata.pd in the data folder. Row 0 of a
// sheet holds the column titles, every later row is one entry. The window edits them (edit mode)
// or lets the clerk pick one row of one table (select mode, SelectPresetRow).
#include "KXGridLib.h"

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
    // Esc and the close box close with 2, as "关闭" does.
    void reject() override;

private:
    // The edit toolbar with SelectMode 0 and ReadOnly off, or the normal one with 2 and on.
    void ShowEditing(bool editing);
    // Select mode: the table's sheet current, its row 1 selected.
    void SelectTableRow();
    // Loads predata.pd, showing a failure.
    void LoadPresetFile();
    void ImportLegacyFile(const QString& path);

    kxcom::ComPtr<kxcom::KxEventSink> sink_;
};

// The main window's "编辑预置数据": the window in edit mode. Raises when it cannot be made.
void EditPresetData(QWidget* owner);

// A clerk picks one row of the table for a group of choice boxes. True when a row was chosen;
// then pairs holds, for every column of the table's sheet, the title of row 0 (trimmed) and the
// chosen row's text, as code page 936 bytes. Raises when the window cannot be made.
bool SelectPresetRow(QWidget* owner, const QByteArray& table,
                     std::vector<std::pair<QByteArray, QByteArray>>& pairs);
