// The search of the print-record list: the real dialog filled and confirmed, each answer checked
// against the expected records and against sqlite3's answer to a hand-written query.
#include "PrtRecRig.h"

#include "kx/DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace prtrec;
using kxtest::ScriptedDialogService;

// Looks the entry up by its exact, case-sensitive text, so a name with blanks at its edges must be
// given with those blanks. An ASSERT inside a void helper ends only this helper, so a missing
// entry fails the test but leaves the combo where it was.
void Pick(QComboBox* list, const char* utf8) {
    const int i = list->findText(QString::fromUtf8(utf8), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(i, 0) << utf8;
    list->setCurrentIndex(i);
}

// Fills one text-condition row in the order field, operator, value. Picking the field is what
// enables the other two, so it has to come first. The value goes in exactly as given, quotes and
// wildcard characters included.
void Text(TfrmFindCondition& d, int row, const char* field, const char* op, const char* value) {
    auto& r = d.TextRows[static_cast<std::size_t>(row)];
    Pick(r.cboxField, field);
    Pick(r.cboxOperator, op);
    r.edtValue->setText(QString::fromUtf8(value));
}

// Works only on the first date row. A default-constructed QDate is invalid, so passing {} leaves
// that end's check box off and the range open on that side.
void DateFromTo(TfrmFindCondition& d, const char* field, QDate from, QDate to) {
    auto& r = d.DateRows[0];
    Pick(r.cboxField, field);
    if (from.isValid()) {
        r.ckbFrom->setChecked(true);
        r.dtpFrom->setDate(from);
    }
    if (to.isValid()) {
        r.ckbTo->setChecked(true);
        r.dtpTo->setDate(to);
    }
}

// Adds nothing to PrtRecTest; it only gives these tests their suite name.
class RecordSearch : public PrtRecTest {};

// Every case is checked twice: against ids listed by hand, and against ids that sqlite3 returns
// for a condition written independently. A slip in quoting or date bounds would therefore show up
// as a disagreement even when the hand-written list is wrong too. Today is 2008-12-15, so 本年 means
// 2008 and 本月 means December.
TEST_F(RecordSearch, ConditionsFindWhatSqlite3Finds) {
    struct Case {
        const char* name;
        // Runs on the open dialog before OK is clicked; an empty body leaves every default in
        // place, so 全部 finds all eight records.
        std::function<void(TfrmFindCondition&)> fill;
        std::vector<int> expected;
        const char* where; // sqlite3's own query
    };
    const std::vector<Case> cases = {
        {"全部", [](TfrmFindCondition&) {}, {1, 2, 3, 4, 5, 6, 7, 8}, "1"},
        {"本年",
         [](TfrmFindCondition& d) { d.rbThisYear->setChecked(true); },
         {1, 2, 3, 4, 5, 6, 7},
         "__fld1__ >= '2008-01-01' AND __fld1__ < '2009-01-01'"},
        {"本月 in December",
         [](TfrmFindCondition& d) { d.rbThisMonth->setChecked(true); },
         {5, 6, 7},
         "__fld1__ >= '2008-12-01' AND __fld1__ < '2009-01-01'"},
        {"本月 without cancelled",
         [](TfrmFindCondition& d) {
             // Turning on the no-cancelled box narrows December from {5, 6, 7} to {5, 7}. Record 6
             // is therefore the December record whose __fld2__ is not 'N'.
             d.rbThisMonth->setChecked(true);
             d.ckbNoCancelled->setChecked(true);
         },
         {5, 7},
         "__fld1__ >= '2008-12-01' AND __fld1__ < '2009-01-01' AND __fld2__ = 'N'"},
        {"本日",
         [](TfrmFindCondition& d) { d.rbToday->setChecked(true); },
         {6},
         "__fld1__ >= '2008-12-15' AND __fld1__ < '2008-12-16'"},
        // Both ends included; bounds zero-padded, or "2008-03-31 23:59" would not be below "2008-4-1".
        {"指定时间段",
         [](TfrmFindCondition& d) {
             // Both picked days are included. The last one becomes an exclusive bound on the day
             // after it, so 31 March is written as < '2008-04-01'.
             d.rbPeriod->setChecked(true);
             d.dtpPeriodFrom->setDate(QDate(2008, 3, 1));
             d.dtpPeriodTo->setDate(QDate(2008, 3, 31));
         },
         {2, 3},
         "__fld1__ >= '2008-03-01' AND __fld1__ < '2008-04-01'"},
        {"= folds case",
         [](TfrmFindCondition& d) { Text(d, 0, "户名", "=", "abc"); },
         {5, 6},
         "lower(户名) = 'abc'"},
        {"包含 a quote",
         [](TfrmFindCondition& d) { Text(d, 0, "户名", "包含", "a'b"); },
         {2},
         "instr(户名, 'a''b') > 0"},
        {"不包含",
         [](TfrmFindCondition& d) { Text(d, 0, "户名", "不包含", "a"); },
         {1, 3, 4, 8},
         "instr(lower(户名), 'a') = 0"},
        // % and _ are what they are, not wildcards.
        {"包含 %",
         [](TfrmFindCondition& d) { Text(d, 0, "户名", "包含", "%"); },
         {3},
         "instr(户名, '%') > 0"},
        {"包含 _ and 包含 c",
         [](TfrmFindCondition& d) {
             // The two filled rows are joined with AND. The result has to equal what the '_' row
             // alone finds in sqlite3, which only holds if '_' is matched literally and not as
             // LIKE's any-character wildcard.
             Text(d, 0, "户名", "包含", "_");
             Text(d, 1, "户名", "包含", "c");
         },
         {7},
         "instr(户名, '_') > 0"},
        {"日期 从",
         [](TfrmFindCondition& d) { DateFromTo(d, "日期", QDate(2008, 12, 31), {}); },
         {5, 7, 8},
         "日期 >= '2008-12-31'"},
        {"日期 到",
         [](TfrmFindCondition& d) { DateFromTo(d, "日期", {}, QDate(2008, 12, 31)); },
         {1, 2, 3, 5, 6, 8},
         "日期 < '2009-01-01'"},
        {"本年, without cancelled, 不包含 a",
         [](TfrmFindCondition& d) {
             d.rbThisYear->setChecked(true);
             d.ckbNoCancelled->setChecked(true);
             Text(d, 0, "户名", "不包含", "a");
         },
         {1, 3, 4},
         "__fld1__ >= '2008-01-01' AND __fld1__ < '2009-01-01' AND __fld2__ = 'N' AND instr(lower(户名), "
         "'a') = 0"},
        // A bound's third decimal counts.
        {"金额 1 .. 1.232",
         [](TfrmFindCondition& d) {
             // The min text starts with a blank and must still read as 1. The sqlite3 condition
             // uses BETWEEN because both bounds are included, matching the >= and <= of the built
             // query.
             Pick(d.NumberRows[0].cboxField, "金额");
             d.NumberRows[0].edtMin->setText(QStringLiteral(" 1"));
             d.NumberRows[0].edtMax->setText(QStringLiteral("1.232"));
         },
         {1, 2},
         "金额 BETWEEN 1 AND 1.232"},
    };
    // SCOPED_TRACE tags every failure with the case name. Each Search replaces the form's list, so
    // no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1 is QDialog::Accepted: the dialog has to take the filled conditions and close through
        // OK.
        EXPECT_EQ(Search(c.fill), 1);
        EXPECT_EQ(Ids(*frm_), c.expected);
        EXPECT_EQ(Ids(*frm_), SqlIds(QString::fromUtf8(c.where)));
    }
}

