// The page-setup dialog "打印参数": its three pages, the arrows, the checks when a page is left
// and on OK, the default printer's papers, the font dialog and the write-back.
#include "CKXUpDown.h"
#include "CPrtParaMargin.h"
#include "CPrtParaPaper.h"
#include "CPrtParaPhPf.h"
#include "CSetPrtPara.h"
#include "KXGridDialogs.h"
#include "PrintRig.h"
#include "Shots.h"

#include "kx/QtBytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using gridtest::Cp936;
using gridtest::PrintRig;

namespace {

// A PDF printer listing A4, Letter, A4 again under another name, a custom size, A3 and A5.
kx::PdfPrinter PaperPrinter(const QString& name) {
    // The printer writes to a path that is never used; only its size list matters here.
    kx::PdfPrinter p = PrintRig::Pdf(name, gridtest::GridPrintOutputDir() + "/unused.pdf");
    // The list holds a second A4 under another name and a 100 by 150 mm size, so the filtering of
    // papers can be checked.
    p.sizes = {QPageSize(QPageSize::A4),
               QPageSize(QPageSize::Letter),
               QPageSize(QPageSize::definitionSize(QPageSize::A4), QPageSize::definitionUnits(QPageSize::A4),
                         QStringLiteral("A4 无边距")),
               QPageSize(QSizeF(100, 150), QPageSize::Millimeter),
               QPageSize(QPageSize::A3),
               QPageSize(QPageSize::A5)};
    return p;
}

// Printers with a chosen default name (empty: none).
class DefaultPrinters : public kx::PdfPrinterSystem {
public:
    DefaultPrinters(std::vector<kx::PdfPrinter> list, QString defaultName)
        : kx::PdfPrinterSystem(std::move(list))
        , defaultName_(std::move(defaultName)) {}
    // Returns the configured name, which may be empty or name no listed printer.
    QString DefaultPrinterName() override { return defaultName_; }

private:
    QString defaultName_;
};

// The dialog over `para`, shown, with the printers and a scripted dialog service.
struct SetupRig {
    // Members are built in declaration order, so the printer scope and the dialog scope are both
    // installed before the dialog is constructed and shown.
    explicit SetupRig(const PRTPARA& para = {}, std::vector<kx::PdfPrinter> printers = {PaperPrinter("pdf0")},
                      QString defaultName = "pdf0")
        : printers(std::move(printers), std::move(defaultName))
        , printerScope(this->printers)
        , dialogScope(dialogs)
        , dlg(para) {
        dlg.show();
    }
    // Any scripted answer still unused when the rig ends is reported.
    ~SetupRig() { dialogs.VerifyAllUsed(); }

    QStringList Papers() const {
        QStringList names;
        for (int i = 0; i < dlg.paper->cboxPaper->count(); ++i)
            names << dlg.paper->cboxPaper->itemText(i);
        return names;
    }
    // Leaves the current page for `page`, answering `messages` message boxes.
    void GoTo(int page, int messages = 0) {
        // The answers are queued before the page switch, because leaving a page can raise message
        // boxes.
        for (int i = 0; i < messages; ++i)
            dialogs.ExpectMessage(QMessageBox::Ok);
        dlg.tabs->setCurrentIndex(page);
    }
    QString LastMessage() const {
        // The calls are searched from the newest, so the text of the most recent message box is
        // returned; if there was none, the result is empty.
        for (auto it = dialogs.Calls().rbegin(); it != dialogs.Calls().rend(); ++it)
            if (it->kind == kxtest::ScriptedDialogService::Kind::Message)
                return it->text;
        return {};
    }
    // Clicks OK, expects the dialog to be accepted, and returns the parameters it wrote back.
    PRTPARA Ok() {
        dlg.btnOk->click();
        EXPECT_EQ(dlg.result(), 1);
        return dlg.Result();
    }

