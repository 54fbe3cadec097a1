/*
 * A three-step batch-print wizard and the helpers it uses. Step one loads an .xls workbook into
 * the grid control. Step two loads the template into a read-only canvas, takes away its input
 * items, puts lettered markers in their place and pairs each marker with a data column in a
 * two-column table; the rows of itemList_, the table rows and the markers share one index. Step
 * three turns each chosen grid row into a print record and hands all the records to the print
 * dialog. Every button handler runs through RunGuarded.
 */
#include "untBathPrt.h"

#include "untGridHost.h"
#include "untKXItem.h"
#include "untKxFillInDoc.h"
#include "untKxWnd.h"
#include "untMessage.h"
#include "untPrint.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/Cp936Lossy.h"
#include "kx/KxDialogService.h"
#include "kx/kxcomHost.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

// ---- Column letters and input items --------------------------------------------------------

QString ColumnLetters(int n) {
    QString letters;
    // A negative index gives an empty string.
    if (n < 0)
        return letters;
    // Bijective base 26: A is 1 in every place, so 26 is AA and 702 is AAA.
    for (long long v = static_cast<long long>(n) + 1; v > 0; v = (v - 1) / 26)
        letters.prepend(QChar(static_cast<char16_t>(u'A' + (v - 1) % 26)));
    return letters;
}

QStringList ColumnChoices(int columnCount) {
    QStringList choices;
    // Choice i is "列 " plus the letters of i, and MappedFields maps a choice back to its column by
    // this position.
    for (int i = 0; i < columnCount; ++i)
        choices << QStringLiteral("列 ") + ColumnLetters(i);
    return choices;
}

namespace {

// The names the formula lines write to: the text before the first "=", as the recalculation
// finds its target (a line without a name writes nothing).
QList<QByteArray> FormulaTargets(const QList<QByteArray>& lines) {
    QList<QByteArray> targets;
    for (const QByteArray& line : lines)
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            targets << line.left(eq);
    return targets;
}

std::int32_t Clamped(std::int64_t v) {
    // Marker sizes come from 64-bit differences of corners, which may not fit in int32 (e.g. right
    // INT_MAX with left -1), so they are clamped.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::vector<TItemNamePos> TakeInputItems(TKxWnd& canvas) {
    const QList<QByteArray> targets = FormulaTargets(canvas.ExpList());
    std::vector<TItemNamePos> entries;
    // The loop runs backwards, so deleting item i does not shift the indexes still to be visited.
    for (std::int32_t i = canvas.ItemCount() - 1; i >= 0; --i) {
        TKxItem* item = canvas.Items(i);
        // The input items with an order (the picture has none) make way for markers; those typed
        // into are not listed when read-only or a formula's target, a check mark always is.
        const TKxOrderField* order = item->OrderField();
        if (!order)
            continue;
        const QByteArray& name = *ItemName(*item);
        const TKxInputFields* input = item->InputFields();
        if (!input || (!input->ReadOnly && !targets.contains(name))) {
            const kx::LRect r = item->GetRect();
            // Marker stays null until PlaceMarkers creates it.
            entries.push_back({name, r.left, r.top, r.right, r.bottom, nullptr, order->InputOrder});
        }
        // Every item with an order is deleted, whether listed or not, through the canvas's
        // select-then-delete pair.
        canvas.SelectOnly(item);
        canvas.DeleteSelection();
    }
    // The exchange sort by input order: entries of equal order keep their sequence.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].InputOrder < entries[i].InputOrder)
                std::swap(entries[i], entries[j]);
    return entries;
}

void PlaceMarkers(TKxWnd& canvas, std::vector<TItemNamePos>& entries) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TItemNamePos& entry = entries[k];
        // Marker k shows the letters of k, which match the "打印项" key of table row k in FormShow.
        // It covers the removed item's rectangle and carries its name.
        auto marker = std::make_unique<TKxEdit>();
        marker->OnlyDigit = 0;
        marker->Bold = 1;
        marker->FontSize = kx::Ext80::fromDouble(12.0);
        marker->HorzAlign = 2;
        marker->VertAlign = 1;
        marker->Transparent = 0;
        marker->BGColor = kMarkerPlain;
        marker->Name = entry.Name;
        marker->SetBounds(QPoint(entry.Left, entry.Top), Clamped(std::int64_t{entry.Right} - entry.Left),
                          Clamped(std::int64_t{entry.Bottom} - entry.Top));
        marker->SetValue(ColumnLetters(static_cast<int>(k)).toLatin1());
        // The owner is set before the canvas takes ownership. entry.Marker stays a non-owning
        // view, valid while the marker is on the canvas.
        marker->Owner = &canvas;
        entry.Marker = marker.get();
        canvas.AddItem(std::move(marker));
    }
    // A single repaint after all markers are placed.
    canvas.Repaint();
}

