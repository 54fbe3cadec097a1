/*
 * Turns the rows of a print-record query into an in-memory snapshot, shows it through a read-only
 * list model behind a sort proxy, and runs the print-record window around it. ReadRecordSnapshot
 * types each column from its name and the template's field structure, and converts every cell
 * once, so display, sorting, sums and export all read the same TRecordCell values. The window
 * loads a snapshot through Load, which then hides the id column, applies saved column widths and
 * rebuilds the footer of sums. Cancelling, reverting and deleting change the database first and
 * then patch the model in place instead of reloading. A second, one-row table under the list
 * mirrors the list's column widths, order and horizontal scroll.
 */
#include "untPrtRec.h"

#include "CKXXlsLibrary.h"
#include "untConfig.h"
#include "untFindCondition.h"
#include "untMessage.h"
#include "untUtility.h"

#include "kx/DateText.h"
#include "kx/KxDialogService.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The column marking a record cancelled: SetCancelled writes "Y" or "N" into it, and ColumnOf
// gives it its label.
const QString kCancelledColumn = QStringLiteral("__fld2__");
const QString kExportFilter = QStringLiteral("excel 工作簿|*.xls|网页文件|*.htm;*.html|RTF 文件|*.rtf");

// Reserved names get fixed kinds and labels. Any other name is looked up in the field structure by
// its CP936-decoded field name, and the first match makes it Number (with its decimals) or Date. A
// name that matches no field keeps the default kind, with its own name as the label.
TRecordColumn ColumnOf(const QString& name, const TMyFieldList& structure) {
    TRecordColumn c;
    c.Name = name;
    c.Label = name;
    if (name == QLatin1String("__fld0__")) {
        c.Kind = TRecordColumn::Id;
        c.Label = QStringLiteral("ID");
    } else if (name == QLatin1String("__fld1__")) {
        c.Kind = TRecordColumn::PrintTime;
        c.Label = QStringLiteral("打印时间");
    } else if (name == kCancelledColumn) {
        c.Label = QStringLiteral("已作废");
    } else if (name == QLatin1String("__fld3__")) {
        c.Label = QStringLiteral("备注");
    } else {
        for (const TMyField& f : structure) {
            if (kx::FromCp936(f.FieldName) != name)
                continue;
            if (f.DataType == TMyField::Number) {
                c.Kind = TRecordColumn::Number;
                c.Decimals = f.Decimals;
            } else if (f.DataType == TMyField::DateTime) {
                c.Kind = TRecordColumn::Date;
            }
            break;
        }
    }
    return c;
}

// Converts one raw value once, for its column's kind, so the model never parses again. A null
// value returns the cell as constructed; every other value clears Null.
TRecordCell CellOf(const TRecordColumn& column, const QVariant& value) {
    TRecordCell cell;
    if (value.isNull())
        return cell;
    cell.Null = false;
    const QString text = value.toString();
    switch (column.Kind) {
    case TRecordColumn::Id:
        // Ids keep a Number so they sort by value, and keep their text, which RecordId reads.
        cell.Number = static_cast<double>(value.toLongLong());
        cell.Shown = text;
        break;
    case TRecordColumn::PrintTime: // stored "yyyy-mm-dd hh:mm:00"
        // Keeps the first 16 characters: date, hour and minute, dropping the seconds.
        cell.Shown = text.left(16);
        break;
    case TRecordColumn::Date: { // stored "yyyy-mm-dd 00:00:00"
        const QString day = text.left(10);
        // Shows only the day when the first ten characters parse as a date; otherwise the whole
        // stored text, so an odd value is never cut.
        cell.Shown = kx::ParseDate(day.toStdString()) ? day : text;
        break;
    }
    case TRecordColumn::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Only a finite number gets a Number, so NaN or infinity never reaches the sums or the
        // numeric sort.
        if (ok && std::isfinite(d)) {
            cell.Number = d;
            cell.Shown = QString::fromStdString(kx::FormatFixed(d, column.Decimals));
        } else {
            cell.Shown = text; // not a number: shown, never summed
        }
        break;
    }
    default:
        cell.Shown = text;
        break;
    }
    return cell;
}

// Cells with a 1-pixel text margin instead of 3: "yyyy-mm-dd hh:mm" then fits the default
// column width of 100.
class TCompactCellStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the focus-frame horizontal margin changes; every other metric comes from the wrapped
    // style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Exception texts are read as UTF-8 for the error boxes.
