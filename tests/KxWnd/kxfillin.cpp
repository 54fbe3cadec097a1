// kxfillin: fills in a template without any window, for scripts and reviewers.
//
//   kxfillin [--today D] [--values F] [--clear] [--dump] [--pdf OUT --dpi N --offset X Y] TEMPLATE
//
// --dump prints the print record as "kind TAB name TAB value TAB extra" lines (code page 936,
// with \\ \t \r \n escaped); --values reads that format, records separated by an empty line,
// and fills in and prints one page per record. Exit codes: 0; 1 the template did not load;
// 2 a value was refused.
#include "untKxFillInDoc.h"

#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/FontSubstitutes.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

// Turns backslash, tab, CR and LF into two-character escapes so a value never breaks the
// tab-and-newline layout of a dump line; for example a tab inside a value becomes backslash
// followed by t. Unescape reverses it.
QByteArray Escape(const QByteArray& in) {
    QByteArray out;
    for (char c : in) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A backslash followed by t, r or n gives that control character, and any other following
// character is kept as it is, so a doubled backslash gives one backslash. A lone backslash at the
// very end is copied literally.
QByteArray Unescape(const QByteArray& in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

// Lines are split on LF only, and an empty line closes the current record; runs of empty lines
// never produce empty records. Missing fields read as empty, a non-numeric kind reads as 0, and
// the kind is cut to 8 bits, so 300 becomes 44.
std::vector<TKxPrintRecord> ReadRecords(const QByteArray& data) {
    std::vector<TKxPrintRecord> records;
    TKxPrintRecord current;
    for (const QByteArray& line : data.split('\n')) {
        if (line.isEmpty()) {
            if (!current.empty())
                records.push_back(std::move(current));
            // The vector was just moved from, so it is cleared to reuse it in a known empty state.
            current.clear();
            continue;
        }
        const QList<QByteArray> f = line.split('\t');
        TKxItemValue v;
        v.ItemKind = static_cast<std::uint8_t>(f.value(0).toInt());
        v.Name = Unescape(f.value(1));
        v.Value = Unescape(f.value(2));
        v.Extra = Unescape(f.value(3));
        current.push_back(std::move(v));
    }
    if (!current.empty())
        records.push_back(std::move(current));
    return records;
}

// Writes one line per item in the order GetItemValues gives, in exactly the format ReadRecords
// parses, so a dump can be edited and fed back with --values. The bytes are written raw, with no
// text conversion.
void Dump(const TKxFillInDoc& doc) {
    TKxPrintRecord list;
    doc.GetItemValues(list);
    QByteArray out;
    for (const TKxItemValue& v : list)
        out += QByteArray::number(v.ItemKind) + '\t' + Escape(v.Name) + '\t' + Escape(v.Value) + '\t' +
               Escape(v.Extra) + '\n';
    std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
}

// Exit code 64 marks bad arguments; main also returns it when the values file cannot be opened.
int Usage() {
    std::cerr << "usage: kxfillin [--today D] [--values F] [--clear] [--dump] "
                 "[--pdf OUT --dpi N --offset X Y] TEMPLATE\n";
    return 64;
}

// Scripts read stderr for the load message: Qt's notes about the environment (a missing
// runtime directory under root) must not come first.
void QuietEnvironmentNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    // Every other message is formatted the usual Qt way and written to stderr.
    std::cerr << qFormatLogMessage(type, context, text).toStdString() << '\n';
}

} // namespace

int main(int argc, char** argv) {
    // Runs without a display unless the caller chose a platform. This must happen before
    // QGuiApplication is constructed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Installed before the application object exists, so notes printed while it starts up are
    // filtered too.
    qInstallMessageHandler(QuietEnvironmentNotes);
    QGuiApplication app(argc, argv);
    kx::InstallFontSubstitutes();

    std::optional<double> today;
    QString valuesFile, pdfFile, templateFile;
    bool clear = false, dump = false;
    int dpi = 96, xOff = 0, yOff = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument by advancing i. It returns null at the end of the list,
        // so an option given without its value leads to Usage.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--today") {
            const char* d = next();
            const std::optional<std::int32_t> days = d ? kx::ParseDate(d) : std::nullopt;
            if (!days)
                return Usage();
            today = *days;
        } else if (a == "--values") {
            const char* f = next();
            if (!f)
                return Usage();
            valuesFile = QString::fromLocal8Bit(f);
        } else if (a == "--clear") {
            clear = true;
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--pdf") {
            const char* f = next();
            if (!f)
                return Usage();
            pdfFile = QString::fromLocal8Bit(f);
        } else if (a == "--dpi") {
            const char* n = next();
            // atoi gives 0 for text that is not a number, so both "abc" and "0" are refused along
            // with negative values.
            if (!n || (dpi = std::atoi(n)) <= 0)
                return Usage();
        } else if (a == "--offset") {
            const char* x = next();
            const char* y = next();
            if (!x || !y)
                return Usage();
            xOff = std::atoi(x);
            yOff = std::atoi(y);
        } else if (!a.empty() && a[0] != '-' && templateFile.isEmpty()) {
            templateFile = QString::fromLocal8Bit(a.c_str());
        } else {
            return Usage();
        }
    }
    if (templateFile.isEmpty())
        return Usage();

    // Built only when --today was given, and kept alive until main returns, so it spans loading,
    // filling in and painting.
    std::optional<kx::FixedClock> clock;
    if (today)
        clock.emplace(*today);

    TKxFillInDoc doc;
    QString message;
    if (!doc.LoadFromFile(templateFile, &message)) {
        std::cerr << message.toStdString() << '\n';
        return 1;
    }
    // Applied after loading and before any record is set, so records fill in a cleared template.
    if (clear)
        doc.ClearValues();

    std::vector<TKxPrintRecord> records;
    if (!valuesFile.isEmpty()) {
        QFile f(valuesFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << f.errorString().toStdString() << '\n';
            return 64;
        }
        records = ReadRecords(f.readAll());
    }

    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    if (!pdfFile.isEmpty()) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfFile);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setFullPage(false);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printer->setResolution(dpi); // before begin()
        if (!painter.begin(printer.get())) {
            std::cerr << "cannot write " << pdfFile.toStdString() << '\n';
            return 1;
        }
        // Lets the document draw at 96 units per inch whatever the resolution is; with --dpi 300
        // the factor is 300/96 = 3.125.
        painter.scale(dpi / 96.0, dpi / 96.0);
    }
    // Every page after the first is preceded by an empty line in the dump (the record separator
    // ReadRecords expects) and by a new PDF page.
    auto page = [&](bool first) {
        if (dump) {
            if (!first)
                std::fputc('\n', stdout);
            Dump(doc);
        }
        if (printer) {
            if (!first)
                printer->newPage();
            doc.PaintTo(painter, xOff, yOff);
        }
    };

    int rc = 0;
    // Without records, one page shows the template's own values, or cleared ones with --clear.
    if (records.empty()) {
        page(true);
    } else {
        for (std::size_t r = 0; r < records.size(); ++r) {
            try {
                // The first refused record stops the loop with exit code 2. Pages already painted
                // stay, because the painter is still ended below.
                doc.SetItemValues(records[r]);
            } catch (const std::exception& e) {
                std::cerr << e.what() << '\n';
                rc = 2;
                break;
            }
            page(r == 0);
        }
    }
    // Ending the painter finishes the PDF file.
    if (printer)
        painter.end();
    return rc;
}
