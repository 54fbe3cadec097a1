// The legacy grid file reader: bounded, into a temporary object.
#include "untKXGridFile.h"

#include "kx/AtomicSave.h"
#include "kx/ByteStream.h"
#include "kx/FailureReason.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The first string of every file must equal this; a default-built TKXGridFile starts with it as
// its Signature.
constexpr char kSignature[] = "KXGrid 1.0";
constexpr char kFormatMessage[] = "文件格式不正确（也许是版本不正确），请检查";
constexpr std::int32_t kMaxRows = 65536; // what a grid sheet can hold
// Sheet() rejects a column count above this before sizing anything by it.
constexpr std::int32_t kMaxCols = 256;

// Smallest bytes of one list entry: a count is checked against the bytes left before its list is
// read, so no count can make the reader allocate more than the file could fill.
constexpr std::size_t kSheetBytes = 215;
// Each minimum counts fixed fields only, with each string at its 4-byte length. A pick list is a
// name length and an item count (8), an area a length and two i32 (12), a script two lengths and a
// flag byte (9), an alias two lengths and two i32 (16), and a pair two lengths (8).
constexpr std::size_t kFontBytes = 39;
constexpr std::size_t kAreaBytes = 12;
// One i32: a row height, a column width, or the Value ahead of a row's cells.
constexpr std::size_t kSizeBytes = 4;
constexpr std::size_t kCellBytes = 43;
constexpr std::size_t kPickListBytes = 8;
constexpr std::size_t kPickItemBytes = 4;
constexpr std::size_t kScriptBytes = 9;
constexpr std::size_t kAliasBytes = 16;
constexpr std::size_t kPairBytes = 8;
constexpr std::size_t kFaceNameBytes = 32;

// Every format failure carries the same user message; only the kind tells them apart.
[[noreturn]] void Fail(EKXGridFileError::Kinds kind) {
    throw EKXGridFileError(kind, kFormatMessage);
}

QByteArray ReadWhole(QIODevice& stream) {
    // A seekable device shows its remaining size up front, so an oversize file fails before any
    // read; a sequential one is caught by the check inside the loop.
    if (!stream.isSequential() && stream.size() - stream.pos() > TKXGridFile::kMaxFileBytes)
        Fail(EKXGridFileError::TooLarge);
    QByteArray data;
    // Reads go in 1 MiB chunks (1 << 20 bytes) into one buffer.
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const qint64 n = stream.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (n < 0) {
            // errno is taken at once, before later calls can change it, and falls back to EIO when
            // the read set none.
            const int error = errno;
            const auto* file = qobject_cast<const QFileDevice*>(&stream);
            throw EKXGridFileError(EKXGridFileError::CannotOpen,
                                   "打开文件失败：" +
                                       (file ? file->fileName().toStdString() : std::string()) + "\r\n" +
                                       kx::ErrnoReason(error != 0 ? error : EIO));
        }
        if (n == 0)
            return data;
        // Checked before appending, so data never grows past kMaxFileBytes.
        if (data.size() + n > TKXGridFile::kMaxFileBytes)
            Fail(EKXGridFileError::TooLarge);
        data.append(chunk.data(), static_cast<qsizetype>(n));
    }
}

} // namespace

// Reads the file's records in order. Damage raises kx::FormatError (a short read, a negative
// count, a count the bytes left cannot hold); LoadFromStream turns it into Damaged.
class TKXGridFileReader {
public:
    explicit TKXGridFileReader(std::string_view bytes)
        : in_(bytes) {}