    DefaultPrinters printers;
    kx::ScopedPrinterSystem printerScope;
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService dialogScope;
    CSetPrtPara dlg;
};

void Click(CKXUpDown* updown, bool up, int times = 1) {
    for (int i = 0; i < times; ++i)
        (up ? updown->UpButton() : updown->DownButton())->click();
}

} // namespace

TEST(GridPageSetup, PagesShowTheParameters) {
    PRTPARA para;
    // Orientation 0 shows as the landscape button being checked.
    para.PaperOrientation = 0;
    para.ZoomScale = 85;
    para.TopTitleRowCount = 2;
    para.Left = 30;
    para.VertCenter = true;
    para.PrintOrder = 1;
    para.PaperHeader.Align = 3;
    para.PaperFooter.Align = 2;
    para.PaperFooter.Content = Cp936("第#PageNo#页");
    SetupRig rig(para);
    EXPECT_EQ(rig.dlg.windowTitle(), QStringLiteral("打印参数"));
    EXPECT_EQ(rig.dlg.tabs->count(), 3);
    EXPECT_EQ(rig.dlg.tabs->tabText(0), QStringLiteral("页面"));
    EXPECT_EQ(rig.dlg.tabs->tabText(1), QStringLiteral("页边距/打印顺序"));
    EXPECT_EQ(rig.dlg.tabs->tabText(2), QStringLiteral("页眉/页脚"));
    EXPECT_TRUE(rig.dlg.paper->rbLandscape->isChecked());
    EXPECT_TRUE(rig.dlg.paper->rbZoom->isChecked());
    EXPECT_FALSE(rig.dlg.paper->rbFitOnePage->isEnabled());
    EXPECT_EQ(rig.dlg.paper->edtZoom->text(), "85");
    EXPECT_EQ(rig.dlg.paper->edtTopTitle->text(), "2");
    // The default paper is A4, shown as 210 by 297.
    EXPECT_EQ(rig.dlg.paper->cboxPaper->currentText(), "A4");
    EXPECT_EQ(rig.dlg.paper->edtPaperWidth->text(), "210");
    EXPECT_EQ(rig.dlg.paper->edtPaperHeight->text(), "297");
    EXPECT_EQ(rig.dlg.margin->edtLeft->text(), "30");
    EXPECT_EQ(rig.dlg.margin->edtFooter->text(), "18");
    EXPECT_TRUE(rig.dlg.margin->chkVertCenter->isChecked());
    EXPECT_TRUE(rig.dlg.margin->rbColsFirst->isChecked());
    // Any alignment but centre and right shows as left.
    EXPECT_EQ(rig.dlg.headerFooter->header.cboxAlign->currentText(), QStringLiteral("居左"));
    EXPECT_EQ(rig.dlg.headerFooter->footer.cboxAlign->currentText(), QStringLiteral("居右"));
    // The header content shows "#SheetName#" although the test never set it.
    EXPECT_EQ(rig.dlg.headerFooter->header.edtContent->text(), "#SheetName#");
    EXPECT_EQ(rig.dlg.headerFooter->footer.edtContent->text(), QStringLiteral("第#PageNo#页"));
    kxtest::SaveShot(rig.dlg, "grid-page-setup-1");
    // Every value is valid, so leaving each page raises no message.
    rig.GoTo(1);
    kxtest::SaveShot(rig.dlg, "grid-page-setup-2");
    rig.GoTo(2);
    kxtest::SaveShot(rig.dlg, "grid-page-setup-3");
    // Nothing changed: OK gives the parameters back as they were.
    EXPECT_EQ(rig.Ok(), para);
}

