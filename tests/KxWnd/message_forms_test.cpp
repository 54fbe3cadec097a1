/*
 * Tests four dialog forms and a panel: the error form's fixed layout, its text handling and
 * closing, the ShowError and ShowInfo helpers, the panel's outline, and pictures for review. The
 * two helper tests install a ScriptedDialogService through ScopedDialogService for the test's
 * scope. Dialogs run by exec are handed to the callback given to ExpectExec, which drives the form
 * and returns its result. Message boxes get the reply queued by ExpectMessage. Calls() then
 * records what each request carried. Forms are shown with ShowAndWait before any focus or
 * visibility check, because those checks need an exposed, active window.
 */
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "MyPanel.h"
#include "untAssociateDataSource.h"
#include "untDropdownList.h"
#include "untInputText.h"
#include "untMessage.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kxtest::ScriptedDialogService;

// Maps the widget's origin through its parents into the form's coordinates. This way layout checks
// compare against form positions even when the widget sits inside a panel.
QRect InForm(const QWidget& form, const QWidget* w) {
    return QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
}

// On failure, ASSERT_TRUE only returns from this helper, not from the calling test. Activating the
// window makes focusWidget report the form's focus.
void ShowAndWait(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

// The three areas stack with no gaps inside a 1-pixel border: the memo spans y 1 to 119, the
// notice 119 to 145, and the toolbar 145 to 184, within a height of 185.
TEST(MessageForms, ErrorFormMatchesItsLayout) {
    TfrmMessage frm;
    EXPECT_EQ(frm.size(), QSize(395, 185));
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("出现错误"));
    EXPECT_EQ(frm.font().pixelSize(), 12);
    EXPECT_EQ(frm.font().family(), QStringLiteral("宋体"));

    EXPECT_EQ(InForm(frm, frm.mmMsg), QRect(1, 1, 393, 118));
    EXPECT_TRUE(frm.mmMsg->isReadOnly());
    EXPECT_EQ(frm.mmMsg->frameShape(), QFrame::NoFrame);
    // The memo's base colour matches the form's button colour, so the text area blends into the
    // form.
    EXPECT_EQ(frm.mmMsg->palette().color(QPalette::Base), frm.palette().color(QPalette::Button));
    EXPECT_EQ(frm.mmMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    EXPECT_EQ(InForm(frm, frm.pnlConSoftDeve), QRect(1, 119, 393, 26));
    EXPECT_EQ(frm.pnlConSoftDeve->text(), QStringLiteral(" 如果问题总是出现,请联系软件开发商! "));
    EXPECT_EQ(frm.pnlConSoftDeve->textFormat(), Qt::PlainText);
    EXPECT_EQ(frm.pnlConSoftDeve->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
    EXPECT_TRUE(frm.pnlConSoftDeve->font().underline());

    EXPECT_EQ(InForm(frm, frm.pnlToolbar), QRect(1, 145, 393, 39));
    EXPECT_EQ(InForm(frm, frm.btnOk), QRect(160, 153, 75, 23));
    EXPECT_EQ(frm.btnOk->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(frm.btnOk->isDefault());
}

// SetText turns CRLF into line breaks, giving two blocks. Text that looks like markup stays
// literal. Thirty lines overflow the 118-pixel memo, so the scroll bar gets a range.
TEST(MessageForms, ErrorFormShowsLinesScrollsAndCloses) {
    TfrmMessage frm;
    frm.SetText(QStringLiteral("出现错误！\r\n第二行"));
    EXPECT_EQ(frm.mmMsg->document()->blockCount(), 2);
    EXPECT_EQ(frm.mmMsg->toPlainText(), QStringLiteral("出现错误！\n第二行"));
    frm.SetText(QStringLiteral("near \"<b>\": syntax error"));
    EXPECT_EQ(frm.mmMsg->toPlainText(), QStringLiteral("near \"<b>\": syntax error"));

    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("第%1行").arg(i);
    frm.SetText(lines.join(QStringLiteral("\r\n")));
    ShowAndWait(frm);
    EXPECT_TRUE(frm.mmMsg->verticalScrollBar()->isVisible());
    EXPECT_GT(frm.mmMsg->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(QApplication::focusWidget(), frm.btnOk);

    // Return reaches the default OK button, which closes the form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(frm.isVisible());

    // Unary plus turns each captureless lambda into a function pointer, so the list has one
    // element type. The form is reshown before each of the three ways of closing it.
    for (auto close : {+[](TfrmMessage& f) { QTest::keyClick(&f, Qt::Key_Escape); },
                       +[](TfrmMessage& f) { QTest::mouseClick(f.btnOk, Qt::LeftButton); },
                       +[](TfrmMessage& f) { f.close(); }}) {
        ShowAndWait(frm);
        close(frm);
        EXPECT_FALSE(frm.isVisible());
    }
}

// The callback stands in for exec and answers the form with Return. The recorded call carries the
// title and the memo text with CRLF already turned into LF.
TEST(MessageForms, ShowErrorRunsTheFormThroughTheService) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    fake.ExpectExec([](QDialog& dlg) {
        auto* frm = qobject_cast<TfrmMessage*>(&dlg);
        EXPECT_NE(frm, nullptr);
        if (!frm)
            return 0;
        ShowAndWait(*frm);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(frm->isVisible());
        return frm->result();
    });
    ShowError(QStringLiteral("出现错误！\r\n第二行"));
    ASSERT_EQ(fake.Calls().size(), 1u);
    EXPECT_EQ(fake.Calls()[0].title, QStringLiteral("出现错误"));
    EXPECT_EQ(fake.Calls()[0].memoText, QStringLiteral("出现错误！\n第二行"));
}

// ShowInfo goes through the message-box path rather than exec; the queued Ok is its reply.
TEST(MessageForms, ShowInfoIsAnInformationBox) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    fake.ExpectMessage(QMessageBox::Ok);
    ShowInfo(QStringLiteral("请首先打开模板！"));
    ASSERT_EQ(fake.Calls().size(), 1u);
    const auto& call = fake.Calls()[0];
    EXPECT_EQ(call.kind, ScriptedDialogService::Kind::Message);
    EXPECT_EQ(call.icon, QMessageBox::Information);
    EXPECT_EQ(call.caption, QStringLiteral("提示"));
    EXPECT_EQ(call.text, QStringLiteral("请首先打开模板！"));
    EXPECT_EQ(call.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MessageForms, PanelOutlineLiesOnePixelInside) {
    TMyPanel panel;
    panel.resize(40, 30);
    const QImage img = panel.grab().toImage();
    ASSERT_EQ(img.size(), QSize(40, 30));
    const QColor grey(128, 128, 128);
    const QColor back = panel.palette().color(panel.backgroundRole());
    // The background must differ from the outline grey, or the pixel checks below could not tell
    // them apart.
    ASSERT_NE(back, grey);
    // The four corners of the outline: (1,1), (W-2,1), (W-2,H-2), (1,H-2), and the edges between.
    for (QPoint p : {QPoint(1, 1), QPoint(38, 1), QPoint(38, 28), QPoint(1, 28), QPoint(20, 1),
                     QPoint(38, 15), QPoint(20, 28), QPoint(1, 15)})
        EXPECT_EQ(img.pixelColor(p), grey) << p.x() << ',' << p.y();
    // Just outside and just inside them: the panel's colour.
    for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(39, 0), QPoint(39, 1), QPoint(38, 0),
                     QPoint(39, 29), QPoint(38, 29), QPoint(39, 28), QPoint(0, 29), QPoint(0, 28),
                     QPoint(1, 29), QPoint(2, 2), QPoint(37, 2), QPoint(37, 27), QPoint(2, 27)})
        EXPECT_EQ(img.pixelColor(p), back) << p.x() << ',' << p.y();
}

// With KX_SHOT_DIR set, saves pictures of the four forms and the panel for review by eye.
TEST(MessageForms, Shots) {

    TfrmMessage msg;
    QStringList lines{QStringLiteral("出现错误！"), QStringLiteral("near \"<b>\": syntax error")};
    for (int i = 3; i <= 30; ++i)
        lines << QStringLiteral("第%1行").arg(i);
    msg.SetText(lines.join(QStringLiteral("\r\n")));
    ShowAndWait(msg);
    kxtest::SaveShot(msg, "frmMessage");

    TfrmDropdownList dropdown;
    // Entries are passed as code page 936 bytes; the optional conversion result is dereferenced
    // without a check.
    dropdown.SetEntries({*kx::ToCp936(QStringLiteral("现金支票")), *kx::ToCp936(QStringLiteral("转账支票"))});
    ShowAndWait(dropdown);
    kxtest::SaveShot(dropdown, "frmDropdownList");

    TKxDataSources sources;
    TKxDataSource& customer = sources.Add(*kx::ToCp936(QStringLiteral("客户")));
    customer.AddColumn(*kx::ToCp936(QStringLiteral("户名")));
    customer.AddColumn(*kx::ToCp936(QStringLiteral("账号")));
    sources.Add(*kx::ToCp936(QStringLiteral("供应商"))).AddColumn(*kx::ToCp936(QStringLiteral("名称")));
    TfrmAssociateDataSource assoc;
    assoc.DataSources = &sources;
    // Preselects the customer table and its second column, "账号", so the picture shows a selection.
    assoc.TableName = customer.Name;
    assoc.ColumnName = customer.Columns.at(1);
    ShowAndWait(assoc);
    kxtest::SaveShot(assoc, "frmAssociateDataSource");

    TfrmInputText input;
    input.setWindowTitle(QStringLiteral("输入标签内容"));
    input.SetText(*kx::ToCp936(QStringLiteral("中国工商银行\r\n北京分行")));
    ShowAndWait(input);
    kxtest::SaveShot(input, "frmInputText");

    TMyPanel panel;
    panel.resize(120, 80);
    // Unlike the forms above, the panel is grabbed without being shown.
    kxtest::SaveShot(panel, "MyPanel");
}

} // namespace
