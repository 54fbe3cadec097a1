// bathprint-driver: drives the batch-print wizard and its print dialog offscreen, for acceptance
// scripts and the benchmark.
//
//   bathprint-driver --root DIR --id ID --name NAME --template FILE.tpl --xls FILE.xls
//                    [--map auto|none] [--rows all|selection] [--today yyyy-mm-dd] --pdf OUT.pdf [--times]
//
// The wizard loads the workbook through "浏览", maps value-list row k to "列 <k>" (auto) or
// nothing (none), answers the print question with Yes (all) or No (selection), and the print
// dialog prints on a PDF printer writing OUT.pdf with 居中, 根据模板确定 and 正向, no margins.
// The records go to the table ID under DIR (recdb-driver create makes it). The grid control must
// be registered (kxregsvr) in the registry KXCOM_REGISTRY names.
// --times prints how long reading the workbook, building the records, printing, storing and all
// of it took, one "LABEL SECONDS" line each. Exit 0 when the rows were printed and stored; 1 with the
// messages shown otherwise; 2 for a wrong command line.
#include "AnsweringDialogService.h"
#include "KxPrinters.h"
#include "untBathPrt.h"
#include "untMessage.h"
#include "untPrint.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/AtomicFile.h"
#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <optional>

namespace {

constexpr char kPrinter[] = "PDF";

// Answers the wizard's dialogs as the options say and keeps every message; notes when printing
// starts and ends.
class DriverDialogs final : public kxtest::AnsweringDialogService {
public:
    bool AllRows = true;
    int PrintResult = -1;
    qint64 PrintStart = -1; // ms of the clock below
    qint64 PrintEnd = -1;
    QElapsedTimer Clock;

    DriverDialogs() {
        OnExec = [this](QDialog& dlg) {
            if (auto* print = qobject_cast<TfrmPrint*>(&dlg))
                return Print(*print);
            if (auto* memo = dlg.findChild<QPlainTextEdit*>())
                Messages << memo->toPlainText();
            return 1;
        };
    }
    // The print question: Yes prints every row, No the selected ones.
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        if (buttons.testFlag(QMessageBox::Cancel))
            return AllRows ? QMessageBox::Yes : QMessageBox::No;
        return AnsweringDialogService::Message(parent, icon, caption, text, buttons, defaultButton);
    }

private:
    int Print(TfrmPrint& print) {
        PrintStart = Clock.elapsed();
        print.show();
        print.cboxPrinter->setCurrentIndex(print.cboxPrinter->findText(QLatin1String(kPrinter)));
        print.cboxPaperEntryMode->setCurrentIndex(0);
        print.cboxPrintExtent->setCurrentIndex(2);
        print.rbPortrait->setChecked(true);
        print.edtLeftMargin->setText(QStringLiteral("0"));
        print.edtTopMargin->setText(QStringLiteral("0"));
        print.btnPrt->click();
        if (print.isVisible())
            print.done(prClosed);
        PrintResult = print.result();
        PrintEnd = Clock.elapsed();
        return PrintResult;
    }
};

int Usage() {
    std::fputs(
        "usage: bathprint-driver --root DIR --id ID --name NAME --template FILE.tpl --xls FILE.xls\n"
        "         [--map auto|none] [--rows all|selection] [--today yyyy-mm-dd] --pdf OUT.pdf [--times]\n",
        stderr);
    return 2;
}

int Run(const QStringList& args) {
    QString root, id, name, tpl, xls, pdf, map = QStringLiteral("auto"), rows = QStringLiteral("all");
    std::optional<kx::FixedClock> clock;
    bool times = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--times")) {
            times = true;
            continue;
        }
        if (i + 1 >= args.size())
            return Usage();
        const QString& v = args[++i];
        if (a == QLatin1String("--root"))
            root = v;
        else if (a == QLatin1String("--id"))
            id = v;
        else if (a == QLatin1String("--name"))
            name = v;
        else if (a == QLatin1String("--template"))
            tpl = v;
        else if (a == QLatin1String("--xls"))
            xls = v;
        else if (a == QLatin1String("--pdf"))
            pdf = v;
        else if (a == QLatin1String("--map"))
            map = v;
        else if (a == QLatin1String("--rows"))
            rows = v;
        else if (a == QLatin1String("--today")) {
            const auto day = kx::ParseDate(v.toStdString());
            if (!day)
                return Usage();
            clock.emplace(*day + 0.5); // noon
        } else
            return Usage();
    }
    if (root.isEmpty() || id.isEmpty() || tpl.isEmpty() || xls.isEmpty() || pdf.isEmpty() ||
        (map != QLatin1String("auto") && map != QLatin1String("none")) ||
        (rows != QLatin1String("all") && rows != QLatin1String("selection")))
        return Usage();

    SetAppRoot(root);
    SetDataDir();
    DriverDialogs dialogs;
    kx::ScopedDialogService scope(dialogs);
    dialogs.OpenPath = xls;
    dialogs.AllRows = rows == QLatin1String("all");
    kx::PdfPrinter printer;
    printer.name = QLatin1String(kPrinter);
    printer.outputPath = pdf;
    TKxPrinter printers(std::make_unique<kx::PdfPrinterSystem>(std::vector<kx::PdfPrinter>{printer}));

    TfrmBathPrt frm(nullptr, printers);
    frm.TempName = name;
    frm.FileId = id;
    frm.TempFile = tpl;
    frm.show();
    dialogs.Clock.start();
    frm.btnBrowseClick();
    const qint64 read = dialogs.Clock.elapsed();
    if (map == QLatin1String("auto"))
        for (int k = 0; k < static_cast<int>(frm.ItemList().size()) && k < frm.DataCols().size(); ++k)
            frm.SetChosenColumn(k, frm.DataCols()[k]);
    frm.btnBeginPrtClick();
    const qint64 end = dialogs.Clock.elapsed();

    for (const QString& m : dialogs.Messages)
        std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    if (times && dialogs.PrintStart >= 0) {
        const std::pair<const char*, qint64> parts[] = {{"read", read},
                                                        {"records", dialogs.PrintStart - read},
                                                        {"print", dialogs.PrintEnd - dialogs.PrintStart},
                                                        {"store", end - dialogs.PrintEnd},
                                                        {"total", end}};
        for (const auto& [label, ms] : parts)
            std::printf("%s %.3f\n", label, ms / 1000.0);
    }
    return dialogs.Messages.isEmpty() && dialogs.PrintResult == prPrinted ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    int rc = 1;
    try {
        rc = Run(QApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    CloseDataConnection();
    return rc;
}