QString Utf8(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// ---- The snapshot -----------------------------------------------------------------------

int TRecordSnapshot::ColumnOf(const QString& name) const {
    // Linear search by name. Gives -1 when the snapshot has no such column, and callers check for
    // that before indexing.
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

// One entry per column. Only Number columns get a sum; the others stay empty, so the footer leaves
// them blank. Cells without a Number (null or unparsable text) are skipped: 1.5, a blank and 2,
// with 1 decimal, sum to 3.5. A Number column with no rows still gets a formatted zero.
std::vector<std::optional<QString>> TRecordSnapshot::Sums() const {
    std::vector<std::optional<QString>> sums(Columns.size());
    for (std::size_t c = 0; c < Columns.size(); ++c) {
        if (Columns[c].Kind != TRecordColumn::Number)
            continue;
        double sum = 0;
        for (const auto& row : Rows)
            if (row[c].Number)
                sum += *row[c].Number;
        sums[c] = QString::fromStdString(kx::FormatFixed(sum, Columns[c].Decimals));
    }
    return sums;
}

// The columns come from the query's record, in result order, before the first next(), so cell i of
// every row belongs to column i.
TRecordSnapshot ReadRecordSnapshot(QSqlQuery& query, const TMyFieldList& structure) {
    TRecordSnapshot s;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        s.Columns.push_back(ColumnOf(record.fieldName(i), structure));
    while (query.next()) {
        std::vector<TRecordCell> row;
        row.reserve(s.Columns.size());
        for (std::size_t i = 0; i < s.Columns.size(); ++i)
            row.push_back(CellOf(s.Columns[i], query.value(static_cast<int>(i))));
        s.Rows.push_back(std::move(row));
    }
    // next() answers false on a failure too.
    if (query.lastError().isValid())
        throw DbErrorOf(query.lastError());
    return s;
}

// ---- The model --------------------------------------------------------------------------

int TRecordListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(snapshot_.Rows.size());
}

int TRecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(snapshot_.Columns.size());
}

QVariant TRecordListModel::data(const QModelIndex& index, int role) const {
    // Indexes out of range give an empty value instead of indexing the vectors.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const TRecordColumn& column = snapshot_.Columns[static_cast<std::size_t>(index.column())];
    const TRecordCell& cell =
        snapshot_.Rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.Null ? QVariant() : QVariant(cell.Shown);
    case SortRole:
        // Numbers as numbers ("10" after "9"); blanks first.
        if (column.Kind == TRecordColumn::Id || column.Kind == TRecordColumn::Number)
            return cell.Number ? *cell.Number : std::numeric_limits<double>::lowest();
        // Other kinds sort by their shown text. For dates and print times, which start
        // "yyyy-mm-dd", this order is also chronological.
        return cell.Shown;
    case Qt::TextAlignmentRole:
        // Number columns are right-aligned. The footer items align the same way.
        if (column.Kind == TRecordColumn::Number)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant TRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1, although the constructor hides them.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    return snapshot_.Columns[static_cast<std::size_t>(section)].Label;
}

// A full reset: the proxy and the views drop their mapping and selection. Load follows it by
// hiding the id column and applying the widths again.
void TRecordListModel::SetSnapshot(TRecordSnapshot snapshot) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    endResetModel();
}

// Reads the id from the cell's text rather than from the double kept for sorting. Throws when the
// snapshot has no id column or the row is out of range.
std::int64_t TRecordListModel::RecordId(int row) const {
    const int c = snapshot_.ColumnOf(QStringLiteral("__fld0__"));
    if (c < 0 || row < 0 || row >= rowCount())
        throw TDbError("打印记录没有编号");
    const TRecordCell& cell = snapshot_.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    return cell.Shown.toLongLong();
}

// Patches only the in-memory cell and tells the views. Does nothing when the column or the row is
// missing.
void TRecordListModel::SetCancelled(int row, bool cancelled) {
    const int c = snapshot_.ColumnOf(kCancelledColumn);
    if (c < 0 || row < 0 || row >= rowCount())
        return;
    TRecordCell& cell = snapshot_.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    cell.Null = false;
    cell.Shown = cancelled ? QStringLiteral("Y") : QStringLiteral("N");
    const QModelIndex at = index(row, c);
    emit dataChanged(at, at);
}