    // Sections come in a fixed order: signature, header texts, sheets, pick lists, scripts, cell
    // aliases, then name pairs. Each list count is checked against the bytes left before its loop,
    // which keeps every reserve bounded.
    TKXGridFile Read() {
        TKXGridFile file;
        file.Signature = String();
        if (file.Signature != kSignature)
            Fail(EKXGridFileError::BadSignature);
        for (QByteArray& text : file.HeaderTexts)
            text = String();
        const std::int32_t sheets = Count(kSheetBytes);
        file.sheets_.reserve(static_cast<std::size_t>(sheets));
        for (std::int32_t i = 0; i < sheets; ++i)
            file.sheets_.push_back(Sheet());
        const std::int32_t lists = Count(kPickListBytes);
        for (std::int32_t i = 0; i < lists; ++i) {
            TKXGridPickItem list;
            list.Name = String();
            const std::int32_t items = Count(kPickItemBytes);
            list.Items.reserve(static_cast<std::size_t>(items));
            for (std::int32_t k = 0; k < items; ++k)
                list.Items.push_back(String());
            file.PickLists.push_back(std::move(list));
        }
        const std::int32_t scripts = Count(kScriptBytes);
        for (std::int32_t i = 0; i < scripts; ++i) {
            TKXGridScript script;
            script.Text1 = OptionalText();
            script.Flag = in_.u8();
            script.Text2 = OptionalText();
            file.Scripts.push_back(std::move(script));
        }
        const std::int32_t aliases = Count(kAliasBytes);
        for (std::int32_t i = 0; i < aliases; ++i) {
            TKXGridCellAlias alias;
            alias.CellAddress = String();
            alias.AliasName = String();
            alias.Value1 = in_.i32();
            alias.Value2 = in_.i32();
            file.CellAliases.push_back(std::move(alias));
        }
        const std::int32_t pairs = Count(kPairBytes);
        for (std::int32_t i = 0; i < pairs; ++i) {
            // Pairs are read only to step past them; their strings are not kept.
            String();
            String();
        }
        return file;
    }

private:
    // A negative count is damage.
    QByteArray String() {
        const std::int32_t n = in_.i32();
        if (n < 0)
            throw kx::FormatError("negative string length");
        return kx::ToQByteArray(in_.bytes(static_cast<std::size_t>(n)));
    }
    // Bytes follow only for a count above 0.
    QByteArray OptionalText() {
        const std::int32_t n = in_.i32();
        // A zero or negative length yields an empty text and consumes no bytes, whereas String
        // treats a negative length as damage.
        return n > 0 ? kx::ToQByteArray(in_.bytes(static_cast<std::size_t>(n))) : QByteArray();
    }
    // A list count: never negative, and entries of at least entryBytes each must fit the bytes left.
    std::int32_t Count(std::size_t entryBytes) {
        const std::int32_t n = in_.i32();
        CheckFits(n, entryBytes);
        return n;
    }
    void CheckFits(std::int32_t n, std::size_t entryBytes) const {
        if (n < 0)
            throw kx::FormatError("negative count");
        // The product is formed in 64 bits so it cannot wrap: 2,147,483,647 entries of 43 bytes
        // exceed 32 bits but still compare correctly here. For example, 1,000 sheets need 215,000
        // bytes, so with 10,000 bytes left the count is refused.
        if (static_cast<std::uint64_t>(n) * entryBytes > in_.remaining())
            throw kx::FormatError("count beyond the bytes left");
    }

    TKXGridPrintParameter PrintParameter() {
        TKXGridPrintParameter p;
        p.Value1 = in_.i16();
        p.PaperCode = in_.i16();
        p.Value2 = in_.i16();
        p.PaperWidth = in_.i32();
        p.PaperHeight = in_.i32();
        p.Value3 = in_.i16();
        p.Value4 = in_.i16();
        p.Text1 = String();
        p.Text2 = String();
        p.Flag1 = in_.u8();
        p.Flag2 = in_.u8();
        p.LogFont1 = kx::ToQByteArray(in_.bytes(TKXGridPrintParameter::kLogFontBytes));
        p.LogFont2 = kx::ToQByteArray(in_.bytes(TKXGridPrintParameter::kLogFontBytes));
        for (std::int16_t& m : p.Margins)
            m = in_.i16();
        for (std::uint8_t& f : p.Flags)
            f = in_.u8();
        return p;
    }

    TKXGridFontStyle Font() {
        TKXGridFontStyle font;
        const std::string_view face = in_.bytes(kFaceNameBytes);
        // The face field is a fixed 32 bytes. The name ends at the first NUL, or spans all 32
        // bytes when there is none, since find returns npos and substr then keeps the whole view.
        font.FaceName = kx::ToQByteArray(face.substr(0, face.find('\0')));
        font.Size = in_.f32();
        for (std::uint8_t& s : font.Styles)
            s = in_.u8();
        return font;
    }

