// The date, amount-limit and list pickers and the about box.
#include "RecordingShellLauncher.h"
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "untAbout.h"
#include "untSelCurrencyLimit.h"
#include "untSelItemFromList.h"
#include "untSelectDate.h"
#include "untUtility.h"

#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::ScriptedDialogService;

QByteArray B(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

bool ShowAndWait(QWidget& w) {
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// Runs SelectDateForText on text; drive gets the shown picker and finishes it.
QString PickDate(const QString& text, const std::function<void(TfrmSelectDate&)>& drive,
                 QDate* shown = nullptr) {
    // The scoped service takes over the picker's exec, so the dialog never enters a modal loop and
    // the lambda below must show it and finish it itself.
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& picker = static_cast<TfrmSelectDate&>(dlg);
        EXPECT_TRUE(ShowAndWait(picker));
        if (shown)
            *shown = picker.Date();
        drive(picker);
        // The dialog's own result becomes exec's return value, so SelectDateForText sees the
        // button that was pressed.
        return picker.result();
    });
    // SelectDateForText edits the string in place, with no parent window; starting from text lets
    // a cancel show up as an unchanged string.
    QString out = text;
    SelectDateForText(nullptr, out);
    return out;
}

TEST(Pickers, DatePickerStartsOnTheTextOrTodayAndOnlyItsButtonsChangeTheText) {
    // The frozen clock makes "today" a leap day, 2024-02-29, which is what every unparsable start
    // text must fall back to.
    kx::FixedClock clock(kx::EncodeDateTime(2024, 2, 29, 15, 30));
    struct Start {
        const char* text;
        QDate shown;
    };
    // The cases are a padded date, an unpadded one, garbage, an empty string and 2023-02-29, which
    // does not exist. The last three all open on today, and Button2 leaves every text as it was.
    for (const Start& s : {Start{"2026-12-12", QDate(2026, 12, 12)}, Start{"2024-3-5", QDate(2024, 3, 5)},
                           Start{"abc", QDate(2024, 2, 29)}, Start{"", QDate(2024, 2, 29)},
                           Start{"2023-02-29", QDate(2024, 2, 29)}}) {
        SCOPED_TRACE(s.text);
        QDate shown;
        EXPECT_EQ(PickDate(
                      QString::fromUtf8(s.text), [](TfrmSelectDate& p) { p.Button2->click(); }, &shown),
                  QString::fromUtf8(s.text));
        EXPECT_EQ(shown, s.shown);
    }

    const QString start = QStringLiteral("2026-12-12");
    EXPECT_EQ(PickDate(start, [](TfrmSelectDate& p) { p.Button1->click(); }), start);
    // Choosing 2027-1-5 and pressing Button1 writes the date back zero-padded as yyyy-MM-dd.
    EXPECT_EQ(PickDate(start,
                       [](TfrmSelectDate& p) {
                           p.mcSelectDate->setSelectedDate(QDate(2027, 1, 5));
                           p.Button1->click();
                       }),
              QStringLiteral("2027-01-05"));
    // Button1 on text that does not parse writes the shown date, which is today from the fixed
    // clock.
    EXPECT_EQ(PickDate(QStringLiteral("abc"), [](TfrmSelectDate& p) { p.Button1->click(); }),
              QStringLiteral("2024-02-29"));
    // Button3 empties the text rather than leaving it unchanged.
    EXPECT_EQ(PickDate(start, [](TfrmSelectDate& p) { p.Button3->click(); }), QString());
    // The close box and Esc cancel: the date stays.
    EXPECT_EQ(PickDate(start, [](TfrmSelectDate& p) { p.close(); }), start);
    EXPECT_EQ(PickDate(start, [](TfrmSelectDate& p) { QTest::keyClick(&p, Qt::Key_Escape); }), start);
    // On the calendar's days an arrow moves the day and Enter (either key) presses 确定.
    for (const auto enter : {Qt::Key_Return, Qt::Key_Enter}) {
        EXPECT_EQ(PickDate(start,
                           [enter](TfrmSelectDate& p) {
                               // Keys go to the calendar's inner day grid, its item-view child,
                               // because the calendar widget itself is not the focus target for
                               // day navigation.
                               auto* days = p.mcSelectDate->findChild<QAbstractItemView*>();
                               ASSERT_NE(days, nullptr);
                               // Right moves the selection from 2026-12-12 to 2026-12-13, the text
                               // expected after Enter.
                               QTest::keyClick(days, Qt::Key_Right);
                               // Key_Enter is the keypad key, so it is sent with KeypadModifier;
                               // Return is sent with no modifier.
                               QTest::keyClick(days, enter,
                                               enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                               EXPECT_EQ(p.DateResult, TfrmSelectDate::drOk);
                           }),
                  QStringLiteral("2026-12-13"));
    }
}

TEST(Pickers, DatePickerResultField) {
    TfrmSelectDate dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择日期"));
    EXPECT_EQ(dlg.DateResult, TfrmSelectDate::drCancel);
    EXPECT_EQ(dlg.Button1->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(dlg.Button2->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(dlg.Button3->text(), QStringLiteral("清除日期(&L)"));
    struct Case {
        QPushButton* button;
        int result;
    };
    // The result codes are 0 for clear, 1 for OK and 2 for cancel, and result() must match
    // DateResult. Each click hides the dialog, so it is shown again at the top of every pass.
    for (const Case& c : {Case{dlg.Button3, 0}, Case{dlg.Button1, 1}, Case{dlg.Button2, 2}}) {
        ASSERT_TRUE(ShowAndWait(dlg));
        c.button->click();
        EXPECT_EQ(dlg.DateResult, c.result);
        EXPECT_EQ(dlg.result(), c.result);
        EXPECT_FALSE(dlg.isVisible());
    }
}

// Double-clicks a point of the list (a view takes a double-click only after the press before it).
void DoubleClick(QListWidget& list, QPoint at) {
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
// The centre of the row's visible rectangle, in viewport coordinates, is where DoubleClick expects
// its point.
QPoint RowCentre(QListWidget& list, int row) {
    return list.visualItemRect(list.item(row)).center();
}

TEST(Pickers, CurrencyLimitPicker) {
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    TfrmSelCurrencyLimit dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择限额"));
    QStringList texts;
    // The eight rows run from "none" up through the amount limits in the order checked below.
    for (int i = 0; i < dlg.lblCurrencyLimit->count(); ++i)
        texts << dlg.lblCurrencyLimit->item(i)->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("(无)"), QStringLiteral("千"), QStringLiteral("万"),
                                  QStringLiteral("十万"), QStringLiteral("百万"), QStringLiteral("千万"),
                                  QStringLiteral("亿"), QStringLiteral("十亿")}));

    ASSERT_TRUE(ShowAndWait(dlg));
    dlg.activateWindow();
    // Focus is put on OK first so the later check proves the warning moved focus back to the list.
    dlg.btnOk->setFocus();
    // The scripted service answers the single expected message box with Ok instead of blocking.
    dialogs.ExpectMessage(QMessageBox::Ok);
    dlg.btnOk->click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, QStringLiteral("请选择限额！"));
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("提示"));
    // With no row chosen, OK only warns: the dialog stays open, the list gets focus and no limit
    // is returned.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.lblCurrencyLimit->hasFocus());
    EXPECT_TRUE(dlg.SelectedLimit().isEmpty());

    // Row 3 is the fourth entry, and its CP936 bytes are what SelectedLimit returns after OK.
    dlg.lblCurrencyLimit->setCurrentRow(3);
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.SelectedLimit(), B("十万"));

    TfrmSelCurrencyLimit twice;
    ASSERT_TRUE(ShowAndWait(twice));
    // Double-clicking row 7, the last entry, accepts at once without a press on OK.
    DoubleClick(*twice.lblCurrencyLimit, RowCentre(*twice.lblCurrencyLimit, 7));
    EXPECT_FALSE(twice.isVisible());
    EXPECT_EQ(twice.result(), 1);
    EXPECT_EQ(twice.SelectedLimit(), B("十亿"));

    TfrmSelCurrencyLimit cancelled;
    ASSERT_TRUE(ShowAndWait(cancelled));
    // Cancel and the close box both end with result 2; the dialog is shown again between the two
    // checks.
    cancelled.btnCancel->click();
    EXPECT_EQ(cancelled.result(), 2);
    ASSERT_TRUE(ShowAndWait(cancelled));
    cancelled.close();
    EXPECT_EQ(cancelled.result(), 2);
}

