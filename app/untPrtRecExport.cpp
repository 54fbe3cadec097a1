/*
 * Turns an export table into one of three files and writes it to the path. ExportTable picks the
 * format by extension through ExportFormatOf. HTML and RTF are built whole in memory by
 * HtmlOfTable and RtfOfTable, then handed to kx::SaveWholeFile. A workbook is written cell by cell
 * through the entry points of a shared library loaded at the call, which holds one workbook
 * between Initia and Fini. Every failure leaves through Fail as a TExportError carrying a readable
 * reason.
 */
#include "untPrtRecExport.h"

#include "CKXXlsLibrary.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936Lossy.h"
#include "kx/FailureReason.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Every failure path of the file ends here; toStdString gives the reason as UTF-8, which is what
// TExportError promises.
[[noreturn]] void Fail(const QString& reason) {
    throw TExportError(reason.toStdString());
}

// Only the four characters that can end text or an attribute value are replaced, and everything
// else is copied unchanged; for example "a<b & c" becomes "a&lt;b &amp; c".
QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// RTF text is 7-bit: braces and backslashes escaped, every UTF-16 unit beyond ASCII as \uN
// with N signed (so a character beyond U+FFFF is its surrogate pair) and "?" for readers that
// skip it (\uc1).
void AppendRtfText(QByteArray& out, const QString& text) {
    // An index loop rather than a range loop, so that a CR LF pair can step twice and become a
    // single \line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out += "\\u";
            out += QByteArray::number(static_cast<std::int16_t>(c));
            out += '?';
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c >= 0x20) {
            out += static_cast<char>(c);
        }
    }
}

// Column c's right edge is (c+1) × 1800 twips, so the third column ends at 5400. Every column has
// the same width.
constexpr int kRtfCellWidth = 1800; // twips, 1.25 inch

// Detail rows a workbook sheet takes under its header (65536 rows in all).
constexpr std::size_t kWorkbookRowsPerSheet = 65535;
// Pixels; the library keeps 96 x 32 = 3072 units, 12 characters.
constexpr std::int32_t kWorkbookColWidth = 96;
// The cell kinds passed to SetCellValue; XlsKind maps a column's kind onto them.
constexpr std::int32_t kXlsNumber = 1;
constexpr std::int32_t kXlsText = 2;
constexpr std::int32_t kXlsDateTime = 3;
constexpr char kXlsDateFormat[] = "yyyy-mm-dd";

std::int32_t XlsKind(TExportColumn::TKind kind) {
    switch (kind) {
    case TExportColumn::Number:
        return kXlsNumber;
    case TExportColumn::Date:
        return kXlsDateTime;
    default:
        return kXlsText;
    }
}

// What a page shows of a cell: a date column shows the day alone, as a workbook's date cell does.
QString ShownText(const TExportColumn& column, const QString& text) {
    // For "yyyy-mm-dd hh:mm", left(10) keeps "yyyy-mm-dd". A text already ten characters or
    // shorter is kept whole.
    return column.Kind == TExportColumn::Date ? text.left(10) : text;
}

// A null cells pointer writes the header row, with the labels centred and bold. Otherwise it
// writes a detail row with number columns right-aligned. A NULL cell, or a cell past a short row's
// end, still gets its framed empty cell, so every row has as many cells as the header.
void AppendRtfRow(QByteArray& out, const std::vector<TExportColumn>& columns,
                  const std::vector<std::optional<QString>>* cells) {
    // Row definition first: the gap, then for each column its four borders and its right edge. The
    // cell contents follow in the same order.
    out += "\\trowd\\trgaph60\\trleft0";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\"
               "brdrw10";
        out += "\\cellx" + QByteArray::number(static_cast<int>(c + 1) * kRtfCellWidth);
    }
    out += "\r\n";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        out += "\\pard\\intbl";
        if (!cells) {
            out += "\\qc {\\b ";
            AppendRtfText(out, columns[c].Label);
            out += '}';
        } else {
            if (columns[c].Kind == TExportColumn::Number)
                out += "\\qr";
            out += ' ';
            if (c < cells->size() && (*cells)[c])
                AppendRtfText(out, ShownText(columns[c], *(*cells)[c]));
        }
        out += "\\cell\r\n";
    }
    out += "\\row\r\n";
}

