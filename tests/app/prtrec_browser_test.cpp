// The print-record window: the list and its footer, cancel and revert, delete, column widths,
// sorting, and what the table holds afterwards as sqlite3 reads it.
#include "PrtRecRig.h"
#include "Shots.h"

#include "untConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

namespace {

using namespace prtrec;

// Fixture around the window frm_ from PrtRecTest; its helpers read the list through the proxy, so
// row numbers follow the current sort and search, while column numbers are model columns with
// column 0 the hidden ID.
class RecordBrowser : public PrtRecTest {
protected:
    // Display text of a proxy cell, so row 0 is the first row as currently sorted; a NULL value
    // reads as an empty string.
    QString Cell(int row, int column) const { return frm_->Proxy()->index(row, column).data().toString(); }
    // The footer model has a single row holding the sums; columns without a sum read as an empty
    // string.
    QString Footer(int column) const { return frm_->FooterModel()->index(0, column).data().toString(); }
    // Makes the list row of a record current.
    void MakeCurrent(int id) {
        // Finds the record by ID in the current list order, so this works after sorting or a
        // search; a missing ID fails the assertion, which returns from this helper only, not from
        // the test.
        const std::vector<int> ids = Ids(*frm_);
        const auto at = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(at, ids.end());
        // Column 1 is used because column 0 is hidden.
        frm_->dbgPrtRec->setCurrentIndex(frm_->Proxy()->index(static_cast<int>(at - ids.begin()), 1));
    }
    // Replaces the selection with whole rows for the given record IDs, each looked up in the
    // current list order; clearing first keeps an earlier selection from being added to.
    void SelectRecords(const std::vector<int>& ids) {
        QItemSelectionModel* sel = frm_->dbgPrtRec->selectionModel();
        sel->clearSelection();
        const std::vector<int> shown = Ids(*frm_);
        for (const int id : ids) {
            const auto at = std::find(shown.begin(), shown.end(), id);
            ASSERT_NE(at, shown.end());
            sel->select(frm_->Proxy()->index(static_cast<int>(at - shown.begin()), 1),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Reads the stored flag straight from the table, bypassing the window; the tests below show
    // __fld2__ holding "Y" or "N".
    QString Cancelled(int id) {
        return Sql(QStringLiteral("SELECT __fld2__ FROM \"%1\" WHERE __fld0__ = %2").arg(kId).arg(id));
    }
    // sqlite3 returns the count as text, such as "8".
    QString Count() { return Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)); }
};

TEST_F(RecordBrowser, ListShowsLabelsFormatsAndSumsOfTheNumberColumns) {
    QStringList labels;
    for (int c = 0; c < frm_->Proxy()->columnCount(); ++c)
        labels << frm_->Proxy()->headerData(c, Qt::Horizontal).toString();
    // Labels come in model order, the ID column included even though the view hides it.
    EXPECT_EQ(labels, QStringList({"ID", "打印时间", "已作废", "备注", "户名", "金额", "日期"}));
    EXPECT_TRUE(frm_->dbgPrtRec->isColumnHidden(0));
    for (int c = 1; c < 7; ++c)
        EXPECT_FALSE(frm_->dbgPrtRec->isColumnHidden(c)) << c;

    // Unsorted, the list is in ID order, so list row n holds record n + 1; the cell checks below
    // rely on that.
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QStringList first;
    for (int c = 1; c < 7; ++c)
        first << Cell(0, c);
    // The print time keeps hours and minutes, the amount shows three decimals and the empty remark
    // is blank.
    EXPECT_EQ(first, QStringList({"2008-01-01 00:00", "N", "", "甲", "1.000", "2008-03-01"}));
    EXPECT_EQ(Cell(3, 6), QString()); // NULL date
    EXPECT_EQ(Cell(6, 5), "-1.000");  // negative amount
    EXPECT_EQ(Cell(5, 2), "Y");       // cancelled
    EXPECT_EQ(Cell(2, 1), "2008-03-31 23:59");

    // One sum, under 金额, over every row.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Footer(c), c == 5 ? QStringLiteral("107.476") : QString()) << c;
    // The count includes record 6, which is cancelled, just as the sum above does.
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 8 行数据"));

    // A search refreshes the rows, the sums and the count.
    ASSERT_EQ(Search([](TfrmFindCondition& d) {
                  d.rbThisMonth->setChecked(true);
                  d.ckbNoCancelled->setChecked(true);
              }),
              1);
    // This month without cancelled records leaves records 5 and 7; with record 7 at -1.000, the
    // footer's 1.510 means record 5 holds 2.510.
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{5, 7}));
    EXPECT_EQ(Footer(5), QStringLiteral("1.510"));
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 2 行数据"));
}