    void ReadCell(TKXGridSheet& sheet, std::int32_t row, std::int32_t col, TKXGridCell& cell) {
        for (std::uint8_t& f : cell.Flags5)
            f = in_.u8();
        for (std::uint8_t& f : cell.Flags2)
            f = in_.u8();
        cell.FontIndex = in_.i32();
        // Index 0 is the built-in font every sheet starts with, so the file's own fonts sit from
        // index 1 on. An index outside the list leaves Font unset and counts no use.
        if (cell.FontIndex >= 0 && static_cast<std::size_t>(cell.FontIndex) < sheet.Fonts.size()) {
            cell.Font = cell.FontIndex;
            ++sheet.Fonts[static_cast<std::size_t>(cell.Font)].UseCount;
        }
        cell.TextColor = in_.u32();
        cell.BackColor = in_.u32();
        for (std::int16_t& v : cell.Values)
            v = in_.i16();
        cell.Value = in_.i16();
        cell.LinkRow = in_.i32();
        cell.LinkCol = in_.i16();
        // Only a cell already read: an earlier row, or an earlier column of this row.
        cell.Linked = cell.LinkRow >= 0 && cell.LinkCol >= 0 && cell.LinkCol < sheet.colCount_ &&
                      (cell.LinkRow < row || (cell.LinkRow == row && cell.LinkCol < col));
        // Any length the bytes left hold is read whole.
        cell.Text = OptionalText();
        cell.Flags3[0] = in_.u8();
        cell.Flags3[1] = in_.u8();
        cell.PickKind = in_.u8();
        cell.PickIndex = in_.i32();
        // The pick lists follow the sheets: none has been read while cells are.
        if ((cell.PickKind == 1 || cell.PickKind == 2) && cell.PickIndex >= 0 &&
            cell.PickIndex < pickListsRead_)
            cell.PickList = cell.PickIndex;
        cell.LastFlag = in_.u8();
    }

    TKXGridSheet Sheet() {
        TKXGridSheet sheet;
        sheet.name_ = String();
        sheet.Text2 = String();
        sheet.PrintParameter = PrintParameter();
        const std::int32_t fonts = Count(kFontBytes);
        // Reserves room beyond the built-in font already in the list.
        sheet.Fonts.reserve(sheet.Fonts.size() + static_cast<std::size_t>(fonts));
        for (std::int32_t i = 0; i < fonts; ++i)
            sheet.Fonts.push_back(Font());
        const std::int32_t areas = Count(kAreaBytes);
        sheet.Areas.reserve(static_cast<std::size_t>(areas));
        for (std::int32_t i = 0; i < areas; ++i) {
            TKXGridExtendArea area;
            area.Text = String();
            area.Value1 = in_.i32();
            area.Value2 = in_.i32();
            sheet.Areas.push_back(std::move(area));
        }
        const std::int32_t rows = in_.i32();
        const std::int32_t cols = in_.i32();
        // Both dimensions are bounded before any vector is sized by them.
        if (rows < 0 || cols < 0 || rows > kMaxRows || cols > kMaxCols)
            throw kx::FormatError("no grid sheet has that many rows or columns");
        sheet.colCount_ = cols;
        for (std::int32_t& v : sheet.Values1)
            v = in_.i32();
        for (std::int32_t& v : sheet.Selection)
            v = in_.i32();
        for (std::int32_t& v : sheet.Values2)
            v = in_.i32();
        // Each fit check comes before its resize, so no vector grows past what the remaining bytes
        // could fill.
        CheckFits(rows, kSizeBytes);
        sheet.rowHeights_.resize(static_cast<std::size_t>(rows));
        for (std::int32_t& h : sheet.rowHeights_)
            h = in_.i32();
        CheckFits(cols, kSizeBytes);
        sheet.colWidths_.resize(static_cast<std::size_t>(cols));
        for (std::int32_t& w : sheet.colWidths_)
            w = in_.i32();
        // A row needs its 4-byte Value plus 43 bytes per cell. At 256 columns that is 4 + 43 × 256
        // = 11,012 bytes a row, and the row count times that must fit in the bytes left.
        CheckFits(rows, kSizeBytes + kCellBytes * static_cast<std::size_t>(cols));
        sheet.rows_.reserve(static_cast<std::size_t>(rows));
        for (std::int32_t r = 0; r < rows; ++r) {
            TKXGridRow& row = sheet.rows_.emplace_back();
            row.Value = in_.i32();
            row.Cells.resize(static_cast<std::size_t>(cols));
            for (std::int32_t c = 0; c < cols; ++c)
                ReadCell(sheet, r, c, row.Cells[static_cast<std::size_t>(c)]);
        }
        const auto& s = sheet.Selection;
        // The selection sets the current cell only when s[2] and s[3] are at least 1 and column
        // s[0] and row s[1] lie inside the grid; otherwise CurrentCol and CurrentRow keep their
        // defaults.
        if (s[2] >= 1 && s[3] >= 1 && s[0] >= 0 && s[0] < cols && s[1] >= 0 && s[1] < rows) {
            sheet.CurrentCol = s[0];
            sheet.CurrentRow = s[1];
        }
        return sheet;
    }