// A bad minimum or maximum must keep the dialog open and show a box, and no record query may run.
// Only the final valid input may reach the database.
TEST_F(RecordSearch, BadNumbersKeepTheDialogOpenAndRunNothing) {
    int selects = 0;
    // Only statements starting "SELECT * FROM" are counted. Those are the record queries; the
    // dialog's read of the column list does not start that way and is left out.
    SetStatementHook([&](int, const QString& sql) {
        if (sql.startsWith(QLatin1String("SELECT * FROM")))
            ++selects;
    });
    // The lambda plays the user's part in the modal dialog, and its return value is taken as
    // exec's result.
    dialogs_.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmFindCondition&>(dlg);
        // Shown so that isVisible means something. A refused OK leaves the dialog visible, and an
        // accepted one hides it.
        d.show();
        // Uses the second number row so that a row after the first is checked too.
        auto& r = d.NumberRows[1];
        Pick(r.cboxField, "金额");
        r.edtMin->setText(QStringLiteral("1"));
        // An empty maximum is refused like a malformed one. "1,5" and "1..5" show that a comma is
        // not read as a decimal point and that a second point is not tolerated.
        for (const char* bad : {"", "1,5", "1..5", "abc"}) {
            r.edtMax->setText(QString::fromLatin1(bad));
            d.btnOk->click();
            EXPECT_TRUE(d.isVisible()) << bad;
        }
        r.edtMax->setText(QStringLiteral("2.5"));
        d.btnOk->click();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    // One box is answered for each of the four refused inputs; a fifth box would find no scripted
    // answer.
    for (int i = 0; i < 4; ++i)
        dialogs_.ExpectMessage(QMessageBox::Ok);
    frm_->biFindClick();
    // Exactly one query ran, the one for 1 ≤ 金额 ≤ 2.5, and it found records 1 to 4.
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{1, 2, 3, 4}));
    // Starts at 1 because the first recorded call is the dialog itself; each one after it is a
    // refusal box with this text and caption.
    for (std::size_t i = 1; i < dialogs_.Calls().size(); ++i) {
        EXPECT_EQ(dialogs_.Calls()[i].text, QStringLiteral("最小值或最大值输入错误！"));
        EXPECT_EQ(dialogs_.Calls()[i].caption, QStringLiteral("提示"));
    }
}

