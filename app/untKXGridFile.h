#pragma once
// Reader of the earlier edition's grid files ("KXGrid 1.0", *.grd), from which the preset-data
// import copies each sheet's name, size, column widths, row heights and cell texts. Nothing writes
// this format. The whole file is read into a temporary object that replaces this one only when
// everything was read; a damaged or hostile file raises EKXGridFileError and changes nothing.
// Texts stay code page 936 bytes.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class QIODevice;

// what() is UTF-8: "文件格式不正确（也许是版本不正确），请检查" for the first three kinds,
// "打开文件失败：" + the path for CannotOpen.
class EKXGridFileError : public std::runtime_error {
public:
    enum Kinds { BadSignature, Damaged, TooLarge, CannotOpen };
    EKXGridFileError(Kinds kind, const std::string& what)
        : std::runtime_error(what)
        , kind_(kind) {}
    Kinds Kind() const { return kind_; }

private:
    Kinds kind_;
};

// A font of a sheet's font table.
struct TKXGridFontStyle {
    QByteArray FaceName; // the 32-byte field up to its first NUL
    float Size = 10.5f;  // points
    std::array<std::uint8_t, 3> Styles{};
    std::int32_t UseCount = 0; // cells that took it
};

// Kept, not used. The two logical fonts are Windows LOGFONT records, kept as their 60 bytes.
struct TKXGridPrintParameter {
    static constexpr int kLogFontBytes = 60;
    std::int16_t Value1 = 1;
    std::int16_t PaperCode = 9;
    std::int16_t Value2 = 0;
    std::int32_t PaperWidth = 2100; // 0.1 mm
    std::int32_t PaperHeight = 2970;
    std::int16_t Value3 = 130;
    std::int16_t Value4 = 130;
    QByteArray Text1;
    QByteArray Text2;
    std::uint8_t Flag1 = 0;
    std::uint8_t Flag2 = 2;
    QByteArray LogFont1 = DefaultLogFont();
    QByteArray LogFont2 = DefaultLogFont();
    std::array<std::int16_t, 4> Margins{190, 250, 190, 250}; // 0.1 mm
    std::array<std::uint8_t, 3> Flags{};

    // Height -14, character set 134, face "宋体".
    static QByteArray DefaultLogFont();
};

struct TKXGridExtendArea {
    QByteArray Text;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
};

struct TKXGridScript {
    QByteArray Text1;
    std::uint8_t Flag = 0;
    QByteArray Text2;
};

struct TKXGridPickItem {
    QByteArray Name;
    std::vector<QByteArray> Items;
};

struct TKXGridCellAlias {
    QByteArray CellAddress;
    QByteArray AliasName;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
};

struct TKXGridCell {
    std::array<std::uint8_t, 5> Flags5{};
    std::array<std::uint8_t, 2> Flags2{1, 1};
    std::int32_t FontIndex = -1; // as stored
    std::int32_t Font = -1;      // the font taken from the sheet's table, -1 none
    std::uint32_t TextColor = 0; // 0x00BBGGRR, black
    std::uint32_t BackColor = 0xFFFFFF;
    std::array<std::int16_t, 2> Values{1, 1};
    std::int16_t Value = -1;
    std::int32_t LinkRow = -1; // as stored
    std::int16_t LinkCol = -1;
    bool Linked = false; // (LinkRow, LinkCol) is a cell of the sheet read before this one
    QByteArray Text;
    std::array<std::uint8_t, 2> Flags3{0, 255};
    std::uint8_t PickKind = 0;
    std::int32_t PickIndex = -1; // as stored
    std::int32_t PickList = -1;  // the pick list it refers to, -1 none
    std::uint8_t LastFlag = 0;
};

struct TKXGridRow {
    std::int32_t Value = -1;
    std::vector<TKXGridCell> Cells;
};

class TKXGridSheet {
public:
    TKXGridSheet();

    const QByteArray& Name() const { return name_; }
    std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t ColCount() const { return colCount_; }
    // 0 out of range.
    std::int32_t ColumnWidth(int col) const;
    std::int32_t RowHeight(int row) const;
    // Empty out of range.
    QByteArray CellText(int row, int col) const;
    // Null out of range.
    const TKXGridCell* Cell(int row, int col) const;
    // The cell a cell links to; null when the link resolves to nothing.
    const TKXGridCell* LinkedCell(const TKXGridCell& cell) const;
    // Null when the selection named no cell inside the sheet.
    const TKXGridCell* CurrentCell() const { return Cell(CurrentRow, CurrentCol); }
    const std::vector<TKXGridRow>& Rows() const { return rows_; }

    QByteArray Text2;
    TKXGridPrintParameter PrintParameter;
    std::vector<TKXGridFontStyle> Fonts; // [0] is the built-in "宋体" 10.5
    std::vector<TKXGridExtendArea> Areas;
    std::array<std::int32_t, 2> Values1{};
    std::array<std::int32_t, 4> Selection{}; // first column, first row, column count, row count
    std::array<std::int32_t, 2> Values2{};
    std::int32_t CurrentRow = -1;
    std::int32_t CurrentCol = -1;

private:
    friend class TKXGridFileReader;
    QByteArray name_;
    std::int32_t colCount_ = 0;
    std::vector<std::int32_t> rowHeights_;
    std::vector<std::int32_t> colWidths_;
    std::vector<TKXGridRow> rows_;
};

class TKXGridFile {
public:
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    TKXGridFile();

    // False, changing nothing, for an empty path or a file that does not exist. A file that exists
    // but cannot be read raises CannotOpen; otherwise LoadFromStream, then true.
    bool LoadFromFile(const QString& path);
    // Reads the rest of the stream (at most kMaxFileBytes) and replaces everything read before
    // with it, or raises EKXGridFileError and changes nothing. Bytes after the pairs are ignored.
    void LoadFromStream(QIODevice& stream);

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    // Null out of range.
    const TKXGridSheet* Sheet(int index) const;

    QByteArray Signature;
    std::array<QByteArray, 3> HeaderTexts;
    std::vector<TKXGridPickItem> PickLists;
    std::vector<TKXGridScript> Scripts;
    std::vector<TKXGridCellAlias> CellAliases;

private:
    friend class TKXGridFileReader;
    std::vector<TKXGridSheet> sheets_;
};