    kx::ByteReader in_;
    std::int32_t pickListsRead_ = 0;
};

QByteArray TKXGridPrintParameter::DefaultLogFont() {
    // Every other byte of the structure stays zero.
    QByteArray font(kLogFontBytes, '\0');
    const std::int32_t height = -14;
    std::memcpy(font.data(), &height, sizeof height); // lfHeight, little-endian
    font[23] = static_cast<char>(134);                // lfCharSet: GB2312
    font.replace(28, 4, "\xCB\xCE\xCC\xE5", 4);       // lfFaceName: 宋体
    return font;
}

// Every sheet starts with one built-in font at index 0, and the fonts the reader reads follow it.
TKXGridSheet::TKXGridSheet() {
    TKXGridFontStyle builtIn;
    builtIn.FaceName = "\xCB\xCE\xCC\xE5"; // 宋体
    Fonts.push_back(builtIn);
}

std::int32_t TKXGridSheet::ColumnWidth(int col) const {
    // Any column outside the sheet answers 0 rather than failing; RowHeight does the same for
    // rows.
    return col >= 0 && col < colCount_ ? colWidths_[static_cast<std::size_t>(col)] : 0;
}

std::int32_t TKXGridSheet::RowHeight(int row) const {
    return row >= 0 && row < RowCount() ? rowHeights_[static_cast<std::size_t>(row)] : 0;
}

const TKXGridCell* TKXGridSheet::Cell(int row, int col) const {
    // Returns nullptr for any position outside the grid, so callers must check the result before
    // use.
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_)
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)].Cells[static_cast<std::size_t>(col)];
}

QByteArray TKXGridSheet::CellText(int row, int col) const {
    const TKXGridCell* cell = Cell(row, col);
    return cell ? cell->Text : QByteArray();
}

const TKXGridCell* TKXGridSheet::LinkedCell(const TKXGridCell& cell) const {
    // Linked was set only for a link inside the grid that was read before this cell, so the lookup
    // finds a real cell.
    return cell.Linked ? Cell(cell.LinkRow, cell.LinkCol) : nullptr;
}

TKXGridFile::TKXGridFile()
    : Signature(kSignature) {}

const TKXGridSheet* TKXGridFile::Sheet(int index) const {
    return index >= 0 && index < SheetCount() ? &sheets_[static_cast<std::size_t>(index)] : nullptr;
}

bool TKXGridFile::LoadFromFile(const QString& path) {
    // Returns false only for an empty path or a path that does not exist. A directory, or a file
    // that will not open, throws CannotOpen, and bad contents throw from LoadFromStream.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EKXGridFileError(EKXGridFileError::CannotOpen,
                               "打开文件失败：" + path.toStdString() + "\r\n" +
                                   kx::FileErrorReason(file, errno).toStdString());
    LoadFromStream(file);
    return true;
}

void TKXGridFile::LoadFromStream(QIODevice& stream) {
    const QByteArray data = ReadWhole(stream);
    // The file is parsed into a temporary and moved in only on success, so any failure leaves this
    // object unchanged.
    TKXGridFile read;
    try {
        read = TKXGridFileReader(kx::View(data)).Read();
    } catch (const kx::FormatError&) {
        Fail(EKXGridFileError::Damaged);
    }
    *this = std::move(read);
}
