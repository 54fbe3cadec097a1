#pragma once
// Shared by the grid's printing tests: the fixture sheets of tests/fixtures/grid-print built in
// code, PDF printers in a folder of their own, and the dialogs answered by a scripted service.
#include "CKXGridSheet.h"
#include "CPrintOption.h"
#include "GridScenes.h"
#include "ScriptedDialogService.h"

#include "../PdfProbe.h"
#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace gridtest {

// A sheet of the given column widths and row heights.
inline std::unique_ptr<CKXGridSheet> SheetOf(const std::vector<std::int32_t>& widths,
                                             const std::vector<std::int32_t>& heights,
                                             const char* name = "S") {
    auto s = std::make_unique<CKXGridSheet>(Cp936(name), std::int32_t(widths.size()),
                                            std::int32_t(heights.size()), 80, 19, 0);
    for (std::size_t c = 0; c < widths.size(); ++c)
        s->SetColWidth(std::int32_t(c), widths[c]);
    for (std::size_t r = 0; r < heights.size(); ++r)
        s->SetRowHeight(std::int32_t(r), heights[r]);
    return s;
}

// Every cell's text R<row>C<col>.
inline void FillNames(CKXGridSheet& s) {
    for (std::int32_t r = 0; r < s.RowCount(); ++r)
        for (std::int32_t c = 0; c < s.ColCount(); ++c)
            s.SetCellText(c, r, "R" + QByteArray::number(r) + "C" + QByteArray::number(c));
}

// wide-long.cmd: 工资表, widths 100 and 4 x 250, 122 rows, titles 1/1/1, header "第#PageNo#页
// 共#PageCount#页", footer "#SheetName# #CurDate# #CurTime#" right-aligned at 9 pt.
inline std::unique_ptr<CKXGridSheet> WideLong() {
    auto s = SheetOf({100, 250, 250, 250, 250}, std::vector<std::int32_t>(122, 19), "工资表");
    FillNames(*s);
    s->SetBorderAll(0, 0, 4, 121, 1);
    PRTPARA p = s->GetPrtPara();
    p.TopTitleRowCount = p.LeftTitleColCount = p.BottomTitleRowCount = 1;
    p.PaperHeader.Content = Cp936("第#PageNo#页 共#PageCount#页");
    p.PaperFooter.Content = Cp936("#SheetName# #CurDate# #CurTime#");
    p.PaperFooter.Align = 2;
    p.PaperFooter.FontSize = 9;
    s->SetPrtPara(p);
    return s;
}

// over-wide.cmd: W, widths 100, 1000, 100, two rows.
inline std::unique_ptr<CKXGridSheet> OverWide() {
    auto s = SheetOf({100, 1000, 100}, {19, 19}, "W");
    FillNames(*s);
    return s;
}

inline void ChangePrt(CKXGridSheet& s, const std::function<void(PRTPARA&)>& change) {
    PRTPARA p = s.GetPrtPara();
    change(p);
    s.SetPrtPara(p);
}

// The clock of the fixtures: 2026-12-12 09:05:07.
inline double FixtureNow() {
    return kx::EncodeDateTime(2026, 12, 12, 9, 5, 7);
}

// Where the printed PDFs stay for looking at afterwards.
inline QString GridPrintOutputDir() {
    const QString dir = QDir::cleanPath(QStringLiteral(KX_FIXTURE_DIR "/../test-output/grid-print"));
    QDir().mkpath(dir);
    return dir;
}

inline int FileCount(const QString& dir) {
    return static_cast<int>(QDir(dir).entryList(QDir::Files | QDir::Hidden).size());
}

// PDF printers spooling into a folder of their own, installed as the printer system, with a
// scripted dialog service and the fixtures' clock.
struct PrintRig {
    explicit PrintRig(std::vector<kx::PdfPrinter> list = {})
        : printers(std::move(list))
        , printerScope(printers)
        , dialogScope(dialogs) {
        printers.SetSpoolDir(spool.path());
    }
    ~PrintRig() { dialogs.VerifyAllUsed(); }

    // A PDF printer named `name` writing `file` in the output folder (the file removed first).
    static kx::PdfPrinter Pdf(const QString& name, const QString& file) {
        kx::PdfPrinter p;
        p.name = name;
        p.outputPath = file;
        QFile::remove(file);
        return p;
    }

    // The options dialog answered: all pages, or from..to as typed; OK clicked. A refusal leaves
    // it open, and it is then cancelled.
    void AnswerOptions(QString from = {}, QString to = {}) {
        dialogs.ExpectExec([from, to](QDialog& dlg) {
            auto& options = dynamic_cast<CPrintOption&>(dlg);
            if (!from.isNull()) {
                options.rbRange->setChecked(true);
                options.edtFrom->setText(from);
                options.edtTo->setText(to);
            }
            options.btnOk->click();
            if (options.result() != 1)
                options.done(2);
            return options.result();
        });
    }
    // Messages shown, in order.
    QStringList Shown() const {
        QStringList texts;
        for (const auto& c : dialogs.Calls())
            if (c.kind == kxtest::ScriptedDialogService::Kind::Message)
                texts << c.text;
        return texts;
    }

    QTemporaryDir spool;
    kx::PdfPrinterSystem printers;
    kx::ScopedPrinterSystem printerScope;
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService dialogScope;
    kx::FixedClock clock{FixtureNow()};
};

} // namespace gridtest