// ---- Records ----------------------------------------------------------------------------

std::vector<TKxPrintRecord> BuildBatchRecords(const QString& templateFile,
                                              const std::vector<TBatchField>& fields,
                                              const std::vector<int>& rows, const TBatchCellText& cellText) {
    // The template's own values, dates on today: what a row does not map prints as designed.
    TKxFillInDoc base;
    QString message;
    if (!base.LoadFromFile(templateFile, &message))
        throw std::runtime_error(message.toStdString());
    TKxPrintRecord baseRecord;
    base.GetItemValues(baseRecord);
    // A second document takes each record and gives it back with the formulas applied.
    TKxFillInDoc check;
    if (!check.LoadFromFile(templateFile, &message))
        throw std::runtime_error(message.toStdString());

    std::vector<TKxPrintRecord> records;
    records.reserve(rows.size());
    for (const int r : rows) {
        // Each row starts from a fresh copy of the base values.
        TKxPrintRecord record = baseRecord;
        for (const TBatchField& f : fields) {
            const QByteArray text = cellText(f.Column, r);
            // Every value of that name takes the text; if two fields map the same name, the later
            // field's column wins.
            for (TKxItemValue& v : record)
                if (v.Name == f.Name)
                    v.Value = text;
        }
        try {
            // Conversion and amount errors are rethrown with the grid row, which ends the whole
            // build at the first bad row.
            check.SetItemValues(record);
        } catch (const KxConvertError& e) {
            throw TBatchRowError(r, e.what());
        } catch (const KxAmountError& e) {
            throw TBatchRowError(r, e.what());
        }
        // The record kept is what check gives back after SetItemValues, so it includes the values
        // the formulas computed.
        TKxPrintRecord printed;
        check.GetItemValues(printed);
        records.push_back(std::move(printed));
    }
    return records;
}

QString BatchRowErrorText(const TBatchRowError& e) {
    // The row is shown 1-based: grid row 0 reads as "第1行".
    return QStringLiteral("打印失败，可能是输入数据格式错误！\r\n第%1行：").arg(e.Row + 1) +
           QString::fromUtf8(e.what());
}

// ---- The wizard ---------------------------------------------------------------------------

namespace {

using KXGridLib::KxCell;
using KXGridLib::KxCellRange;
using KXGridLib::KxGrid;
using KXGridLib::KxGridSheet;

// Indexed by tab number; pcBathPrtChange clamps the index to 0..2.
const QString kPageTips[] = {
    QStringLiteral(" 第一步、导入需要批量打印的数据（共三步）；"),
    QStringLiteral(" 第二步、设置打印项与数据列的对应关系（共三步）；"),
    QStringLiteral(" 第三步、开始批量打印（共三步）。"),
};

// The value column edits with a pick-only list of the column choices (an empty entry first,
// which maps nothing), committed at every change; cells are drawn as the wizard always drew them.
class TPickListDelegate : public QStyledItemDelegate {
public:
    // Keeps the dialog so that DataCols is read each time an editor opens, which reflects the most
    // recently loaded workbook.
    TPickListDelegate(const TfrmBathPrt& owner, QObject* parent)
        : QStyledItemDelegate(parent)
        , owner_(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // Only the column-choice cells get an editor; the key cells also lack ItemIsEditable.
        if (index.column() != 1)
            return nullptr;
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("PickList"));
        box->addItem(QString());
        box->addItems(owner_.DataCols());
        // The pick is committed on every index change, so the cell text follows the list without
        // closing the editor; const_cast is needed because createEditor is const.
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, box] { emit const_cast<TPickListDelegate*>(this)->commitData(box); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // The blocker stops the selection below from committing while the editor is being filled.
        const QSignalBlocker block(box);
        // findText gives -1 for a text that is not in the list, and that falls back to index 0,
        // the empty entry.
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        // There is no selection highlight: the key column uses the button colour and the choice
        // column white, with text inset 2 by 3 pixels.
        painter->fillRect(option.rect,
                          index.column() == 0 ? option.palette.color(QPalette::Button) : QColor(Qt::white));
        painter->setPen(option.palette.color(QPalette::Text));
        const QFontMetrics fm(option.font);
        painter->drawText(option.rect.topLeft() + QPoint(2, 3 + fm.ascent()), index.data().toString());
        painter->restore();
    }

private:
    const TfrmBathPrt& owner_;
};

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(75);
    return b;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

} // namespace

