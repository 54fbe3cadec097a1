#include "untPrtRecExport.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw TExportError(reason.toStdString());
}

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

constexpr int kRtfCellWidth = 1800; // twips, 1.25 inch

void AppendRtfRow(QByteArray& out, const std::vector<TExportColumn>& columns,
                  const std::vector<std::optional<QString>>* cells) {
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
                AppendRtfText(out, *(*cells)[c]);
        }
        out += "\\cell\r\n";
    }
    out += "\\row\r\n";
}

void SaveText(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(QStringLiteral("无法写入文件%1：%2").arg(path, file.errorString()));
}

} // namespace

TExportFormat ExportFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return TExportFormat::Html;
    if (suffix == QLatin1String("rtf"))
        return TExportFormat::Rtf;
    return TExportFormat::Workbook;
}

QByteArray HtmlOfTable(const TExportTable& table) {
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
                html += HtmlEscaped(*row[c]);
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

QByteArray RtfOfTable(const TExportTable& table) {
    // The font name is 宋体 in code page 936.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                     "\\'cb\\'ce\\'cc\\'e5;}}\\uc1\r\n\\f0\\fs21\r\n";
    if (!table.Columns.empty()) {
        AppendRtfRow(out, table.Columns, nullptr);
        for (const auto& row : table.Rows)
            AppendRtfRow(out, table.Columns, &row);
    }
    out += "\\pard\\par\r\n}\r\n";
    return out;
}

void SaveTableAsWorkbook(const TExportTable&, const QString&, const QString&) {
    // The workbook goes through the exchange library's binding, which the grid module brings.
    Fail(QStringLiteral("本版本尚不能导出 Excel 工作簿，请导出为网页文件或 RTF 文件"));
}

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