// Builds the dialog on its own, with no search around it, to check its initial state and how its
// rows enable their controls.
TEST_F(RecordSearch, DialogStartsOnTodayWithFieldListsByTypeAndEnablesRowsByField) {
    TfrmFindCondition d(kId);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The rig's today; the period pickers and the pickers of both date rows all start on it.
    const QDate today(2008, 12, 15);
    for (QDateEdit* p : {d.dtpPeriodFrom, d.dtpPeriodTo, d.DateRows[0].dtpFrom, d.DateRows[0].dtpTo,
                         d.DateRows[1].dtpFrom, d.DateRows[1].dtpTo})
        EXPECT_EQ(p->date(), today) << p->objectName().toStdString();
    EXPECT_TRUE(d.rbAll->isChecked());
    // The period pickers stay disabled until the period choice is checked.
    EXPECT_FALSE(d.dtpPeriodFrom->isEnabled());
    d.rbPeriod->setChecked(true);
    EXPECT_TRUE(d.dtpPeriodFrom->isEnabled() && d.dtpPeriodTo->isEnabled());

    // Collects a combo's entries in order, so that whole lists can be compared at once.
    auto entries = [](QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    };
    // Each condition row offers an empty entry first and then only the columns of its own type.
    // Here the table has one of each kind: 户名 text, 金额 number, 日期 date.
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(entries(d.TextRows[k].cboxField), QStringList({QString(), QStringLiteral("户名")}));
        EXPECT_EQ(entries(d.NumberRows[k].cboxField), QStringList({QString(), QStringLiteral("金额")}));
        EXPECT_EQ(entries(d.DateRows[k].cboxField), QStringList({QString(), QStringLiteral("日期")}));
    }

    // Text row: a field enables operator and value; the empty entry clears and disables them.
    auto& t = d.TextRows[0];
    EXPECT_FALSE(t.cboxOperator->isEnabled() || t.edtValue->isEnabled());
    Pick(t.cboxField, "户名");
    EXPECT_TRUE(t.cboxOperator->isEnabled() && t.edtValue->isEnabled());
    // Sets an operator and a value so that clearing the field below has something to reset.
    t.cboxOperator->setCurrentIndex(1);
    t.edtValue->setText(QStringLiteral("x"));
    t.cboxField->setCurrentIndex(0);
    EXPECT_FALSE(t.cboxOperator->isEnabled() || t.edtValue->isEnabled());
    // Clearing the field sets the operator index to -1, i.e. no entry at all, rather than back to
    // its first entry.
    EXPECT_EQ(t.cboxOperator->currentIndex(), -1);
    EXPECT_TRUE(t.edtValue->text().isEmpty());

    // Number row: both edits and their labels.
    auto& n = d.NumberRows[1];
    // Entering a minimum before clearing the field shows that clearing also empties the edits, not
    // only disables them.
    Pick(n.cboxField, "金额");
    n.edtMin->setText(QStringLiteral("1"));
    EXPECT_TRUE(n.lblMin->isEnabled() && n.edtMin->isEnabled() && n.lblMax->isEnabled() &&
                n.edtMax->isEnabled());
    n.cboxField->setCurrentIndex(0);
    EXPECT_FALSE(n.lblMin->isEnabled() || n.edtMin->isEnabled() || n.lblMax->isEnabled() ||
                 n.edtMax->isEnabled());
    EXPECT_TRUE(n.edtMin->text().isEmpty());

    // Date row: a field enables the check boxes, each check box its picker.
    auto& r = d.DateRows[0];
    EXPECT_FALSE(r.ckbFrom->isEnabled() || r.ckbTo->isEnabled() || r.dtpFrom->isEnabled());
    Pick(r.cboxField, "日期");
    EXPECT_TRUE(r.ckbFrom->isEnabled() && r.ckbTo->isEnabled());
    // The field enables only the check boxes; a picker waits until its own box is checked.
    EXPECT_FALSE(r.dtpFrom->isEnabled() || r.dtpTo->isEnabled());
    r.ckbTo->setChecked(true);
    EXPECT_TRUE(r.dtpTo->isEnabled());
    EXPECT_FALSE(r.dtpFrom->isEnabled());
    // Clearing the field also unchecks the boxes, so a stale bound cannot survive a later field
    // choice.
    r.cboxField->setCurrentIndex(0);
    EXPECT_FALSE(r.ckbTo->isChecked() || r.ckbTo->isEnabled() || r.dtpTo->isEnabled());

    // An operator left empty searches as "不包含", as the dialog always has.
    Pick(t.cboxField, "户名");
    t.edtValue->setText(QStringLiteral("a"));
    // 全部 gives a filter with no print-date range, which the last check confirms.
    d.rbAll->setChecked(true);
    d.btnOk->click();
    EXPECT_EQ(d.result(), 1);
    // Filter() returns the parsed conditions once OK is accepted, so no query is needed to see how
    // the row was read.
    ASSERT_EQ(d.Filter().Texts.size(), 1u);
    EXPECT_EQ(d.Filter().Texts[0].Op, TTextCondition::NotContains);
    EXPECT_FALSE(d.Filter().PrintDate);
}