// SaveWholeFile answers a failure reason, or nothing on success; the reason is wrapped with the
// path.
void SaveText(const QByteArray& bytes, const QString& path) {
    if (const std::optional<QString> failure = kx::SaveWholeFile(path, bytes))
        Fail(QStringLiteral("无法写入文件%1：%2").arg(path, *failure));
}

} // namespace

TExportFormat ExportFormatOf(const QString& path) {
    // Only the part after the last dot counts, lower-cased: "rec.HTML" and "a.tar.htm" give Html,
    // and a name with no extension gives Workbook.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return TExportFormat::Html;
    if (suffix == QLatin1String("rtf"))
        return TExportFormat::Rtf;
    return TExportFormat::Workbook;
}

QByteArray HtmlOfTable(const TExportTable& table) {
    // The labels and every cell go through HtmlEscaped. pre-wrap keeps a cell's spaces and line
    // breaks as they are.
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>打印记录</title>\n"
        "<style>\ntable { border-collapse: collapse; }\n"
        "th, td { border: 1px solid #000; padding: 2px 4px; white-space: pre-wrap; }\n"
        "th { font-weight: bold; }\ntd.n { text-align: right; }\n</style>\n</head>\n<body>\n<table>\n<tr>");
    for (const TExportColumn& c : table.Columns)
        html += QStringLiteral("<th>") + HtmlEscaped(c.Label) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const auto& row : table.Rows) {
        html += QStringLiteral("<tr>");
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            html += table.Columns[c].Kind == TExportColumn::Number ? QStringLiteral("<td class=\"n\">")
                                                                   : QStringLiteral("<td>");
            if (c < row.size() && row[c])
                html += HtmlEscaped(ShownText(table.Columns[c], *row[c]));
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    // UTF-8 bytes, matching the meta charset declared at the top.
    return html.toUtf8();
}

QByteArray RtfOfTable(const TExportTable& table) {
    // The font name is 宋体 in code page 936.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                     "\\'cb\\'ce\\'cc\\'e5;}}\\uc1\r\n\\f0\\fs21\r\n";
    // With no columns, no table is written at all, only the closing paragraph.
    if (!table.Columns.empty()) {
        AppendRtfRow(out, table.Columns, nullptr);
        for (const auto& row : table.Rows)
            AppendRtfRow(out, table.Columns, &row);
    }
    // The final paragraph ends the table and closes the document group.
    out += "\\pard\\par\r\n}\r\n";
    return out;
}