TfrmBathPrt::TfrmBathPrt(QWidget* parent, TKxPrinter& printers)
    : QDialog(parent)
    , printers_(printers) {
    setObjectName(QStringLiteral("frmBathPrt"));
    setWindowTitle(QStringLiteral("批量打印向导"));
    // The context-help button is dropped and minimise and maximise buttons are added.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    SetFormFont(*this);
    resize(760, 520);

    mmTip = new QPlainTextEdit(this);
    mmTip->setObjectName(QStringLiteral("mmTip"));
    mmTip->setReadOnly(true);
    mmTip->setFocusPolicy(Qt::NoFocus);
    mmTip->setFixedHeight(28);
    mmTip->setFrameShape(QFrame::NoFrame);
    mmTip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmTip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont tipFont = mmTip->font();
    tipFont.setBold(true);
    mmTip->setFont(tipFont);
    QPalette tipPalette = mmTip->palette();
    tipPalette.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
    tipPalette.setColor(QPalette::Text, Qt::white);
    mmTip->setPalette(tipPalette);

    pcBathPrt = new QTabWidget(this);
    pcBathPrt->setObjectName(QStringLiteral("pcBathPrt"));
    pcBathPrt->setDocumentMode(true);
    pcBathPrt->tabBar()->setDrawBase(false);
    pcBathPrt->tabBar()->setFocusPolicy(Qt::NoFocus);

    // Step one: the workbook.
    tsImport = new QWidget;
    tsImport->setObjectName(QStringLiteral("tsImport"));
    lblImportTip = new QLabel(
        QStringLiteral("请选择保存批量打印数据的Excel文件\n本软件要求日期型数据的格式为“yyyy-mm-dd”"),
        tsImport);
    lblImportTip->setObjectName(QStringLiteral("lblImportTip"));
    edtFileName = new QLineEdit(tsImport);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setReadOnly(true);
    btnBrowse = Button(tsImport, "btnBrowse", QStringLiteral("浏览"));
    btnNext1 = Button(tsImport, "btnNext1", QStringLiteral("下一步"));
    btnNext1->setEnabled(false);
    btnClose1 = Button(tsImport, "btnClose1", QStringLiteral("关闭"));
    {
        auto* file = new QHBoxLayout;
        file->addWidget(edtFileName, 1);
        file->addWidget(btnBrowse);
        auto* page = new QVBoxLayout(tsImport);
        page->addSpacing(24);
        page->addWidget(lblImportTip);
        page->addSpacing(8);
        page->addLayout(file);
        page->addStretch(1);
        page->addLayout(ButtonRow({btnNext1, btnClose1}));
    }

    // Step two: markers and their columns.
    tsMatch = new QWidget;
    tsMatch->setObjectName(QStringLiteral("tsMatch"));
    lblItemsTip = new QLabel(
        QStringLiteral("您使用的模板上有若干打印项需要输入数据,这些打印项已经被编号并显示在下面:"), tsMatch);
    lblItemsTip->setObjectName(QStringLiteral("lblItemsTip"));
    KxWnd1 = new TKxWnd(tsMatch);
    KxWnd1->setObjectName(QStringLiteral("KxWnd1"));
    // The canvas only shows the markers; it cannot be edited.
    KxWnd1->CanEdit = false;
    lblMatchTip = new QLabel(QStringLiteral("请确定对应关系:"), tsMatch);
    lblMatchTip->setObjectName(QStringLiteral("lblMatchTip"));
    vlePrtPartDataCol = new QTableWidget(0, 2, tsMatch);
    vlePrtPartDataCol->setObjectName(QStringLiteral("vlePrtPartDataCol"));
    vlePrtPartDataCol->setHorizontalHeaderLabels({QStringLiteral("打印项"), QStringLiteral("数据列")});
    vlePrtPartDataCol->verticalHeader()->hide();
    vlePrtPartDataCol->verticalHeader()->setDefaultSectionSize(20);
    vlePrtPartDataCol->horizontalHeader()->setStretchLastSection(true);
    vlePrtPartDataCol->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger opens the pick list, including a single click or a key press.
    vlePrtPartDataCol->setEditTriggers(QAbstractItemView::AllEditTriggers);
    vlePrtPartDataCol->setItemDelegate(new TPickListDelegate(*this, vlePrtPartDataCol));
    vlePrtPartDataCol->setMinimumWidth(220);
    btnPrev1 = Button(tsMatch, "btnPrev1", QStringLiteral("上一步"));
    btnNext2 = Button(tsMatch, "btnNext2", QStringLiteral("下一步"));
    btnClose2 = Button(tsMatch, "btnClose2", QStringLiteral("关闭"));
    {
        auto* left = new QVBoxLayout;
        left->addWidget(lblItemsTip);
        left->addWidget(KxWnd1, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(lblMatchTip);
        right->addWidget(vlePrtPartDataCol, 1);
        auto* body = new QHBoxLayout;
        body->addLayout(left, 3);
        body->addLayout(right, 1);
        auto* page = new QVBoxLayout(tsMatch);
        page->addLayout(body, 1);
        page->addLayout(ButtonRow({btnPrev1, btnNext2, btnClose2}));
    }

    // Step three: the rows and the print.
    tsPrint = new QWidget;
    tsPrint->setObjectName(QStringLiteral("tsPrint"));
    btnPrev2 = Button(tsPrint, "btnPrev2", QStringLiteral("上一步"));
    btnBeginPrt = Button(tsPrint, "btnBeginPrt", QStringLiteral("打印"));
    btnClose3 = Button(tsPrint, "btnClose3", QStringLiteral("关闭"));
    KXGrid1 = CreateGridHost(tsPrint, false);
    auto* printPage = new QVBoxLayout(tsPrint);
    printPage->addWidget(KXGrid1, 1);
    printPage->addLayout(ButtonRow({btnPrev2, btnBeginPrt, btnClose3}));

    pcBathPrt->addTab(tsImport, QStringLiteral("导入套打数据"));
    pcBathPrt->addTab(tsMatch, QStringLiteral("匹配打印项与数据列"));
    pcBathPrt->addTab(tsPrint, QStringLiteral("开始批量打印"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(mmTip);
    layout->addWidget(pcBathPrt, 1);

    const auto guarded = [this](void (TfrmBathPrt::*handler)()) {
        // Each member handler is wrapped so that it runs inside RunGuarded.
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(btnBrowse, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnBrowseClick));
    connect(btnNext1, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnNext1Click));
    connect(btnNext2, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnNext2Click));
    connect(btnPrev1, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnPrev1Click));
    connect(btnPrev2, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnPrev2Click));
    // All three Close buttons share one handler.
    for (QPushButton* close : {btnClose1, btnClose2, btnClose3})
        connect(close, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnClose1Click));
    connect(btnBeginPrt, &QPushButton::clicked, this, guarded(&TfrmBathPrt::btnBeginPrtClick));
    connect(pcBathPrt->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        // A click outside the tabs gives -1; the tip is refreshed in either case. Clicking a tab
        // jumps there directly, even while Next on step one is still disabled.
        if (index >= 0)
            pcBathPrt->setCurrentIndex(index);
        pcBathPrtChange();
    });
    connect(vlePrtPartDataCol, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { vlePrtPartDataColSelectCell(row); });

    // The grid settings are applied first, then the tip for tab 0.
    FormCreate();
    pcBathPrtChange();
}

