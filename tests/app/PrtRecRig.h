/*
 * Builds a print-record table with eight rows in process and opens the print-record window on it
 * for each test, with today fixed and every dialog scripted. RecordedTemplate turns item specs
 * into a template whose recorded items are named and saved to the print records. CreateTable hands
 * that template to the program's own table creation. MakeFixtureTable then appends the rows, each
 * under a clock fixed at its own time, and cancels record 6. PrtRecTest::SetUp must close any open
 * connection and set the root before MakeFixtureTable, so that the table lands in the temporary
 * root's Data folder. Sql and SqlIds read that same database through the sqlite3 program.
 */
#pragma once
// What the print-record window's suites share: the fixture table of make_prtrec_fixture.sh, built
// in process through the database functions, a scripted dialog service, today fixed at
// 2008-12-15, and sqlite3 as the outside reader.
#include "ScriptedDialogService.h"

#include "untFindCondition.h"
#include "untKxTemplate.h"
#include "untPrtRec.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace prtrec {

inline const QString kId = QStringLiteral("__5052545245435F46495854555245AA01__");

// Names and values reach the templates and records as code page 936 bytes, converted here from the
// UTF-8 literals written in the tests.
inline QByteArray Cp(const char* utf8) {
    return kx::ToCp936(QString::fromUtf8(utf8)).value();
}

