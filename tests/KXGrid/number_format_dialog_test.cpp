// The number-format dialog: its lists and codes, the controls of each kind, the decimal arrows
// and typing, and SetCellNumberFmtWin presetting it from a cell and applying it to a range.
#include "CCellNumShowFmt.h"
#include "CKXUpDown.h"
#include "KXGridDialogs.h"
#include "KXInvalidArg.h"
#include "PrintRig.h"
#include "Shots.h"

#include "kx/QtBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using gridtest::Cp936;

namespace {

// Only ShowFormat is set; every other field of the style keeps its default.
CKXDataShowStyle Style(std::int32_t kind) {
    CKXDataShowStyle s;
    s.ShowFormat = kind;
    return s;
}

// Members are built in order: the service, then the scope that installs it, then the dialog over
// the style, which is then shown. The destructor body runs before the members are destroyed, so it
// checks that every scripted answer was used.
struct DialogRig {
    explicit DialogRig(const CKXDataShowStyle& style)
        : scope(dialogs)
        , dlg(style) {
        dlg.show();
    }
    ~DialogRig() { dialogs.VerifyAllUsed(); }
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope;
    CCellNumShowFmt dlg;
};

} // namespace

TEST(GridNumberFormatDialog, CurrencyEntriesAndCodes) {
    // Combo indices map to codes 0, 1, 2, 4, 3, 5, so entries 3 and 4 hold codes 4 and 3. The test
    // checks both directions.
    const std::vector<int> codes = {0, 1, 2, 4, 3, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CCellNumShowFmt::CurSymbolOfIndex(i), codes[std::size_t(i)]);
        EXPECT_EQ(CCellNumShowFmt::IndexOfCurSymbol(codes[std::size_t(i)]), i);
    }
    // A code with no entry maps to index -1.
    EXPECT_EQ(CCellNumShowFmt::IndexOfCurSymbol(6), -1);
    DialogRig rig(Style(1));
    EXPECT_EQ(rig.dlg.windowTitle(), QStringLiteral("单元格数字显示格式"));
    EXPECT_EQ(rig.dlg.cboxCurrency->itemText(4), QStringLiteral("€(欧元)"));
    EXPECT_EQ(rig.dlg.cboxCurrency->itemText(3), QStringLiteral("USD(美元)"));
    EXPECT_EQ(rig.dlg.cboxDate->count(), 10);
    EXPECT_EQ(rig.dlg.cboxNegative->count(), 5);
}

TEST(GridNumberFormatDialog, ControlsOfEachKind) {
    DialogRig rig(Style(0));
    CCellNumShowFmt& d = rig.dlg;
    // Decimals (edit and arrows), currency, negative, sample, thousands, hide zero, date.
    const std::vector<std::pair<int, std::vector<bool>>> matrix = {
        {0, {false, false, false, false, false, false, false}},
        {1, {true, true, true, true, true, true, false}},
        {2, {true, false, false, false, false, true, false}},
        {3, {false, false, false, false, false, false, true}},
    };
    // Choosing a kind in the combo updates Style.ShowFormat at once, without OK. The enabled
    // pattern is checked for each kind in the matrix.
    for (const auto& [kind, enabled] : matrix) {
        d.cboxKind->setCurrentIndex(kind);
        EXPECT_EQ(d.Style.ShowFormat, kind);
        const std::vector<bool> got = {d.edtDecimals->isEnabled() && d.udDecimals->isEnabled(),
                                       d.cboxCurrency->isEnabled(),
                                       d.cboxNegative->isEnabled(),
                                       d.edtSample->isEnabled(),
                                       d.chkThousands->isEnabled(),
                                       d.chkHideZero->isEnabled(),
                                       d.cboxDate->isEnabled()};
        EXPECT_EQ(got, enabled) << "kind " << kind;
        // Screenshots are saved for the number kind and the date kind.
        if (kind == 1)
            kxtest::SaveShot(d, "grid-number-format-number");
        if (kind == 3)
            kxtest::SaveShot(d, "grid-number-format-date");
    }
}