TEST(Pickers, ListPicker) {
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    TfrmSelItemFromList dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择内容"));
    EXPECT_EQ(dlg.btnOk->text(), QStringLiteral("确定"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("取消"));
    // Items go in as byte strings, and the third is a single raw byte that the list is expected to
    // show as the character checked on the next line.
    dlg.SetItems({B("现金支票"), B("转账支票"), "\x80"});
    EXPECT_EQ(dlg.lboxItems->item(2)->text(), QStringLiteral("€"));
    ASSERT_TRUE(ShowAndWait(dlg));

    dialogs.ExpectMessage(QMessageBox::Ok);
    dlg.btnOk->click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, QStringLiteral("请选择一行数据！"));
    EXPECT_TRUE(dlg.isVisible());

    // Below the last row: nothing happens.
    const QRect last = dlg.lboxItems->visualItemRect(dlg.lboxItems->item(2));
    // A point 40 pixels below the last row hits no item, so the double-click neither accepts nor
    // selects anything.
    DoubleClick(*dlg.lboxItems, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.SelectedIndex(), -1);

    // Row 1 is accepted by double-click alone, and SelectedItem gives back the same bytes that
    // were passed in.
    DoubleClick(*dlg.lboxItems, RowCentre(*dlg.lboxItems, 1));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.SelectedItem(), B("转账支票"));

    ASSERT_TRUE(ShowAndWait(dlg));
    // Esc rejects, giving result 2.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), 2);
}