TEST_F(RecordBrowser, FooterFollowsTheListsColumns) {
    // At this size the columns overflow the view; the assertion on the scroll bar's maximum below
    // checks that there is a range to scroll.
    frm_->resize(500, 300);
    frm_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
    QHeaderView* header = frm_->dbgPrtRec->horizontalHeader();
    QHeaderView* footer = frm_->dbgFooter->horizontalHeader();
    EXPECT_TRUE(frm_->dbgFooter->isColumnHidden(0));
    // A width set on a list column is copied to the same footer column.
    frm_->dbgPrtRec->setColumnWidth(4, 173);
    EXPECT_EQ(frm_->dbgFooter->columnWidth(4), 173);
    // Moving 金额 to visual position 1 must move the footer's section the same way, which is checked
    // for every column.
    header->moveSection(header->visualIndex(5), 1);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(footer->visualIndex(c), header->visualIndex(c)) << c;
    QScrollBar* bar = frm_->dbgPrtRec->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolling the list fully right must scroll the footer by the same amount.
    bar->setValue(bar->maximum());
    EXPECT_EQ(frm_->dbgFooter->horizontalScrollBar()->value(), bar->value());
    // Sum and column stay together on screen.
    EXPECT_EQ(frm_->dbgFooter->visualRect(frm_->FooterModel()->index(0, 5)).left(),
              frm_->dbgPrtRec->visualRect(frm_->Proxy()->index(0, 5)).left());
}

TEST_F(RecordBrowser, CancelAndRevertMarkTheCurrentRowInPlace) {
    // Unsorted, record 2 is list row 1, which Cell(1, 2) reads.
    MakeCurrent(2);
    // Both the stored flag and the shown cell change without the list being reloaded.
    frm_->biCancellation->trigger();
    EXPECT_EQ(Cancelled(2), "Y");
    EXPECT_EQ(Cell(1, 2), "Y");
    frm_->biRevert->trigger();
    EXPECT_EQ(Cancelled(2), "N");
    EXPECT_EQ(Cell(1, 2), "N");
    MakeCurrent(3);
    frm_->siCancellation->click(); // the split button's own part cancels too
    EXPECT_EQ(Cancelled(3), "Y");
    // Record 6 was cancelled before the test started, so after cancelling 3 exactly 3 and 6 are
    // marked.
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(__fld0__) FROM \"%1\" WHERE __fld2__ = 'Y'").arg(kId)),
              "3,6");

    // The list is a snapshot: a record cancelled under "不包含作废票据" stays, marked.
    ASSERT_EQ(Search([](TfrmFindCondition& d) { d.ckbNoCancelled->setChecked(true); }), 1);
    // Leaving out cancelled records drops 3 and 6.
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{1, 2, 4, 5, 7, 8}));
    MakeCurrent(5);
    frm_->biCancellation->trigger();
    // Cancelling does not rerun the search, so record 5 stays in list row 3 and shows "Y".
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{1, 2, 4, 5, 7, 8}));
    EXPECT_EQ(Cell(3, 2), "Y");
    // The sum still counts record 5 now that it is cancelled, as the full list's sum counted
    // cancelled record 6.
    EXPECT_EQ(Footer(5), QStringLiteral("106.242"));

    // A failing update and a record another program deleted change nothing and say why.
    MakeCurrent(7);
    // The hook sees each statement before it runs; throwing TDbError on UPDATE makes the
    // cancellation fail.
    SetStatementHook([](int, const QString& sql) {
        if (sql.startsWith(QLatin1String("UPDATE")))
            throw TDbError("database is locked");
    });
    // Queues the answer for the error dialog that the failure opens.
    dialogs_.ExpectExec(1);
    frm_->biCancellation->trigger();
    EXPECT_EQ(LastError(), QStringLiteral("出现错误！\ndatabase is locked"));
    SetStatementHook(nullptr);
    // Deleting behind the window's back leaves record 7 in the list, so the next cancel finds no
    // row to update and reports the ID.
    Sql(QStringLiteral("DELETE FROM \"%1\" WHERE __fld0__ = 7").arg(kId));
    dialogs_.ExpectExec(1);
    frm_->biCancellation->trigger();
    EXPECT_EQ(LastError(), QStringLiteral("出现错误！\n打印记录7不存在"));
    // Record 7's row, list row 4, still shows "N" after both failures.
    EXPECT_EQ(Cell(4, 2), "N");

    // Nothing to mark: nothing happens.
    ASSERT_EQ(Search([](TfrmFindCondition& d) {
                  d.rbPeriod->setChecked(true);
                  d.dtpPeriodFrom->setDate(QDate(2000, 1, 1));
                  d.dtpPeriodTo->setDate(QDate(2000, 1, 1));
              }),
              1);
    // A day in 2000 matches no record, so the list is empty and there is no current row; no dialog
    // answer is queued before these triggers.
    frm_->biCancellation->trigger();
    frm_->biRevert->trigger();
}

