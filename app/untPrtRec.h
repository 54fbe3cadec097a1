#pragma once
// The print records of a template, "打印记录": a list read once per query (a snapshot, as a
// static cursor gives), with sums under the number columns; records are marked cancelled or
// normal, deleted, searched and exported.
#include "untPrtRecExport.h"
#include "untUtilityDb.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QSortFilterProxyModel;
class QSqlQuery;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;

struct TRecordColumn {
    enum TKind : std::uint8_t { Id, PrintTime, Text, Number, Date };
    QString Name;  // as the table names it
    QString Label; // the title
    TKind Kind = Text;
    int Decimals = 0; // Number
};

struct TRecordCell {
    bool Null = true;
    QString Shown;                // the text the list shows
    std::optional<double> Number; // of Id and Number columns
};

// The records as read by one query.
struct TRecordSnapshot {
    std::vector<TRecordColumn> Columns;
    std::vector<std::vector<TRecordCell>> Rows;

    int ColumnOf(const QString& name) const;
    // Under each Number column its sum over every row, with the column's decimals; nothing under
    // the others.
    std::vector<std::optional<QString>> Sums() const;
};

// Reads the query to its end. Columns in field order; types from the table's structure, since
// the driver reports decimal and datetime columns as text.
TRecordSnapshot ReadRecordSnapshot(QSqlQuery& query, const TMyFieldList& structure);

// The read-only model of a snapshot. The sort role gives numbers for the ID and number columns.
class TRecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const TRecordSnapshot& Snapshot() const { return snapshot_; }
    void SetSnapshot(TRecordSnapshot snapshot);
    std::int64_t RecordId(int row) const;
    // The "已作废" cell of a row, changed in place.
    void SetCancelled(int row, bool cancelled);
    // Drops rows (in any order).
    void RemoveRows(std::vector<int> rows);

private:
    TRecordSnapshot snapshot_;
};

// Takes the template's file id (OpenPrintRecords). Run it modally through the dialog service;
// the column widths are written back when it closes.
class TfrmPrtRec : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrtRec(QWidget* parent = nullptr);
    ~TfrmPrtRec() override;

    // False when the template has no table; raises TDbError for a bad id or a failing read (the
    // main window shows "读取打印记录失败！" with it).
    bool OpenPrintRecords(const QString& fileId);
    // Reads the records the filter finds and shows them; on failure shows "读取打印记录失败！"
    // with the reason, keeps the list as it was and answers false.
    bool RunRecordQuery(const TRecordFilter& filter);
    void LoadColumnWidths(const QList<int>& widths);
    void SaveColumnWidths();

    // The list as shown: visible columns in view order, rows in list order, date-time cells as
    // yyyy-mm-dd.
    TExportTable ExportView() const;
    // Where the exchange library is looked for: beside the module holding this code (the
    // program) unless set.
    QString XlsLibraryDir;

    QString FileId() const { return fileId_; }
    TRecordListModel* Model() const { return model_; }
    QSortFilterProxyModel* Proxy() const { return proxy_; }
    QStandardItemModel* FooterModel() const { return footerModel_; }

    QToolBar* tbPrtRec = nullptr;
    QToolButton* siCancellation = nullptr;
    QAction* biCancellation = nullptr;
    QAction* biRevert = nullptr;
    QAction* biDelete = nullptr;
    QAction* biFind = nullptr;
    QAction* biExport = nullptr;
    QAction* TBXItem1 = nullptr;
    QTableView* dbgPrtRec = nullptr;
    QTableView* dbgFooter = nullptr;
    QStatusBar* sbarPrtRec = nullptr;
    QCheckBox* ckbMultiSelect = nullptr;
    QLabel* lblRowCount = nullptr;

    void FormShow();
    void FormDestroy();
    void siCancellationClick();
    void biCancellationClick();
    void biRevertClick();
    void biDeleteClick();
    void biFindClick();
    void biExportClick();
    void TBXItem1Click();
    void ckbMultiSelectClick();

public slots:
    void done(int result) override;
    // Esc and the close box close with 2, as "关闭" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads and shows the records; raises, and then nothing changed.
    void Load(const TRecordFilter& filter);
    void MarkCurrent(bool cancelled);
    void RefreshFooter();
    void RefreshRowCount();
    void SyncFooterColumns();

    QString fileId_;
    TRecordListModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QStandardItemModel* footerModel_ = nullptr;
    QList<int> widths_; // as read, for the hidden ID column
    bool shown_ = false;
};