void TRecordListModel::RemoveRows(std::vector<int> rows) {
    // Sorted in descending order and deduplicated, so each erase leaves the rows still to come
    // where they were. {2,5,2} becomes {5,2}, and removing 5 does not move row 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        // Each row is removed inside its own begin/end pair, so the proxy updates its mapping row
        // by row.
        beginRemoveRows({}, row, row);
        snapshot_.Rows.erase(snapshot_.Rows.begin() + row);
        endRemoveRows();
    }
}

// ---- The window -------------------------------------------------------------------------

TfrmPrtRec::TfrmPrtRec(QWidget* parent)
    : QDialog(parent)
    , XlsLibraryDir(QFile::decodeName(CKXXlsLibrary::BesideGridModule().parent_path().c_str())) {
    setObjectName(QStringLiteral("frmPrtRec"));
    setWindowTitle(QStringLiteral("打印记录"));
    // Drops the help button and adds the minimize and maximize buttons.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    SetFormFont(*this);
    resize(780, 480);

    tbPrtRec = new QToolBar(this);
    tbPrtRec->setObjectName(QStringLiteral("tbPrtRec"));
    tbPrtRec->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    biCancellation = new QAction(QStringLiteral("作废"), this);
    biCancellation->setObjectName(QStringLiteral("biCancellation"));
    biRevert = new QAction(QStringLiteral("恢复正常"), this);
    biRevert->setObjectName(QStringLiteral("biRevert"));
    auto* cancelMenu = new QMenu(this);
    cancelMenu->addAction(biCancellation);
    cancelMenu->addAction(biRevert);
    // A split button: its main part does the same as 作废 in its menu, and its arrow opens the menu
    // that also holds 恢复正常.
    siCancellation = new QToolButton(tbPrtRec);
    siCancellation->setObjectName(QStringLiteral("siCancellation"));
    siCancellation->setText(QStringLiteral("作废"));
    siCancellation->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    siCancellation->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    siCancellation->setPopupMode(QToolButton::MenuButtonPopup);
    siCancellation->setMenu(cancelMenu);
    tbPrtRec->addWidget(siCancellation);
    // Adds a toolbar action with a standard icon and an object name, and returns it.
    auto action = [this](const QString& text, const char* name, QStyle::StandardPixmap icon) {
        QAction* a = tbPrtRec->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    biDelete = action(QStringLiteral("删除"), "biDelete", QStyle::SP_TrashIcon);
    tbPrtRec->addSeparator();
    biFind = action(QStringLiteral("查找"), "biFind", QStyle::SP_FileDialogContentsView);
    biExport = action(QStringLiteral("导出"), "biExport", QStyle::SP_DialogSaveButton);
    tbPrtRec->addSeparator();
    TBXItem1 = action(QStringLiteral("关闭"), "TBXItem1", QStyle::SP_DialogCloseButton);

    model_ = new TRecordListModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    // The proxy sorts by SortRole, not by the display text, so ids and numbers sort by value.
    proxy_->setSortRole(TRecordListModel::SortRole);
    proxy_->setSourceModel(model_);

    dbgPrtRec = new QTableView(this);
    dbgPrtRec->setObjectName(QStringLiteral("dbgPrtRec"));
    dbgPrtRec->setModel(proxy_);
    dbgPrtRec->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPrtRec->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPrtRec->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgPrtRec->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbgPrtRec->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    dbgPrtRec->setWordWrap(false);
    dbgPrtRec->verticalHeader()->hide();
    QHeaderView* header = dbgPrtRec->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionsMovable(true);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    // No sort until a title is clicked: records stay in record order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    dbgPrtRec->setSortingEnabled(true);

    // A separate one-row table of sums under the list. It has no headers, scroll bars, selection
    // or focus, and only mirrors the list.
    footerModel_ = new QStandardItemModel(this);
    dbgFooter = new QTableView(this);
    dbgFooter->setObjectName(QStringLiteral("dbgFooter"));
    dbgFooter->setModel(footerModel_);
    dbgFooter->horizontalHeader()->hide();
    dbgFooter->verticalHeader()->hide();
    dbgFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgFooter->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    dbgFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFooter->setSelectionMode(QAbstractItemView::NoSelection);
    dbgFooter->setFocusPolicy(Qt::NoFocus);
    dbgFooter->setFont(bold);
    // Both views draw through one style that outlives them (children go in creation order).
    auto* cellStyle = new TCompactCellStyle;
    cellStyle->setParent(this);
    dbgPrtRec->setStyle(cellStyle);
    dbgFooter->setStyle(cellStyle);
    // Both tables use the font height plus 8 pixels per row. The footer's fixed height is one such
    // row plus its frame, top and bottom.
    const int rowHeight = fontMetrics().height() + 8;
    dbgPrtRec->verticalHeader()->setDefaultSectionSize(rowHeight);
    dbgFooter->verticalHeader()->setDefaultSectionSize(rowHeight);
    dbgFooter->setFixedHeight(rowHeight + 2 * dbgFooter->frameWidth());
    // The footer follows the list's columns: sizes, order and horizontal scroll.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { dbgFooter->setColumnWidth(logical, size); });
    connect(header, &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { dbgFooter->horizontalHeader()->moveSection(from, to); });
    connect(dbgPrtRec->horizontalScrollBar(), &QScrollBar::valueChanged, dbgFooter->horizontalScrollBar(),
            &QScrollBar::setValue);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(0);
    footerRow->addWidget(dbgFooter);
    // A gap as wide as the list's always-shown vertical scroll bar keeps the footer's columns
    // under the list's columns.
    footerRow->addSpacing(dbgPrtRec->verticalScrollBar()->sizeHint().width());

    sbarPrtRec = new QStatusBar(this);
    sbarPrtRec->setObjectName(QStringLiteral("sbarPrtRec"));
    ckbMultiSelect = new QCheckBox(QStringLiteral("允许多行选择"), sbarPrtRec);
    ckbMultiSelect->setObjectName(QStringLiteral("ckbMultiSelect"));
    lblRowCount = new QLabel(sbarPrtRec);
    lblRowCount->setObjectName(QStringLiteral("lblRowCount"));
    lblRowCount->setMinimumWidth(160);
    sbarPrtRec->addWidget(ckbMultiSelect);
    sbarPrtRec->addWidget(lblRowCount, 1);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(tbPrtRec);
    top->addWidget(dbgPrtRec, 1);
    top->addLayout(footerRow);
    top->addWidget(sbarPrtRec);

    connect(siCancellation, &QToolButton::clicked, this, [this] { siCancellationClick(); });
    connect(biCancellation, &QAction::triggered, this, [this] { biCancellationClick(); });
    connect(biRevert, &QAction::triggered, this, [this] { biRevertClick(); });
    connect(biDelete, &QAction::triggered, this, [this] { biDeleteClick(); });
    connect(biFind, &QAction::triggered, this, [this] { biFindClick(); });
    connect(biExport, &QAction::triggered, this, [this] { biExportClick(); });
    connect(TBXItem1, &QAction::triggered, this, [this] { TBXItem1Click(); });
    connect(ckbMultiSelect, &QCheckBox::toggled, this, [this] { ckbMultiSelectClick(); });

    // Shows a count of 0 before anything loads.
    RefreshRowCount();
}

TfrmPrtRec::~TfrmPrtRec() = default;

// Remembers fileId even when its table is missing; it then gives false and loads nothing. Errors
// from Load reach the caller, unlike in RunRecordQuery.
bool TfrmPrtRec::OpenPrintRecords(const QString& fileId) {
    fileId_ = fileId;
    if (!PrintRecordTableExists(fileId))
        return false;
    Load(TRecordFilter{});
    return true;
}

// Reads the structure and the records, swaps the snapshot into the model, then restores view state
// in order: hidden id column, widths, footer, row count, current cell.
void TfrmPrtRec::Load(const TRecordFilter& filter) {
    TMyFieldList structure;
    LoadTableStructure(fileId_, structure);
    TRecordSnapshot snapshot;
    {
        // Read whole and dropped at once: no query may stay open across a change.
        QSqlQuery query = QueryPrintRecords(fileId_, filter);
        snapshot = ReadRecordSnapshot(query, structure);
    }
    // The saved widths are read for the new column count.
    const QList<int> widths = ReadColumnWidths(static_cast<int>(snapshot.Columns.size()));
    const int idColumn = snapshot.ColumnOf(QStringLiteral("__fld0__"));
    model_->SetSnapshot(std::move(snapshot));
    if (idColumn >= 0)
        dbgPrtRec->setColumnHidden(idColumn, true);
    LoadColumnWidths(widths);
    RefreshFooter();
    RefreshRowCount();
    if (proxy_->rowCount() > 0) {
        // Selects the first row at the column shown leftmost, since columns may have been moved.
        // max turns -1, when no section sits at x 0, into column 0.
        const int first = dbgPrtRec->horizontalHeader()->logicalIndexAt(0);
        dbgPrtRec->setCurrentIndex(proxy_->index(0, std::max(first, 0)));
    }
}

// The search's entry point. A failed read is shown and false is given. A failure while reading
// comes before SetSnapshot, so the list keeps what it showed.
bool TfrmPrtRec::RunRecordQuery(const TRecordFilter& filter) {
    try {
        Load(filter);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("读取打印记录失败！\r\n") + Utf8(e));
        return false;
    }
    return true;
}