TEST(GridPageSetup, Arrows) {
    PRTPARA para;
    para.AdjustOnePage = true;
    SetupRig rig(para);
    CPrtParaPaper& page = *rig.dlg.paper;
    EXPECT_TRUE(page.rbFitOnePage->isChecked());
    // The zoom arrows move in steps of 5 within 10 to 200. From the table: 103 up gives 105, 198
    // up once or twice gives 200, 12 down gives 10, empty up gives 15, and 999 down gives 195.
    for (const auto& [typed, up, times, want] :
         std::vector<std::tuple<const char*, bool, int, const char*>>{{"103", true, 1, "105"},
                                                                      {"198", true, 1, "200"},
                                                                      {"198", true, 2, "200"},
                                                                      {"12", false, 1, "10"},
                                                                      {"", true, 1, "15"},
                                                                      {"999", false, 1, "195"}}) {
        page.edtZoom->setText(typed);
        Click(page.udZoom, up, times);
        EXPECT_EQ(page.edtZoom->text(), want) << typed;
    }
    EXPECT_TRUE(page.rbZoom->isChecked()) << "the arrows choose the zoom";
    // The title counts move by 1 within 0 to 20. 19 up three times stops at 20, 1 down three times
    // stops at 0, and empty up gives 1.
    page.edtTopTitle->setText("19");
    Click(page.udTopTitle, true, 3);
    EXPECT_EQ(page.edtTopTitle->text(), "20");
    page.edtBottomTitle->setText("1");
    Click(page.udBottomTitle, false, 3);
    EXPECT_EQ(page.edtBottomTitle->text(), "0");
    page.edtLeftTitle->clear();
    Click(page.udLeftTitle, true);
    EXPECT_EQ(page.edtLeftTitle->text(), "1");

    // Typing a zoom chooses it too.
    SetupRig typed(para);
    // The second dialog opens with fit-one-page checked, and one typed digit switches it to zoom.
    QTest::keyClick(typed.dlg.paper->edtZoom, Qt::Key_5);
    EXPECT_TRUE(typed.dlg.paper->rbZoom->isChecked());
}

TEST(GridPageSetup, LeavingThePaperPageChecksIt) {
    SetupRig rig;
    CPrtParaPaper& page = *rig.dlg.paper;
    struct Case {
        const char* zoom;
        const char* top;
        const char* message; // null: the page may be left
    };
    // Only one message appears per attempt, and zoom is checked first: 250 with 21 reports the
    // zoom. An empty edit fails like an out-of-range value.
    for (const Case& c : std::vector<Case>{
             {"250", "0", "缩放比例在10~200之间!"},
             {"", "0", "缩放比例在10~200之间!"},
             {"9", "0", "缩放比例在10~200之间!"},
             {"250", "21", "缩放比例在10~200之间!"},
             {"100", "21", "标题行数在0~20之间!"},
             {"100", "", "标题行数在0~20之间!"},
             {"100", "20", nullptr},
         }) {
        // Each case starts on page 0, because a successful case leaves the dialog on page 1.
        rig.dlg.tabs->setCurrentIndex(0);
        page.edtZoom->setText(c.zoom);
        page.edtTopTitle->setText(c.top);
        // The call count is taken first, so the last case can prove that no message was raised.
        const std::size_t before = rig.dialogs.Calls().size();
        rig.GoTo(1, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(rig.LastMessage(), QString::fromUtf8(c.message)) << c.zoom << " " << c.top;
            EXPECT_EQ(rig.dlg.tabs->currentIndex(), 0);
        } else {
            EXPECT_EQ(rig.dialogs.Calls().size(), before);
            EXPECT_EQ(rig.dlg.tabs->currentIndex(), 1);
        }
    }
    rig.dlg.tabs->setCurrentIndex(0);
    // The left title count is checked too when leaving for page 2.
    page.edtLeftTitle->setText("21");
    rig.GoTo(2, 1);
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("标题列数在0~20之间!"));
    page.edtLeftTitle->setText("0");
    // A bottom title count of 99 is refused on OK, and the dialog stays open with result 0.
    page.edtBottomTitle->setText("99");
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    rig.dlg.btnOk->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("底部标题行数在0~20之间!"));
    EXPECT_TRUE(rig.dlg.isVisible());
    EXPECT_EQ(rig.dlg.result(), 0);
}