TEST(GridNumberFormatDialog, Decimals) {
    CKXDataShowStyle s = Style(1);
    s.Number.DecimalWidth = 8;
    s.Percent.DecimalWidth = -1;
    DialogRig rig(s);
    CCellNumShowFmt& d = rig.dlg;
    // The decimal count is kept within -1 to 8. Up at 8 stays at 8, down at -1 stays at -1, and up
    // from -1 gives 0.
    EXPECT_EQ(d.edtDecimals->text(), "8");
    d.udDecimals->UpButton()->click();
    EXPECT_EQ(d.Style.Number.DecimalWidth, 8);
    // Kind index 2 shows the percent decimal width in the same edit and arrows.
    d.cboxKind->setCurrentIndex(2);
    EXPECT_EQ(d.edtDecimals->text(), "-1");
    d.udDecimals->DownButton()->click();
    EXPECT_EQ(d.Style.Percent.DecimalWidth, -1);
    d.udDecimals->UpButton()->click();
    EXPECT_EQ(d.Style.Percent.DecimalWidth, 0);

    // Typed counts are stored, within -1..8; "-" and nothing change nothing.
    d.cboxKind->setCurrentIndex(1);
    // From the table, "99" and a twenty-digit number are both stored as 8, and "-7" as -1. "-" and
    // an empty edit keep the 4 typed before.
    for (const auto& [typed, stored, shownAfter] :
         std::vector<std::tuple<const char*, int, const char*>>{{"4", 4, "4"},
                                                                {"-", 4, "4"},
                                                                {"", 4, "4"},
                                                                {"99", 8, "8"},
                                                                {"-7", -1, "-1"},
                                                                {"99999999999999999999", 8, "8"}}) {
        // The edit is selected first so the typed keys replace the old text; for the empty case,
        // backspace deletes the selection.
        d.edtDecimals->selectAll();
        d.edtDecimals->setFocus();
        if (*typed)
            QTest::keyClicks(d.edtDecimals, typed);
        else
            QTest::keyClick(d.edtDecimals, Qt::Key_Backspace);
        // The count is stored while typing, before editing is finished.
        EXPECT_EQ(d.Style.Number.DecimalWidth, stored) << typed;
        // When editing finishes, the edit is rewritten to the stored value, for example "99" shown
        // again as "8".
        emit d.edtDecimals->editingFinished();
        EXPECT_EQ(d.edtDecimals->text(), shownAfter) << typed;
    }
    // The percent width is still the 0 the up arrow gave it earlier, untouched by the number
    // edits.
    EXPECT_EQ(d.Style.Percent.DecimalWidth, 0) << "the percent part is its own";
}

TEST(GridNumberFormatDialog, KindsKeepTheirOwnOptions) {
    CKXDataShowStyle s = Style(1);
    s.Number = {true, 3, true, 2, 4};
    s.Percent = {false, 1};
    DialogRig rig(s);
    CCellNumShowFmt& d = rig.dlg;
    // Currency code 4 is preset in the number kind as combo entry 3.
    EXPECT_EQ(d.cboxCurrency->currentText(), QStringLiteral("USD(美元)"));
    EXPECT_EQ(d.cboxNegative->currentIndex(), 2);
    EXPECT_TRUE(d.chkThousands->isChecked());
    EXPECT_TRUE(d.chkHideZero->isChecked());
    // Switching to percent shows Percent.HideZero, which is false. Checking it there changes only
    // the percent part, and going back to the number kind leaves its options as they were.
    d.cboxKind->setCurrentIndex(2);
    EXPECT_FALSE(d.chkHideZero->isChecked());
    d.chkHideZero->setChecked(true);
    d.cboxKind->setCurrentIndex(1);
    EXPECT_EQ(d.edtDecimals->text(), "3");
    EXPECT_TRUE(d.chkHideZero->isChecked());
    EXPECT_EQ(d.Style.Number, s.Number);
    EXPECT_TRUE(d.Style.Percent.HideZero);

    // Codes outside the lists choose no entry and stay.
    CKXDataShowStyle odd = Style(7);
    // The date-format, currency and negative-format codes all lie beyond their lists.
    odd.DataTimeFormat = 12;
    odd.Number.CurSymbol = 9;
    odd.Number.NegativeFmt = 6;
    DialogRig other(odd);
    // The unlisted kind code 7 still shows the date entry text, while the date combo selects
    // nothing.
    EXPECT_EQ(other.dlg.cboxKind->currentText(), QStringLiteral("按日期显示"));
    EXPECT_EQ(other.dlg.cboxDate->currentIndex(), -1);
    other.dlg.cboxKind->setCurrentIndex(1);
    EXPECT_EQ(other.dlg.cboxCurrency->currentIndex(), -1);
    EXPECT_EQ(other.dlg.cboxNegative->currentIndex(), -1);
    // The date kind is chosen and accepted. Controls showing no entry leave their codes in Style,
    // so 12, 9 and 6 come back unchanged.
    other.dlg.cboxKind->setCurrentIndex(3);
    other.dlg.btnOk->click();
    EXPECT_EQ(other.dlg.result(), 1);
    EXPECT_EQ(other.dlg.Style.ShowFormat, 3);
    EXPECT_EQ(other.dlg.Style.DataTimeFormat, 12);
    EXPECT_EQ(other.dlg.Style.Number.CurSymbol, 9);
    EXPECT_EQ(other.dlg.Style.Number.NegativeFmt, 6);
}