QColor TextColor(const QLabel& label) {
    // Link colours are read from the palette's WindowText role, the role the hover checks compare.
    return label.palette().color(QPalette::WindowText);
}

TEST(Pickers, AboutBox) {
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    // The recording launcher collects each URL asked for instead of opening it and can be told to
    // fail.
    kxtest::RecordingShellLauncher shell;
    TfrmAbout dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于"));
    // The window is built without a close box, so OK is its way out.
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.lblName->text(), QStringLiteral("墨岚羽笺大师Ver1.1"));
    EXPECT_EQ(dlg.lblBuildDate->text(), QStringLiteral("编译日期: 2007年12月22日"));
    EXPECT_EQ(dlg.lblWEB->text(), QStringLiteral("https://www.example.com/"));
    EXPECT_EQ(dlg.lblEmail->text(), QStringLiteral("support@example.com"));
    EXPECT_EQ(dlg.lblCopyright->text(), QStringLiteral("Copyright (C) 2007 墨岚. 保留所有权利。"));
    EXPECT_EQ(dlg.btnOk->text(), QStringLiteral("&OK"));
    ASSERT_TRUE(ShowAndWait(dlg));

    for (QLabel* link : {dlg.lblWEB, dlg.lblEmail}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(TextColor(*link), QColor(Qt::blue));
        // Synthetic Enter and Leave events stand in for the mouse: each link turns red on hover
        // and back to blue on leave.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(TextColor(*link), QColor(Qt::red));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(TextColor(*link), QColor(Qt::blue));
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    }
    ASSERT_EQ(shell.Opened().size(), 2u);
    // The web label opens its own text as a URL, while the email label opens its text with a
    // mailto scheme in front.
    EXPECT_EQ(shell.Opened()[0], QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_EQ(shell.Opened()[1], QUrl(QStringLiteral("mailto:support@example.com")));
    // Successful opens raise no dialog.
    EXPECT_TRUE(dialogs.Calls().empty());

    // The desktop refuses: the user is told.
    shell.FailNextOpen();
    dialogs.ExpectExec(1);
    QTest::mouseClick(dlg.lblEmail, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].memoText, QStringLiteral("无法打开：mailto:support@example.com"));

    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), 1);
}

// With KX_SHOT_DIR set, saves pictures of the four windows for review by eye.
TEST(Pickers, Shots) {
    // An ASSERT inside the lambda returns only from the lambda, so one window that fails to show
    // does not stop the other shots.
    auto save = [](QWidget& w, const char* name) {
        ASSERT_TRUE(ShowAndWait(w));
        kxtest::SaveShot(w, name);
    };
    TfrmSelectDate date;
    // Fixed contents keep the saved pictures the same from run to run: a set date, row 2 chosen
    // and three list items.
    date.SetDate(QDate(2026, 12, 12));
    save(date, "frmSelectDate");
    TfrmSelCurrencyLimit limit;
    limit.lblCurrencyLimit->setCurrentRow(2);
    save(limit, "frmSelCurrencyLimit");
    TfrmSelItemFromList list;
    list.SetItems({B("现金支票"), B("转账支票"), B("银行汇票")});
    save(list, "frmSelItemFromList");
    TfrmAbout about;
    save(about, "frmAbout");
}

} // namespace