TfrmBathPrt::~TfrmBathPrt() = default;

KxGrid TfrmBathPrt::Grid() const {
    return GridOf(KXGrid1);
}

void TfrmBathPrt::FormCreate() {
    // Without a control there is nothing to set; the first command that needs it says why.
    if (KXGrid1->status() != kxcom::S_OK)
        return;
    Grid().SetReadOnly(true);
    Grid().SetSelectMode(KXGridLib::smRow);
}

void TfrmBathPrt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show, because TempFile is read there and must be set before
    // the dialog appears.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmBathPrt::FormShow() {
    try {
        // The stamp is taken before loading and later passed on to the print dialog as
        // TemplateRead.
        templateRead_ = kx::FileStamp::Of(TempFile);
        KxWnd1->LoadFromFile(TempFile);
        itemList_ = TakeInputItems(*KxWnd1);
        PlaceMarkers(*KxWnd1, itemList_);
        vlePrtPartDataCol->setRowCount(static_cast<int>(itemList_.size()));
        // Table row k pairs with itemList_[k], and its choice cell starts empty, which maps
        // nothing.
        for (int k = 0; k < static_cast<int>(itemList_.size()); ++k) {
            auto* key = new QTableWidgetItem(QStringLiteral("打印项") + ColumnLetters(k));
            key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            vlePrtPartDataCol->setItem(k, 0, key);
            vlePrtPartDataCol->setItem(k, 1, new QTableWidgetItem(QString()));
        }
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("出现错误，可能无法正常工作！") + QString::fromUtf8(e.what()));
    }
}