TEST_F(RecordBrowser, DeleteAsksAndRemovesTheChosenRecordsTogether) {
    // Checking multi-select switches the list to extended selection, so several rows can be
    // deleted at once.
    frm_->ckbMultiSelect->setChecked(true);
    EXPECT_EQ(frm_->dbgPrtRec->selectionMode(), QAbstractItemView::ExtendedSelection);
    frm_->dbgPrtRec->clearSelection();
    // With nothing selected the window only shows a notice, which Ok answers.
    dialogs_.ExpectMessage(QMessageBox::Ok);
    frm_->biDelete->trigger();
    EXPECT_EQ(dialogs_.Calls().back().text, QStringLiteral("请选中需要删除的数据！"));

    // No: nothing deleted.
    SelectRecords({2, 4, 7});
    // Answering No to the question keeps all eight records.
    dialogs_.ExpectMessage(QMessageBox::No);
    frm_->biDelete->trigger();
    const auto& question = dialogs_.Calls().back();
    EXPECT_EQ(question.text, QStringLiteral("确定要删除选中记录？"));
    EXPECT_EQ(question.caption, QStringLiteral("提示"));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Count(), "8");

    // The second DELETE fails: none of the three goes.
    int deletes = 0;
    // The counter lets the first DELETE run and fails the second, so the rollback must also undo
    // the first.
    SetStatementHook([&deletes](int, const QString& sql) {
        if (sql.startsWith(QLatin1String("DELETE")) && ++deletes == 2)
            throw TDbError("disk I/O error");
    });
    dialogs_.ExpectMessage(QMessageBox::Yes);
    // One answer is for the question and one for the error dialog.
    dialogs_.ExpectExec(1);
    frm_->biDelete->trigger();
    EXPECT_EQ(LastError(), QStringLiteral("出现错误！\ndisk I/O error"));
    EXPECT_EQ(Count(), "8");
    // The list keeps all eight rows when the transaction fails.
    EXPECT_EQ(Ids(*frm_).size(), 8u);

    // Yes: one transaction, the rows leave the list, sums and count follow.
    QStringList statements;
    // Keeps the first two words of each statement, enough to see how the transaction is built.
    SetStatementHook([&](int, const QString& sql) { statements << sql.section(QLatin1Char(' '), 0, 1); });
    dialogs_.ExpectMessage(QMessageBox::Yes);
    frm_->biDelete->trigger();
    EXPECT_EQ(statements,
              QStringList({"BEGIN IMMEDIATE", "DELETE FROM", "DELETE FROM", "DELETE FROM", "COMMIT"}));
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(__fld0__) FROM \"%1\"").arg(kId)), "1,3,5,6,8");
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{1, 3, 5, 6, 8}));
    // 107.476 minus records 2, 4 and 7, which hold 1.232, 2.500 and -1.000, gives 104.744.
    EXPECT_EQ(Footer(5), QStringLiteral("104.744"));
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 5 行数据"));

    // Without multi-row selection the current row goes, whatever else is selected.
    frm_->ckbMultiSelect->setChecked(false);
    // Unchecking brings back single selection.
    EXPECT_EQ(frm_->dbgPrtRec->selectionMode(), QAbstractItemView::SingleSelection);
    MakeCurrent(5);
    dialogs_.ExpectMessage(QMessageBox::Yes);
    frm_->biDelete->trigger();
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(__fld0__) FROM \"%1\"").arg(kId)), "1,3,6,8");
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 4 行数据"));

    // An empty list.
    ASSERT_EQ(Search([](TfrmFindCondition& d) { d.rbToday->setChecked(true); }), 1);
    // Today's search includes record 6; deleting it empties the list, and a second delete then
    // finds nothing.
    MakeCurrent(6);
    dialogs_.ExpectMessage(QMessageBox::Yes);
    frm_->biDelete->trigger();
    dialogs_.ExpectMessage(QMessageBox::Ok);
    frm_->biDelete->trigger();
    // On an empty list the window shows a notice instead of the question.
    EXPECT_EQ(dialogs_.Calls().back().text, QStringLiteral("没有数据！"));
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 0 行数据"));
}