TEST(GridPageSetup, TitleCountsAreCheckedWhateverIsChosen) {
    // Loaded with "fit on one page" set: the zoom is not checked, the titles are.
    PRTPARA para;
    para.AdjustOnePage = true;
    // Zoom 0 goes unchecked while fit-one-page is chosen, but 25 top title rows are refused.
    para.ZoomScale = 0;
    para.TopTitleRowCount = 25;
    SetupRig rig(para);
    rig.GoTo(1, 1);
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("标题行数在0~20之间!"));
    rig.dlg.paper->edtTopTitle->setText("3");
    const PRTPARA result = rig.Ok();
    EXPECT_EQ(result.TopTitleRowCount, 3);
    EXPECT_TRUE(result.AdjustOnePage);
    EXPECT_EQ(result.ZoomScale, 0) << "kept while not chosen";
}

TEST(GridPageSetup, MarginsAndOrder) {
    SetupRig rig;
    rig.GoTo(1);
    // An empty footer position is refused on OK, the margin page stays current and the result
    // stays 0.
    rig.dlg.margin->edtFooter->clear();
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    rig.dlg.btnOk->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("请输入页脚位置!"));
    EXPECT_EQ(rig.dlg.tabs->currentIndex(), 1);
    EXPECT_EQ(rig.dlg.result(), 0);
    rig.dlg.margin->edtTop->clear();
    rig.GoTo(0, 1);
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("请输入上边距!")) << "in the order of the edits";

    rig.dlg.margin->edtTop->setText("5");
    // Twelve nines exceed the int32 range and are stored as INT32_MAX.
    rig.dlg.margin->edtFooter->setText("999999999999");
    rig.dlg.margin->chkHorzCenter->setChecked(true);
    rig.dlg.margin->rbColsFirst->setChecked(true);
    const PRTPARA result = rig.Ok();
    EXPECT_EQ(result.Top, 5);
    EXPECT_EQ(result.PaperFooterPos, INT32_MAX);
    EXPECT_TRUE(result.HorzCenter);
    EXPECT_EQ(result.PrintOrder, 1);
}

TEST(GridPageSetup, OkAndCancelThroughTheSheet) {
    PrintRig rig({PaperPrinter("pdf0")});
    CKXGridSheet sheet("S", 3, 3, 80, 19, 0);
    PRTPARA before = sheet.GetPrtPara();
    before.PaperHeader.Content = QByteArray("\x81\x30\xFF", 3); // bytes no codec reads
    before.PaperFooter.Align = 7;
    sheet.SetPrtPara(before);

    // Changes are made on all three pages, and Cancel must leave every parameter as it was,
    // including the header bytes and alignment 7.
    rig.dialogs.ExpectExec([](QDialog& dlg) {
        auto& setup = dynamic_cast<CSetPrtPara&>(dlg);
        setup.paper->rbLandscape->setChecked(true);
        setup.paper->edtZoom->setText("50");
        setup.paper->cboxPaper->setCurrentIndex(1);
        setup.tabs->setCurrentIndex(1);
        setup.margin->edtLeft->setText("40");
        setup.margin->rbColsFirst->setChecked(true);
        setup.tabs->setCurrentIndex(2);
        setup.headerFooter->footer.edtContent->setText("X");
        setup.headerFooter->header.cboxAlign->setCurrentIndex(2);
        setup.btnCancel->click();
        return setup.result();
    });
    SetPrtParaWin(sheet, nullptr);
    EXPECT_EQ(sheet.GetPrtPara(), before);

    // Only the print order is changed and OK is pressed. Fields the user never edited are written
    // back exactly as loaded.
    rig.dialogs.ExpectExec([](QDialog& dlg) {
        auto& setup = dynamic_cast<CSetPrtPara&>(dlg);
        setup.tabs->setCurrentIndex(1);
        setup.margin->rbColsFirst->setChecked(true);
        setup.btnOk->click();
        return setup.result();
    });
    SetPrtParaWin(sheet, nullptr);
    PRTPARA want = before;
    want.PrintOrder = 1;
    EXPECT_EQ(sheet.GetPrtPara(), want) << "untouched text keeps its bytes, alignment 7 stays";
}