// A record query that fails must leave the list and its row count as they were and show the
// database's own text.
TEST_F(RecordSearch, AFailingQueryKeepsTheListAndSaysWhy) {
    ASSERT_EQ(Search([](TfrmFindCondition& d) { d.rbThisMonth->setChecked(true); }), 1);
    ASSERT_EQ(Ids(*frm_), (std::vector<int>{5, 6, 7}));
    // Throws only for the record query, so the dialog can still read its column list.
    SetStatementHook([](int, const QString& sql) {
        if (sql.startsWith(QLatin1String("SELECT * FROM")))
            throw TDbError("database is locked");
    });
    // Searching for everything fails, so the list keeps the three December records from the first
    // search.
    EXPECT_EQ(Search([](TfrmFindCondition& d) { d.rbAll->setChecked(true); }, 1), 1);
    EXPECT_EQ(LastError(), QStringLiteral("读取打印记录失败！\ndatabase is locked"));
    EXPECT_EQ(Ids(*frm_), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(frm_->lblRowCount->text(), QStringLiteral("共 3 行数据"));

    // The dialog cannot read the table's columns: it says so and offers only the empty entries.
    bool failOnce = true;
    // failOnce makes only the first column-list read fail. The later record query runs normally,
    // which shows the dialog goes on after it has said what went wrong.
    SetStatementHook([&failOnce](int, const QString& sql) {
        if (failOnce && sql.startsWith(QLatin1String("SELECT \"FieldName\""))) {
            failOnce = false;
            throw TDbError("disk I/O error");
        }
    });
    EXPECT_EQ(Search(
                  [](TfrmFindCondition& d) {
                      // With no columns read, each field combo holds just its empty entry.
                      EXPECT_EQ(d.TextRows[0].cboxField->count(), 1);
                      d.rbToday->setChecked(true);
                  },
                  1),
              1);
    EXPECT_EQ(LastError(), QStringLiteral("出现意外错误，可能无法正常进行查找工作！\ndisk I/O error"));
    // 本日 still works without column conditions: only record 6 was printed on 2008-12-15.
    EXPECT_EQ(Ids(*frm_), std::vector<int>{6});
    // Removes the hook so the cancel below runs with nothing intercepted.
    SetStatementHook(nullptr);

    // Cancel changes nothing either.
    dialogs_.ExpectExec(2);
    frm_->biFindClick();
    EXPECT_EQ(Ids(*frm_), std::vector<int>{6});
}

// Builds the query text directly and compares it with the exact SQL and bound values. Every value
// is passed as a parameter, and every name is quoted as the structure stores it.
TEST_F(RecordSearch, QueryTextBindsEveryValueAndQuotesNamesFromTheStructure) {
    TMyFieldList structure;
    LoadTableStructure(kId, structure);
    // Names are kept as the database has them: blanks at the edges and quotes included.
    TMyField odd;
    // A name with blanks at both edges and an inner quote, appended to the loaded structure so
    // that conditions on it are accepted.
    odd.FieldName = Cp(" 名\" ");
    structure.push_back(odd);

    TRecordFilter f;
    // A print-date range of all of December 2008, both days included.
    f.PrintDate = TDayRange{*kx::DayCountFromDate(2008, 12, 1), *kx::DayCountFromDate(2008, 12, 31)};
    f.NoCancelled = true;
    // "x'" for Equal is bound as it is. The Contains value holds %, _ and a backslash, each of
    // which has to be escaped for LIKE.
    f.Texts = {{Cp("户名"), TTextCondition::Equal, QStringLiteral("x'")},
               {Cp(" 名\" "), TTextCondition::Contains, QStringLiteral("5%_\\")}};
    // Minimum and maximum are kept as given; the integer maximum is bound as the double 2.0.
    f.Numbers = {{Cp("金额"), 1.0005, 2}};
    // 29 February 2008 exists, so its exclusive end bound becomes '2008-03-01'.
    f.Dates = {{Cp("日期"), kx::DayCountFromDate(2008, 2, 9), kx::DayCountFromDate(2008, 2, 29)}};
    const TRecordQuery q = BuildRecordQuery(structure, kId, f);
    // Print-date and date terms put unary + before the column, which in SQLite keeps an index from
    // being used for that term. Equal adds COLLATE NOCASE. Contains uses LIKE with '\' as its
    // escape. The inner quote of the odd name is doubled.
    EXPECT_EQ(q.Sql,
              QStringLiteral("SELECT * FROM \"%1\" WHERE +\"__fld1__\" >= ? AND +\"__fld1__\" < ? AND "
                             "\"__fld2__\" = ? AND \"户名\" = ? COLLATE NOCASE AND \" 名\"\" \" LIKE ? "
                             "ESCAPE '\\' AND \"金额\" >= ? AND \"金额\" <= ? AND +\"日期\" >= ? AND "
                             "+\"日期\" < ? ORDER BY \"__fld0__\"")
                  .arg(kId));
    const QVariantList expected = {QStringLiteral("2008-12-01"),
                                   QStringLiteral("2009-01-01"),
                                   QStringLiteral("N"),
                                   QStringLiteral("x'"),
                                   QStringLiteral("%5\\%\\_\\\\%"),
                                   1.0005,
                                   2.0,
                                   QStringLiteral("2008-02-09"),
                                   QStringLiteral("2008-03-01")};
    EXPECT_EQ(q.Values, expected);

    // With no conditions there is no WHERE, but the order by __fld0__ stays.
    EXPECT_EQ(BuildRecordQuery({}, kId, {}).Sql,
              QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"__fld0__\"").arg(kId));

    // Refused: a name the structure does not have (trimmed ones included), a bad id, a day
    // beyond the calendar.
    auto error = [&](const TRecordFilter& bad, const QString& id = kId) -> std::string {
        try {
            BuildRecordQuery(structure, id, bad);
        } catch (const TDbError& e) {
            return e.what();
        }
        return "<none>";
    };
    // "名\"" is the odd name without its edge blanks. Names are compared as they stand, so it is
    // refused as a column the table lacks.
    TRecordFilter trimmed;
    trimmed.Texts = {{Cp("名\""), TTextCondition::Equal, {}}};
    EXPECT_EQ(error(trimmed), "打印记录表中没有此列：名\"");
    TRecordFilter injected;
    // A name carrying SQL text matches no column and is refused before it could reach the query
    // text.
    injected.Numbers = {{Cp("金额\" OR 1=1 --"), 0, 1}};
    EXPECT_EQ(error(injected), "打印记录表中没有此列：金额\" OR 1=1 --");
    EXPECT_EQ(error({}, QStringLiteral("x\"; DROP TABLE t")), "模板标识不正确：x\"; DROP TABLE t");
    TRecordFilter late;
    // An open start and a last day of kMaxDayCount. The exclusive end would be one day past the
    // calendar's limit, so the build refuses.
    late.Dates = {{Cp("日期"), std::nullopt, kx::kMaxDayCount}};
    EXPECT_EQ(error(late), "查询的日期超出范围");
}