void TfrmBathPrt::reject() {
    // Escape and the window's close button end with 2, the same as the Close buttons.
    done(2);
}

void TfrmBathPrt::btnClose1Click() {
    done(2);
}

void TfrmBathPrt::pcBathPrtChange() {
    // currentIndex is -1 without tabs, and the clamp keeps kPageTips in range.
    const int page = std::clamp(pcBathPrt->currentIndex(), 0, 2);
    mmTip->setPlainText(kPageTips[page]);
}

void TfrmBathPrt::btnNext1Click() {
    pcBathPrt->setCurrentIndex(1);
    pcBathPrtChange();
}

void TfrmBathPrt::btnNext2Click() {
    pcBathPrt->setCurrentIndex(2);
    pcBathPrtChange();
}

void TfrmBathPrt::btnPrev1Click() {
    pcBathPrt->setCurrentIndex(0);
    pcBathPrtChange();
}

void TfrmBathPrt::btnPrev2Click() {
    pcBathPrt->setCurrentIndex(1);
    pcBathPrtChange();
}

void TfrmBathPrt::btnBrowseClick() {
    const QString path = kx::Dialogs().OpenFileName(this, QString(), QStringLiteral("Excel文件|*.xls"),
                                                    QStringLiteral("*.xls"), 0);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // On failure the previous file name, Next state and column choices all stay as they were.
    if (!Grid().LoadFromXlsFile(path)) {
        ShowError(GridFailureText(Grid(), QStringLiteral("读取Excel文件失败！"), path));
        return;
    }
    edtFileName->setText(path);
    btnNext1->setEnabled(true);
    // The picks already in the table are kept as text; a pick that is no longer among the choices
    // is skipped by MappedFields.
    dataCols_ = ColumnChoices(FirstSheetColumns());
}

void TfrmBathPrt::vlePrtPartDataColSelectCell(int row) {
    if (row < 0 || row >= static_cast<int>(itemList_.size()))
        return;
    // The previous marker goes back to the plain colour before the new one is highlighted.
    if (chosenMarker_)
        chosenMarker_->BGColor = kMarkerPlain;
    // Marker can be null if FormShow failed before PlaceMarkers ran.
    chosenMarker_ = itemList_[static_cast<std::size_t>(row)].Marker;
    if (chosenMarker_)
        chosenMarker_->BGColor = kMarkerChosen;
    KxWnd1->Repaint();
}