TEST_F(RecordBrowser, ColumnWidthsAreKeptByPositionWhenTheWindowCloses) {
    // One width per model column; entry 0 belongs to the hidden ID column and is not set by the
    // loop below.
    const QList<int> widths = {100, 131, 42, 77, 150, 96, 88};
    for (int c = 1; c < 7; ++c)
        frm_->dbgPrtRec->setColumnWidth(c, widths[c]);
    // TBXItem1 closes the window, which stores the widths by column position.
    frm_->TBXItem1->trigger();
    EXPECT_EQ(ReadColumnWidths(7), widths);

    // A second window opened on the same template reads the stored widths back.
    TfrmPrtRec again;
    ASSERT_TRUE(again.OpenPrintRecords(kId));
    for (int c = 1; c < 7; ++c)
        EXPECT_EQ(again.dbgPrtRec->columnWidth(c), widths[c]) << c;
    // The hidden ID column keeps what was stored for it.
    WriteColumnWidths({55, 60, 60, 60, 60, 60, 60});
    // After new widths are stored, rerunning the query and closing writes back exactly what was
    // stored, including the hidden column's 55.
    ASSERT_TRUE(again.RunRecordQuery({}));
    again.done(2);
    EXPECT_EQ(ReadColumnWidths(7), QList<int>({55, 60, 60, 60, 60, 60, 60}));
}

TEST_F(RecordBrowser, TitleClicksSortNumbersAsNumbers) {
    // The NULL date sorts before every date.
    frm_->dbgPrtRec->sortByColumn(6, Qt::AscendingOrder); // dates; the empty one first
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{4, 1, 2, 3, 6, 5, 8, 7}));
    frm_->dbgPrtRec->sortByColumn(5, Qt::AscendingOrder);
    // Amounts sort by value, -1.000 first and 100.000 last; sorted as text, "100.000" would come
    // before "2.500".
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{7, 6, 1, 2, 3, 4, 5, 8}));
    frm_->dbgPrtRec->sortByColumn(5, Qt::DescendingOrder);
    // Descending is the exact reverse of the ascending order above.
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{8, 5, 4, 3, 2, 1, 6, 7}));
}

TEST_F(RecordBrowser, OpenAnswersFalseForATemplateWithoutTable) {
    TfrmPrtRec frm;
    // No table exists for this template name, so opening answers false and leaves the model empty.
    EXPECT_FALSE(frm.OpenPrintRecords(QStringLiteral("__5052545245435F46495854555245AAFF__")));
    EXPECT_EQ(frm.Model()->rowCount(), 0);
    // A name containing a double quote is answered with TDbError, not with false.
    EXPECT_THROW(frm.OpenPrintRecords(QStringLiteral("x\" OR 1")), TDbError);
    frm.done(2); // nothing shown, nothing written
    // A window that never opened writes no config file when it is closed.
    EXPECT_FALSE(QFile::exists(GetConfigFile()));
}

// With KX_SHOT_DIR set, saves pictures of the window and the search dialog for review by eye.
TEST_F(RecordBrowser, Shots) {
    frm_->resize(760, 360);
    frm_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
    MakeCurrent(2);
    kxtest::SaveShot(*frm_, "frmPrtRec");

    TfrmFindCondition find(kId);
    find.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
    // The find dialog is set to a period search, and its first text, number and date rows get
    // index 1, so the picture shows those rows with a field chosen.
    find.rbPeriod->setChecked(true);
    find.TextRows[0].cboxField->setCurrentIndex(1);
    find.TextRows[0].cboxOperator->setCurrentIndex(1);
    find.NumberRows[0].cboxField->setCurrentIndex(1);
    find.DateRows[0].cboxField->setCurrentIndex(1);
    find.DateRows[0].ckbFrom->setChecked(true);
    kxtest::SaveShot(find, "frmFindCondition");
}

} // namespace
