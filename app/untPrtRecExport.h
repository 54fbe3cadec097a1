#pragma once
// Export of the print-record list: an Excel workbook, an HTML page or an RTF file, chosen by the
// extension of the target. The list hands over what it shows, as texts; the writers only lay
// them out.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct TExportColumn {
    enum TKind : std::uint8_t {
        Text = 0,
        Number = 1, // the text is a number as the list shows it
        // The text is yyyy-mm-dd, or yyyy-mm-dd hh:mm for the print time: a workbook keeps it as a
        // date cell ("yyyy-mm-dd", the time of day in its value), pages show the day.
        Date = 2,
    };
    QString Label;
    TKind Kind = Text;
};

// The visible columns in view order and the rows in list order; a missing cell is NULL.
struct TExportTable {
    std::vector<TExportColumn> Columns;
    std::vector<std::vector<std::optional<QString>>> Rows;
};

// Why an export failed (UTF-8); the target is then as it was.
class TExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TExportFormat { Workbook, Html, Rtf };
// .htm and .html an HTML page, .rtf an RTF file, any other name a workbook; case does not count.
TExportFormat ExportFormatOf(const QString& path);

// The page: UTF-8, one table with collapsed 1-pixel borders, the labels as <th>.
QByteArray HtmlOfTable(const TExportTable& table);
// The RTF text: code page 936 document, one table row per row, every cell framed, the labels
// bold, every character beyond ASCII as \uN.
QByteArray RtfOfTable(const TExportTable& table);

// The workbook, written through libKxXlsRW.so in libraryDir (the program passes the folder
// CKXXlsLibrary::BesideGridModule names): sheets "打印记录", "打印记录 (2)" … of at most 65535
// rows under the bold header, number columns as numbers, date columns as date cells in the number
// format "yyyy-mm-dd" (an empty date stays an empty cell), every cell framed.
void SaveTableAsWorkbook(const TExportTable& table, const QString& path, const QString& libraryDir);

// Writes the table in the format of path's extension. Raises TExportError.
void ExportTable(const TExportTable& table, const QString& path, const QString& libraryDir);