// With exitCode given, the caller judges the exit code; without it, a nonzero code fails the test
// and prints the tool's stderr. One trailing newline is dropped, so a one-value query such as
// "3\n" compares as "3".
inline QString Shell(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// onlyDigit and decimal are copied only into edits by RecordedTemplate; other kinds ignore them.
struct ItemSpec {
    TKxItemKind kind;
    const char* name;
    int onlyDigit = 0;
    int decimal = 0;
};

// A template of named items that are saved to the print records.
inline TKxTemplate RecordedTemplate(const std::vector<ItemSpec>& items) {
    TKxTemplate tpl;
    for (const ItemSpec& s : items) {
        auto item = CreateItem(s.kind);
        // VisitItem passes the item as its concrete type. Only kinds that satisfy KxRecordedItem
        // get a name and the save flag; the others stay unnamed.
        VisitItem(*item, [&](auto& it) {
            if constexpr (KxRecordedItem<decltype(it)>) {
                it.Name = Cp(s.name);
                it.SaveToPrtRec = 1;
            }
        });
        if (auto* edit = dynamic_cast<TKxEdit*>(item.get())) {
            edit->OnlyDigit = static_cast<std::uint8_t>(s.onlyDigit);
            edit->Decimal = s.decimal;
        }
        tpl.ItemList.push_back(std::move(item));
    }
    return tpl;
}

// A table of saved items, through the program's own create.
inline void CreateTable(const QString& id, const std::vector<ItemSpec>& items) {
    const TKxTemplate tpl = RecordedTemplate(items);
    CreatePrintRecordTable(QString(), id, &tpl);
}

inline TKxItemValue Value(TKxItemKind kind, const char* name, const char* value) {
    TKxItemValue v;
    v.ItemKind = static_cast<std::uint8_t>(kind);
    v.Name = Cp(name);
    v.Value = Cp(value);
    return v;
}

// The rows of make_prtrec_fixture.sh; record 6 is cancelled.
inline void MakeFixtureTable() {
    // 金额 is an edit that takes digits only and keeps 3 decimals (onlyDigit 1, decimal 3).
    CreateTable(kId, {{ikEdit, "户名"}, {ikEdit, "金额", 1, 3}, {ikDate, "日期"}});
    struct Row {
        int y, m, d, hh, mm;
        const char* name;
        const char* amount;
        const char* day;
    };
    // The texts include a quote, '%', '_', mixed case, an empty date, and zero and negative
    // amounts, which are characters and cases that SQL text and LIKE patterns treat specially.
    const Row rows[] = {
        {2008, 1, 1, 0, 0, "甲", "1", "2008-03-01"},
        {2008, 3, 1, 0, 0, "a'b", "1.232", "2008-03-31"},
        {2008, 3, 31, 23, 59, "100%", "1.234", "2008-04-01"},
        {2008, 4, 1, 0, 0, "1000", "2.5", ""},
        {2008, 12, 1, 0, 0, "ABC", "2.51", "2008-12-31"},
        {2008, 12, 15, 9, 0, "abc", "0", "2008-12-15"},
        {2008, 12, 31, 23, 59, "a_c", "-1", "2009-01-01"},
        {2009, 1, 1, 0, 0, "乙", "100", "2008-12-31"},
    };
    for (const Row& r : rows) {
        // Each row is appended while the clock is held at that row's own moment, so the record
        // carries that time rather than the fixture's today.
        kx::FixedClock at(kx::EncodeDateTime(r.y, r.m, r.d, r.hh, r.mm));
        AppendPrintRecords(kId, {{Value(ikEdit, "户名", r.name), Value(ikEdit, "金额", r.amount),
                                  Value(ikDate, "日期", r.day)}});
    }
    SetPrintRecordCancelled(kId, 6, true);
}

// The record numbers in list order.
inline std::vector<int> Ids(const TfrmPrtRec& frm) {
    // Each proxy row is mapped back to its source row and the model gives its record id, so the
    // list follows the window's current sort and filter.
    std::vector<int> ids;
    for (int r = 0; r < frm.Proxy()->rowCount(); ++r)
        ids.push_back(static_cast<int>(
            frm.Model()->RecordId(frm.Proxy()->mapToSource(frm.Proxy()->index(r, 0)).row())));
    return ids;
}

// The fixture table in a temporary root, today 2008-12-15, the window open on it.
class PrtRecTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // A connection left from an earlier test is closed before the root changes, so the next
        // database use opens the file under the new root.
        CloseDataConnection();
        SetAppRoot(root_.path());
        SetDataDir();
        MakeFixtureTable();
        // The window is made only after the table is filled. If OpenPrintRecords fails, the test
        // stops here.
        frm_ = std::make_unique<TfrmPrtRec>();
        ASSERT_TRUE(frm_->OpenPrintRecords(kId));
    }
    void TearDown() override {
        // The window goes first, while the connection is still open and the scripted dialog
        // service is still installed.
        frm_.reset();
        dialogs_.VerifyAllUsed();
        SetStatementHook(nullptr);
        CloseDataConnection();
        SetAppRoot({});
    }

    QString Db() const { return root_.path() + QStringLiteral("/Data/Data.db"); }
    // sqlite3's answer, lines joined by blanks.
    QString Sql(const QString& sql) {
        return Shell(QStringLiteral("sqlite3"), {Db(), sql}).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // The where text is pasted into the query as raw SQL. Sql joins output lines with blanks, so
    // the ids are split on blanks.
    std::vector<int> SqlIds(const QString& where) {
        std::vector<int> ids;
        const QString out =
            Sql(QStringLiteral("SELECT __fld0__ FROM \"%1\" WHERE %2 ORDER BY 1").arg(kId, where));
        for (const QString& s : out.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            ids.push_back(s.toInt());
        return ids;
    }
    // Runs "查找" with fill driving the shown dialog; the dialog's result. errorForms error forms
    // are expected after it.
    int Search(const std::function<void(TfrmFindCondition&)>& fill, int errorForms = 0) {
        int result = -1;
        // The first scripted exec gets the find dialog. It is shown and exposed so that fill works
        // on real widgets; if fill left it open, OK is clicked, and the dialog's result is
        // captured.
        dialogs_.ExpectExec([&](QDialog& dlg) {
            auto& find = static_cast<TfrmFindCondition&>(dlg);
            find.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&find));
            fill(find);
            if (find.isVisible())
                find.btnOk->click();
            result = find.result();
            return result;
        });
        // Each expected error form is answered with 1, queued behind the find dialog in the order
        // shown.
        for (int i = 0; i < errorForms; ++i)
            dialogs_.ExpectExec(1);
        frm_->biFindClick();
        return result;
    }
    // The message of the last error form shown.
    QString LastError() const { return dialogs_.LastShown(false); }

    QTemporaryDir root_;
    kxtest::ScriptedDialogService dialogs_;
    // scope_ is declared after dialogs_, so it is built from a finished service and removed before
    // that service is destroyed.
    kx::ScopedDialogService scope_{dialogs_};
    // Members are built before SetUp runs, so this fixed today is already in force while the
    // fixture rows are appended.
    kx::FixedClock today_{kx::EncodeDateTime(2008, 12, 15, 12, 0)};
    // Held by pointer so TearDown can destroy the window at a chosen point.
    std::unique_ptr<TfrmPrtRec> frm_;
};

} // namespace prtrec