TEST(GridNumberFormatDialog, AppliedToCellsAndRanges) {
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    CKXGridSheet sheet("S", 4, 4, 80, 19, 0);
    sheet.SetCellText(1, 1, "5");
    sheet.SetCellText(2, 2, "1234.5");
    sheet.SetNumberFmtPercent(3, 3, 3, 3, false, 2);

    // The euro entry stores 3 and the cell shows byte 0x80; USD stores 4.
    for (const auto& [entry, code, symbol] :
         std::vector<std::tuple<int, int, QByteArray>>{{4, 3, QByteArray("\x80", 1)}, {3, 4, "USD"}}) {
        // The lambda runs in place of exec, acts as the user and returns the dialog's result.
        dialogs.ExpectExec([entry](QDialog& dlg) {
            auto& d = dynamic_cast<CCellNumShowFmt&>(dlg);
            d.cboxKind->setCurrentIndex(1);
            d.cboxCurrency->setCurrentIndex(entry);
            d.btnOk->click();
            return d.result();
        });
        SetCellNumberFmtWin(sheet, {1, 1, 1, 1}, nullptr);
        EXPECT_EQ(sheet.GetCellDataShowStyle(1, 1).Number.CurSymbol, code);
        // On failure the shown text is printed in hex.
        EXPECT_TRUE(sheet.GetCellShowText(1, 1).text.startsWith(symbol))
            << sheet.GetCellShowText(1, 1).text.toHex().data();
    }

    // A range with the focus outside is preset from its top-left cell; OK applies to the range.
    sheet.SetSelection(0, 0, 0, 0, 0, 0);
    // Cell (3,3) was given a percent format with 2 decimals, so the dialog opens on kind 2 with
    // "2". The focus at (0,0) lies outside the range, so the top-left cell presets the dialog.
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& d = dynamic_cast<CCellNumShowFmt&>(dlg);
        EXPECT_EQ(d.cboxKind->currentIndex(), 2);
        EXPECT_EQ(d.edtDecimals->text(), "2");
        // Date entry 6 is stored as DataTimeFormat 6.
        d.cboxKind->setCurrentIndex(3);
        d.cboxDate->setCurrentIndex(6);
        d.btnOk->click();
        return d.result();
    });
    SetCellNumberFmtWin(sheet, {3, 3, 3, 3}, nullptr);
    EXPECT_EQ(sheet.GetCellDataShowStyle(3, 3).ShowFormat, 3);
    EXPECT_EQ(sheet.GetCellDataShowStyle(3, 3).DataTimeFormat, 6);

    // With the focus inside, the focus cell presets it; the whole range takes the number format.
    sheet.SetSelection(2, 2, 2, 2, 2, 2);
    // The focus cell (2,2) holds "1234.5" with kind 0, so it presets the dialog for the whole
    // range.
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& d = dynamic_cast<CCellNumShowFmt&>(dlg);
        EXPECT_EQ(d.cboxKind->currentIndex(), 0);
        d.cboxKind->setCurrentIndex(1);
        d.chkThousands->setChecked(true);
        d.btnOk->click();
        return d.result();
    });
    SetCellNumberFmtWin(sheet, {1, 1, 3, 3}, nullptr);
    // With thousands on and the preset decimals, 1234.5 is shown as "1,234.50".
    EXPECT_EQ(sheet.GetCellShowText(2, 2).text, "1,234.50");
    // Cell (1,3) is empty and outside the focus, yet it takes the number kind too.
    EXPECT_EQ(sheet.GetCellDataShowStyle(1, 3).ShowFormat, 1);

    // Cancel changes nothing; a cell outside the sheet is refused before any dialog.
    dialogs.ExpectExec(2);
    // Exec answers 2 without touching the dialog, and the cell keeps kind 0.
    SetCellNumberFmtWin(sheet, {0, 0, 0, 0}, nullptr);
    EXPECT_EQ(sheet.GetCellDataShowStyle(0, 0).ShowFormat, 0);
    EXPECT_THROW(SetCellNumberFmtWin(sheet, {9, 9, 9, 9}, nullptr), KXInvalidArg);
}