// Keeps the widths so that hidden columns can be saved back unchanged. Hidden columns are not
// resized, and negative widths become 0.
void TfrmPrtRec::LoadColumnWidths(const QList<int>& widths) {
    widths_ = widths;
    const int count = model_->columnCount();
    for (int i = 0; i < count && i < widths.size(); ++i)
        if (!dbgPrtRec->isColumnHidden(i))
            dbgPrtRec->setColumnWidth(i, std::max(widths[i], 0));
    SyncFooterColumns();
}

void TfrmPrtRec::SaveColumnWidths() {
    const int count = model_->columnCount();
    // With no columns (nothing loaded), nothing is saved, so the stored widths stay.
    if (count == 0)
        return;
    QList<int> widths;
    for (int i = 0; i < count; ++i)
        widths << (dbgPrtRec->isColumnHidden(i) ? widths_.value(i, 100) : dbgPrtRec->columnWidth(i));
    WriteColumnWidths(widths);
}

// Exports what the list shows: visible columns in their on-screen order, and rows in the proxy's
// sorted order, each mapped back to its snapshot row.
TExportTable TfrmPrtRec::ExportView() const {
    TExportTable table;
    const TRecordSnapshot& s = model_->Snapshot();
    const QHeaderView* header = dbgPrtRec->horizontalHeader();
    std::vector<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    for (const int c : columns) {
        const TRecordColumn& rc = s.Columns[static_cast<std::size_t>(c)];
        TExportColumn ec;
        ec.Label = rc.Label;
        // Print times export as dates, like date fields. Ids and other columns keep the default
        // kind.
        if (rc.Kind == TRecordColumn::Number)
            ec.Kind = TExportColumn::Number;
        else if (rc.Kind == TRecordColumn::Date || rc.Kind == TRecordColumn::PrintTime)
            ec.Kind = TExportColumn::Date;
        table.Columns.push_back(ec);
    }
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const auto& row = s.Rows[static_cast<std::size_t>(proxy_->mapToSource(proxy_->index(r, 0)).row())];
        std::vector<std::optional<QString>> cells;
        for (const int c : columns) {
            const TRecordCell& cell = row[static_cast<std::size_t>(c)];
            if (cell.Null)
                cells.emplace_back();
            else
                cells.emplace_back(cell.Shown); // the print time with its time of day
        }
        table.Rows.push_back(std::move(cells));
    }
    return table;
}