QString TfrmBathPrt::ChosenColumn(int row) const {
    const QTableWidgetItem* item = vlePrtPartDataCol->item(row, 1);
    return item ? item->text() : QString();
}

void TfrmBathPrt::SetChosenColumn(int row, const QString& choice) {
    if (QTableWidgetItem* item = vlePrtPartDataCol->item(row, 1))
        item->setText(choice);
}

int TfrmBathPrt::FirstSheetColumns() const {
    const KxGridSheet first = Grid().GetSheet(0);
    // 0 columns when the workbook has no first sheet, which gives an empty choice list.
    return first ? first.GetColCnt() : 0;
}

std::vector<TBatchField> TfrmBathPrt::MappedFields() const {
    std::vector<TBatchField> fields;
    // Both bounds are checked, so a table and an item list of different lengths cannot index past
    // either one.
    for (int k = 0; k < vlePrtPartDataCol->rowCount() && k < static_cast<int>(itemList_.size()); ++k) {
        const QString choice = ChosenColumn(k);
        // For example, "列 C" is at position 2 of dataCols_ and maps to column 2; an empty or stale
        // choice gives -1 and no field.
        const int d = choice.isEmpty() ? -1 : static_cast<int>(dataCols_.indexOf(choice));
        if (d >= 0)
            fields.push_back({itemList_[static_cast<std::size_t>(k)].Name, d});
    }
    return fields;
}

std::optional<std::vector<TKxPrintRecord>> TfrmBathPrt::BatchRecords(bool allRows) const {
    const KxGridSheet sheet = Grid().GetCurSheet();
    std::vector<int> rows;
    // Yes means every row of the current sheet; No means the rows of the selected cell range, with
    // the top clamped to 0.
    if (sheet && allRows) {
        for (int r = 0, count = sheet.GetRowCnt(); r < count; ++r)
            rows.push_back(r);
    } else if (sheet) {
        if (const KxCellRange range = sheet.GetCurCellRange())
            for (int r = std::max(0, range.Top()), bottom = range.Bottom(); r <= bottom; ++r)
                rows.push_back(r);
    }
    if (rows.empty()) {
        ShowInfo(QStringLiteral("未发现需要打印的数据！"));
        return std::nullopt;
    }

    // Reached only with a sheet, because without one rows is empty and the method has already
    // returned.
    const int colCount = sheet.GetColCnt();
    kx::Cp936LossyConverter cp936;
    // The lambda captures sheet and cp936 by reference and is used only within the
    // BuildBatchRecords call below.
    const TBatchCellText cellText = [&](int col, int row) -> QByteArray {
        // The choices come from the first sheet; a column this sheet lacks is empty.
        if (col >= colCount)
            return {};
        const KxCell cell = sheet.GetCell(col, row);
        return cell ? QByteArray::fromStdString(cp936.fromUtf16(cell.Text().toStdU16String())) : QByteArray();
    };
    try {
        return BuildBatchRecords(TempFile, MappedFields(), rows, cellText);
    } catch (const TBatchRowError& e) {
        ShowError(BatchRowErrorText(e));
        return std::nullopt;
    }
}

void TfrmBathPrt::btnBeginPrtClick() {
    const QMessageBox::StandardButton answer = kx::Dialogs().Message(
        this, QMessageBox::Question, QStringLiteral("提示"),
        QStringLiteral(
            "打印全部数据还是仅打印选择区域数据？\r\n按[是]打印全部数据，按[否]打印选择区域数据。"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Cancel, or closing the question box, prints nothing.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    std::optional<std::vector<TKxPrintRecord>> records = BatchRecords(answer == QMessageBox::Yes);
    if (!records)
        return;

    // The print dialog gets the template, its load stamp and the records; the records are moved
    // in.
    TfrmPrint frm(this, printers_);
    frm.JobName = TempName;
    frm.TemplateFile = TempFile;
    frm.TemplateRead = templateRead_;
    frm.Records = std::move(*records);
    frm.btnTip->setVisible(false);
    ExecPrintDialog(frm, FileId, &AppendPrintRecords, &CheckPrintRecordsCanBeStored);
}