TEST(GridPageSetup, PapersOfTheDefaultPrinter) {
    {
        SetupRig rig;
        // Sizes without a code of their own and repeated codes are left out.
        EXPECT_EQ(rig.Papers(),
                  (QStringList{QPageSize(QPageSize::A4).name(), QPageSize(QPageSize::Letter).name(),
                               QPageSize(QPageSize::A3).name(), QPageSize(QPageSize::A5).name()}));
        // Each listed paper carries the code the test expects, in list order.
        std::vector<int> codes;
        for (const KXPaperName& p : rig.dlg.paper->Papers())
            codes.push_back(p.Code);
        EXPECT_EQ(codes, (std::vector<int>{9, 1, 8, 11}));
        rig.dlg.paper->cboxPaper->setCurrentIndex(1);
        // Letter is stored as 2159 by 2794, ten times the millimetres, while the edits show it
        // rounded to 216 by 279.
        EXPECT_EQ(rig.dlg.paper->edtPaperWidth->text(), "216");
        EXPECT_EQ(rig.dlg.paper->edtPaperHeight->text(), "279");
        // A listed paper fixes the size, so the width edit is read-only.
        EXPECT_TRUE(rig.dlg.paper->edtPaperWidth->isReadOnly());
        const PRTPARA result = rig.Ok();
        EXPECT_EQ(std::tuple(result.PaperCode, result.Width, result.Height), std::tuple(1, 2159, 2794));
    }
    kx::PdfPrinter other = PrintRig::Pdf("other", gridtest::GridPrintOutputDir() + "/unused.pdf");
    other.sizes = {QPageSize(QPageSize::Legal), QPageSize(QPageSize::A5)};
    {
        // No default: the first printer's papers.
        SetupRig rig(PRTPARA{}, {other, PaperPrinter("pdf0")}, "");
        // With no default name, the papers come from the first printer listed, "other".
        EXPECT_EQ(rig.Papers(),
                  (QStringList{QPageSize(QPageSize::Legal).name(), QPageSize(QPageSize::A5).name()}));
        // The default parameters name A4, which is not in this list, so no entry is chosen and the
        // width is empty.
        EXPECT_EQ(rig.dlg.paper->cboxPaper->currentIndex(), -1) << "A4 is not among them";
        EXPECT_TRUE(rig.dlg.paper->edtPaperWidth->text().isEmpty());
    }
    {
        // A default that is not listed: no papers, and the paper fields are kept.
        PRTPARA para;
        para.PaperCode = 256;
        para.Width = 1234;
        para.Height = 777;
        // The default name matches no printer, so the list is empty and OK returns the loaded
        // code, width and height.
        SetupRig rig(para, {other, PaperPrinter("pdf0")}, "gone");
        EXPECT_TRUE(rig.Papers().isEmpty());
        const PRTPARA result = rig.Ok();
        EXPECT_EQ(std::tuple(result.PaperCode, result.Width, result.Height), std::tuple(256, 1234, 777));
    }
}