// Both closing paths, the toolbar's 关闭 and reject, go through done, so the widths are saved on
// either.
void TfrmPrtRec::done(int result) {
    FormDestroy();
    QDialog::done(result);
}

void TfrmPrtRec::reject() {
    done(2);
}

void TfrmPrtRec::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmPrtRec::FormShow() {
    RefreshRowCount();
}

void TfrmPrtRec::FormDestroy() {
    RunGuarded([this] { SaveColumnWidths(); });
}

void TfrmPrtRec::siCancellationClick() {
    biCancellationClick();
}

void TfrmPrtRec::biCancellationClick() {
    RunGuarded([this] { MarkCurrent(true); });
}

void TfrmPrtRec::biRevertClick() {
    RunGuarded([this] { MarkCurrent(false); });
}

// Does nothing with no rows or no current cell. The database changes first, so if
// SetPrintRecordCancelled throws, the model and footer are left as they were.
void TfrmPrtRec::MarkCurrent(bool cancelled) {
    if (model_->rowCount() == 0)
        return;
    const QModelIndex current = dbgPrtRec->currentIndex();
    if (!current.isValid())
        return;
    // The proxy row is mapped to its snapshot row, since the list may be sorted.
    const int row = proxy_->mapToSource(current).row();
    SetPrintRecordCancelled(fileId_, model_->RecordId(row), cancelled);
    // The row stays in the list even when the search leaves cancelled records out.
    model_->SetCancelled(row, cancelled);
    RefreshFooter();
}