// Checks how each print-date choice becomes a range of day counts from today and the two period
// days.
TEST_F(RecordSearch, PrintDateRangesAroundToday) {
    auto day = [](int y, int m, int d) { return *kx::DayCountFromDate(y, m, d); };
    struct Case {
        TPrintDateChoice choice;
        std::int32_t today;
        std::optional<TDayRange> range;
    };
    const Case cases[] = {
        {pdAll, day(2008, 12, 15), std::nullopt},
        {pdThisYear, day(2008, 12, 15), TDayRange{day(2008, 1, 1), day(2008, 12, 31)}},
        {pdThisMonth, day(2008, 12, 15), TDayRange{day(2008, 12, 1), day(2008, 12, 31)}},
        {pdThisMonth, day(2008, 2, 10), TDayRange{day(2008, 2, 1), day(2008, 2, 29)}},
        {pdToday, day(2008, 12, 31), TDayRange{day(2008, 12, 31), day(2008, 12, 31)}},
        {pdPeriod, day(2008, 12, 15), TDayRange{day(2008, 3, 1), day(2008, 3, 31)}},
    };
    for (const Case& c : cases) {
        // The period days are always 1 to 31 March. Only pdPeriod may use them.
        const auto r = PrintDateRange(c.choice, c.today, day(2008, 3, 1), day(2008, 3, 31));
        // ASSERT, so a missing range stops the test before it is dereferenced below.
        ASSERT_EQ(r.has_value(), c.range.has_value()) << c.choice;
        if (r) {
            EXPECT_EQ(r->First, c.range->First) << c.choice;
            EXPECT_EQ(r->Last, c.range->Last) << c.choice;
        }
    }
}

// A name with blanks at its edges is offered as it is and finds its column.
TEST_F(RecordSearch, NamesWithEdgeBlanksStillFindTheirColumn) {
    // An id of the valid form, different from the rig's kId, so this table and its form are
    // separate from the fixture's.
    const QString id = QStringLiteral("__5052545245435F46495854555245AA02__");
    // The only column's name has a blank at each edge.
    CreateTable(id, {{ikEdit, " 户名 "}});
    AppendPrintRecords(id, {{Value(ikEdit, " 户名 ", "甲")}, {Value(ikEdit, " 户名 ", "乙")}});
    // A form of its own, opened on the new table, rather than the fixture's frm_.
    TfrmPrtRec frm;
    ASSERT_TRUE(frm.OpenPrintRecords(id));
    dialogs_.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmFindCondition&>(dlg);
        d.show();
        // The combo has to offer the name with its blanks, or Pick would fail to find it.
        Text(d, 0, " 户名 ", "=", "乙");
        d.btnOk->click();
        return d.result();
    });
    frm.biFindClick();
    // Only the second record holds 乙, so its id is the only one left.
    EXPECT_EQ(Ids(frm), std::vector<int>{2});
}

} // namespace