void SaveTableAsWorkbook(const TExportTable& table, const QString& path, const QString& libraryDir) {
    // The library file name is fixed; only its folder comes from the caller.
    const std::filesystem::path file =
        std::filesystem::path(QFile::encodeName(libraryDir).toStdString()) / "libKxXlsRW.so";
    const std::unique_ptr<CKXXlsLibrary> library = CKXXlsLibrary::Load(file);
    if (!library)
        Fail(QStringLiteral("无法加载 Excel 交换库：%1").arg(QFile::decodeName(file.c_str())));
    const CKXXlsApi& api = library->Api();
    // Every entry point is checked before Initia. A library lacking any of them fails without a
    // workbook ever being opened.
    const std::pair<bool, const char*> needed[] = {
        {api.Initia != nullptr, "Initia"},
        {api.Fini != nullptr, "Fini"},
        {api.AddSheet != nullptr, "AddSheet"},
        {api.SetSheetName != nullptr, "SetSheetName"},
        {api.SetCellValue != nullptr, "SetCellValue"},
        {api.SetFont != nullptr, "SetFont"},
        {api.SetBorder != nullptr, "SetBorder"},
        {api.SetColWidth != nullptr, "SetColWidth"},
        {api.SetNumberFormat != nullptr, "SetNumberFormat"},
        {api.Save != nullptr, "Save"},
    };
    for (const auto& [found, name] : needed)
        if (!found)
            Fail(QStringLiteral("Excel 交换库缺少函数 %1").arg(QLatin1String(name)));

    // The guard is made right after Initia, so Fini also runs when a later Fail throws.
    api.Initia(1);
    // The library holds one workbook for the process: Fini drops it however this ends.
    const std::unique_ptr<const CKXXlsApi, void (*)(const CKXXlsApi*)> workbook(
        &api, [](const CKXXlsApi* a) { a->Fini(); });
    kx::Cp936LossyConverter cp936;
    // Converts each text to code page 936 bytes for the library; the converter is lossy, so such a
    // call never fails.
    const auto bytes = [&cp936](const QString& text) {
        return cp936.fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<std::size_t>(text.size())));
    };
    const std::string sheetName = bytes(QStringLiteral("打印记录"));
    const std::string fontName = bytes(QStringLiteral("宋体"));
    // With no columns lastCol is -1. The column loops then never run, and the formatting block is
    // skipped.
    const int lastCol = static_cast<int>(table.Columns.size()) - 1;
    const std::size_t total = table.Rows.size();
    std::size_t first = 0;
    int sheetNo = 1;
    // A do-while loop, so an empty table still gets one sheet with its header row. For example,
    // 70000 rows give sheets of 65535 and 4465 rows.
    do {
        const std::size_t count = std::min(total - first, kWorkbookRowsPerSheet);
        void* sheet = nullptr;
        api.AddSheet(&sheet);
        if (!sheet)
            Fail(QStringLiteral("Excel 交换库无法增加工作表"));
        // The first sheet is plain "打印记录", and later ones get " (2)", " (3)" and so on appended to
        // the converted bytes.
        const std::string name = sheetNo == 1 ? sheetName : sheetName + " (" + std::to_string(sheetNo) + ")";
        api.SetSheetName(sheet, name.c_str());
        for (int c = 0; c <= lastCol; ++c)
            api.SetCellValue(sheet, c, 0, kXlsText,
                             bytes(table.Columns[static_cast<std::size_t>(c)].Label).c_str());
        for (std::size_t i = 0; i < count; ++i) {
            const auto& row = table.Rows[first + i];
            // Row 0 of each sheet is the header, so detail rows restart at 1 on every sheet.
            const int r = static_cast<int>(i) + 1;
            for (int c = 0; c <= lastCol && static_cast<std::size_t>(c) < row.size(); ++c) {
                const auto& cell = row[static_cast<std::size_t>(c)];
                // A NULL cell is never written and stays empty in the sheet; an empty string is
                // still written with the column's kind.
                if (!cell)
                    continue;
                api.SetCellValue(sheet, c, r, XlsKind(table.Columns[static_cast<std::size_t>(c)].Kind),
                                 bytes(*cell).c_str());
            }
        }
        if (lastCol >= 0) {
            const int lastRow = static_cast<int>(count);
            // Applies to the header row alone, columns 0 to lastCol.
            api.SetFont(sheet, 0, 0, lastCol, 0, 134, fontName.c_str(), 0, 1, 0, 0, 0);
            // A border call draws a rectangle's outline: columns, then rows, give every cell
            // its four sides.
            for (int c = 0; c <= lastCol; ++c) {
                api.SetBorder(sheet, c, 0, c, lastRow, 1, 1, 1, 1);
                api.SetColWidth(sheet, c, kWorkbookColWidth);
                // The date format covers only the detail rows 1 to lastRow, and is skipped on a
                // sheet without rows.
                if (table.Columns[static_cast<std::size_t>(c)].Kind == TExportColumn::Date && lastRow > 0)
                    api.SetNumberFormat(sheet, c, 1, c, lastRow, kXlsDateFormat);
            }
            for (int r = 0; r <= lastRow; ++r)
                api.SetBorder(sheet, 0, r, lastCol, r, 1, 1, 1, 1);
        }
        first += count;
        ++sheetNo;
    } while (first < total);

    // errno is cleared first and read straight after Save, so that the value belongs to Save
    // rather than to an earlier or later call.
    errno = 0;
    const std::int32_t status = api.Save(QFile::encodeName(path).constData());
    const int error = errno; // why the file could not be written
    // Save answers 0 on success. XlsReason builds the text from the status together with the saved
    // errno.
    if (status != 0)
        Fail(QStringLiteral("无法写入文件%1：%2")
                 .arg(path, QString::fromStdString(kx::XlsReason(status, error))));
}

// Raises whatever the chosen writer raises; the switch covers each TExportFormat value.
void ExportTable(const TExportTable& table, const QString& path, const QString& libraryDir) {
    switch (ExportFormatOf(path)) {
    case TExportFormat::Html:
        SaveText(HtmlOfTable(table), path);
        break;
    case TExportFormat::Rtf:
        SaveText(RtfOfTable(table), path);
        break;
    case TExportFormat::Workbook:
        SaveTableAsWorkbook(table, path, libraryDir);
        break;
    }
}