void TfrmPrtRec::biDeleteClick() {
    RunGuarded([this] {
        if (model_->rowCount() == 0) {
            ShowInfo(QStringLiteral("没有数据！"));
            return;
        }
        std::vector<int> rows;
        // With multi-select on, every selected row is taken; otherwise only the current row.
        if (ckbMultiSelect->isChecked()) {
            for (const QModelIndex& i : dbgPrtRec->selectionModel()->selectedRows())
                rows.push_back(proxy_->mapToSource(i).row());
        } else if (dbgPrtRec->currentIndex().isValid()) {
            rows.push_back(proxy_->mapToSource(dbgPrtRec->currentIndex()).row());
        }
        if (rows.empty()) {
            ShowInfo(QStringLiteral("请选中需要删除的数据！"));
            return;
        }
        if (kx::Dialogs().Message(this, QMessageBox::Question, QStringLiteral("提示"),
                                  QStringLiteral("确定要删除选中记录？"), QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        std::vector<std::int64_t> records;
        // The ids are read before any row is removed, while the rows still index the snapshot.
        for (const int row : rows)
            records.push_back(model_->RecordId(row));
        DeletePrintRecords(fileId_, records);
        // Rows leave the model only after the database delete has returned.
        model_->RemoveRows(std::move(rows));
        RefreshFooter();
        RefreshRowCount();
    });
}

void TfrmPrtRec::biFindClick() {
    TfrmFindCondition dlg(fileId_, this);
    // Only a search confirmed with 1 reloads the list; anything else leaves it as it is.
    if (kx::Dialogs().Exec(dlg) != 1)
        return;
    RunRecordQuery(dlg.Filter());
}

void TfrmPrtRec::biExportClick() {
    const QString path =
        kx::Dialogs().SaveFileName(this, QStringLiteral("导出"), kExportFilter, QStringLiteral("xls"), 1);
    if (path.isEmpty())
        return;
    try {
        // The file follows the view's current column order, hidden columns and sort.
        ExportTable(ExportView(), path, XlsLibraryDir);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("导出失败！\r\n") + Utf8(e));
        return;
    }
    ShowInfo(QStringLiteral("导出成功！"));
}

void TfrmPrtRec::TBXItem1Click() {
    done(2);
}

void TfrmPrtRec::ckbMultiSelectClick() {
    // Turning multi-select on allows extended selection; turning it off goes back to one row.
    dbgPrtRec->setSelectionMode(ckbMultiSelect->isChecked() ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
}

void TfrmPrtRec::RefreshFooter() {
    const std::vector<std::optional<QString>> sums = model_->Snapshot().Sums();
    // Rebuilt whole: one row with one item per list column, blank where Sums gives none.
    footerModel_->clear();
    footerModel_->setRowCount(1);
    footerModel_->setColumnCount(static_cast<int>(sums.size()));
    for (std::size_t c = 0; c < sums.size(); ++c) {
        auto* item = new QStandardItem(sums[c].value_or(QString()));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setEditable(false);
        footerModel_->setItem(0, static_cast<int>(c), item);
    }
    SyncFooterColumns();
}

// Matches the footer to the list by logical column: first hidden state and width, then visual
// order, then horizontal scroll.
void TfrmPrtRec::SyncFooterColumns() {
    const QHeaderView* header = dbgPrtRec->horizontalHeader();
    QHeaderView* footer = dbgFooter->horizontalHeader();
    const int count = std::min(header->count(), footer->count());
    for (int c = 0; c < count; ++c) {
        const bool hidden = dbgPrtRec->isColumnHidden(c);
        dbgFooter->setColumnHidden(c, hidden);
        if (!hidden)
            dbgFooter->setColumnWidth(c, dbgPrtRec->columnWidth(c));
    }
    // Moves each footer section, left to right, to the visual place the list gives the same
    // logical column, so places already set stay put.
    for (int v = 0; v < count; ++v) {
        const int logical = header->logicalIndex(v);
        footer->moveSection(footer->visualIndex(logical), v);
    }
    dbgFooter->horizontalScrollBar()->setValue(dbgPrtRec->horizontalScrollBar()->value());
}

// Counts the model's rows, which stay in the list after a search that would leave them out.
void TfrmPrtRec::RefreshRowCount() {
    lblRowCount->setText(QStringLiteral("共 %1 行数据").arg(model_->rowCount()));
}