TEST(GridPageSetup, FontDialog) {
    SetupRig rig;
    rig.GoTo(2);
    CPrtParaPhPf& page = *rig.dlg.headerFooter;
    // The preset is built from the default header settings, and the first answer uses the same
    // family.
    const QFont preset = CPrtParaPhPf::FontPreset(PRTPARA{}.PaperHeader);
    // The same face answered at 10.5 points, bold and underlined.
    QFont answer(QFontInfo(preset).family());
    // 10.5 points is stored as FontSize 11.
    answer.setPointSizeF(10.5);
    answer.setBold(true);
    answer.setUnderline(true);
    rig.dialogs.ExpectFont(answer);
    page.header.btnFont->click();
    const auto& call = rig.dialogs.Calls().back();
    // The font dialog opens at 12 points, 16 pixels, in the 宋体 face, not bold.
    EXPECT_EQ(call.initialFont.pointSize(), 12);
    EXPECT_EQ(QFontInfo(call.initialFont).pixelSize(), 16);
    EXPECT_EQ(call.initialFont.family(), QStringLiteral("宋体"));
    EXPECT_FALSE(call.initialFont.bold());

    // Another face, 12 points, struck out.
    QFont sans(QStringLiteral("Liberation Sans"));
    sans.setPointSize(12);
    sans.setStrikeOut(true);
    rig.dialogs.ExpectFont(sans);
    page.footer.btnFont->click();
    // Cancelled: nothing changes.
    rig.dialogs.ExpectFont(std::nullopt);
    // An empty answer from the cancelled font dialog leaves the footer as the previous answer set
    // it.
    page.footer.btnFont->click();

    const PRTPARA result = rig.Ok();
    // Face names are stored as code page 936 bytes.
    EXPECT_EQ(result.PaperHeader.FontName, Cp936("宋体"));
    EXPECT_EQ(result.PaperHeader.FontSize, 11);
    EXPECT_TRUE(result.PaperHeader.FontBold);
    EXPECT_TRUE(result.PaperHeader.Underline);
    EXPECT_FALSE(result.PaperHeader.StrikeOut);
    EXPECT_EQ(result.PaperFooter.FontName, "Liberation Sans");
    EXPECT_EQ(result.PaperFooter.FontSize, 12);
    EXPECT_FALSE(result.PaperFooter.FontBold);
    EXPECT_TRUE(result.PaperFooter.StrikeOut);
}

TEST(GridPageSetup, HeaderAndFooterTexts) {
    SetupRig rig;
    rig.GoTo(2);
    CPrtParaPhPf& page = *rig.dlg.headerFooter;
    page.header.edtContent->setText("ABCD");
    // This selects "BC". The page-number button replaces the selection, giving "A第#PageNo#页D", and
    // puts the focus back in the edit.
    page.header.edtContent->setSelection(1, 2);
    page.header.btnPageNo->click();
    EXPECT_EQ(page.header.edtContent->text(), QStringLiteral("A第#PageNo#页D"));
    EXPECT_EQ(rig.dlg.focusWidget(), page.header.edtContent);
    page.footer.edtContent->clear();
    for (QPushButton* b :
         {page.footer.btnPageCount, page.footer.btnDate, page.footer.btnTime, page.footer.btnSheetName})
        b->click();
    // Each button inserts its field at the cursor, so the fields appear in click order.
    EXPECT_EQ(page.footer.edtContent->text(), QStringLiteral("共#PageCount#页#CurDate##CurTime##SheetName#"));
    // Footer entry 0 comes back as Align 0.
    page.footer.cboxAlign->setCurrentIndex(0);

    // A character code page 936 cannot hold is refused when the page is left and on OK.
    page.header.edtContent->setText(QStringLiteral("图😀"));
    // The message names the character that cannot be saved, and the dialog stays on page 2.
    rig.GoTo(0, 1);
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("输入的内容含有无法保存的字符：😀"));
    EXPECT_EQ(rig.dlg.tabs->currentIndex(), 2);
    // OK is refused in the same way, and the result stays 0.
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    rig.dlg.btnOk->click();
    EXPECT_EQ(rig.dlg.result(), 0);
    page.header.edtContent->setText(QStringLiteral("图"));
    const PRTPARA result = rig.Ok();
    EXPECT_EQ(result.PaperHeader.Content, Cp936("图"));
    EXPECT_EQ(result.PaperFooter.Content, Cp936("共#PageCount#页#CurDate##CurTime##SheetName#"));
    // The header alignment was never changed here and comes back as 1.
    EXPECT_EQ(result.PaperHeader.Align, 1);
    EXPECT_EQ(result.PaperFooter.Align, 0);
}
