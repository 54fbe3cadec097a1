// A stand-in for libKxXlsRW.so that the grid's Excel tests load through the binding: it exports
// the 31 functions, answers from a script and logs every call with its arguments. Built twice:
// as libfakexls.so and, with FAKEXLS_NO_GETBORDER, as libfakexls_noborder.so without GetBorder.
//
//   FakeXls_Reset()              forgets the script and the log
//   FakeXls_Script(text)         adds script lines (below); the sheets are what Open "reads"
//   FakeXls_Log()                the log, one call a line ("Name arg ..."; handles as #index of
//                                the sheet, texts in double quotes as raw bytes)
//
// Script lines (a TEXT token is literal, "-" for the empty text, or x:HEX for raw bytes):
//   open S | save S              status of Open / Save (default 0)
//   count N                      GetSheetCount answers N (default: the scripted sheets)
//   nullhandle                   AddSheet and GetSheet leave the handle as it is
//   sheet NAME COLS ROWS         a new sheet; the lines below refer to the last one
//   width C W | height R H       (default 72 and 18)
//   text C R TEXT                (default "")
//   lie C R L                    GetCellValue there answers 1 with the length L, every time
//   align C R H V                (default 0 2)
//   border C R L T R B           (default 0 0 0 0)
//   colors C R FORE BACK         (default 0 0xFFFFFF)
//   font C R NAME SIZE BOLD ITALIC STRIKE UNDERLINE   (default the code page 936 "宋体" 12 0 0 0 0)
//   merge C1 R1 C2 R2
#include "KxXlsRW.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Exports each function unmangled and with default visibility, so the binding can find it in the
// shared library by its plain C name whatever the build's default visibility is.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One scripted cell. Every field starts at the default the script lines list, so a cell named only
// by a text line still answers align 0 2, no borders and colors 0 and 0xFFFFFF. An unset lie means
// GetCellValue delivers the text.
struct Cell {
    std::string text;
    std::optional<long> lie;
    int align[2] = {0, 2};
    int border[4] = {0, 0, 0, 0};
    std::uint32_t fore = 0, back = 0xFFFFFF;
    std::string font = "\xCB\xCE\xCC\xE5"; // 宋体
    int fontValues[5] = {12, 0, 0, 0, 0};  // size, bold, italic, strike-out, underline
};

// Widths and heights hold only the columns and rows a script line set. Cells are keyed by (column,
// row). Each merge is stored as C1 R1 C2 R2, in that order.
struct Sheet {
    std::string name;
    int cols = 0, rows = 0;
    std::map<int, int> widths, heights;
    std::map<std::pair<int, int>, Cell> cells;
    std::vector<std::array<int, 4>> merges;
};

// Handles are addresses of deque elements. Appending to a deque keeps references to existing
// elements valid, so handles given out earlier survive later sheet and AddSheet calls. An empty
// count means GetSheetCount answers the number of scripted sheets.
struct Fake {
    std::deque<Sheet> scripted; // what Open reads
    std::deque<Sheet> added;    // what AddSheet made
    int openStatus = 0, saveStatus = 0;
    std::optional<long> count;
    bool nullHandle = false;
    std::string log;
};

// One shared state for the whole library, built on first use; FakeXls_Reset replaces its contents.
Fake& F() {
    static Fake fake;
    return fake;
}

// A token of "-" becomes the empty text, and a token without the x: prefix stays as it is.
// Otherwise each pair of hex digits after the prefix becomes one byte: "x:4142" gives two bytes. A
// trailing odd digit is dropped, since the loop needs two characters.
std::string Token(const std::string& t) {
    if (t == "-")
        return {};
    if (t.rfind("x:", 0) != 0)
        return t;
    std::string out;
    for (std::size_t i = 2; i + 1 < t.size(); i += 2)
        out += static_cast<char>(std::strtoul(t.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Logs a sheet as its position in the scripted sheets, else its position among the added ones.
// Both count from 0, so scripted #0 and added #0 log alike. A pointer found in neither, null
// included, logs as "#?".
std::string Handle(const void* sheet) {
    int i = 0;
    for (const Sheet& s : F().scripted) {
        if (&s == sheet)
            return "#" + std::to_string(i);
        ++i;
    }
    i = 0;
    for (const Sheet& s : F().added) {
        if (&s == sheet)
            return "#" + std::to_string(i);
        ++i;
    }
    return "#?";
}

// Maps a handle back to its sheet by address. Anything not handed out by GetSheet or AddSheet
// gives null, which the getters treat as an empty sheet.
Sheet* Of(void* sheet) {
    for (Sheet& s : F().scripted)
        if (&s == sheet)
            return &s;
    for (Sheet& s : F().added)
        if (&s == sheet)
            return &s;
    return nullptr;
}

// The text is not escaped, so its bytes reach the log raw. A null pointer logs as bare null, which
// keeps it apart from "".
std::string Quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}

// The fold expression writes each argument after one space through operator<<, so numbers print in
// decimal and strings as they are.
template <class... A> void Log(const char* name, const A&... args) {
    std::ostringstream line;
    line << name;
    ((line << ' ' << args), ...);
    F().log += line.str() + "\n";
}

// Both an unknown sheet and an unscripted cell get the shared default cell, so every getter still
// answers the script defaults.
const Cell& CellOf(void* sheet, int c, int r) {
    static const Cell empty;
    const Sheet* s = Of(sheet);
    if (!s)
        return empty;
    const auto it = s->cells.find({c, r});
    return it == s->cells.end() ? empty : it->second;
}

// The member pointer selects widths or heights, so one lookup serves both. The caller supplies the
// default: 72 for widths, 18 for heights.
int SizeOf(void* sheet, std::map<int, int> Sheet::*sizes, int at, int byDefault) {
    const Sheet* s = Of(sheet);
    if (!s)
        return byDefault;
    const auto it = (s->*sizes).find(at);
    return it == (s->*sizes).end() ? byDefault : it->second;
}

// *size comes in as the buffer's capacity. The text is copied with a terminator only when capacity
// exceeds its length, and the call then returns 0; otherwise the buffer is untouched and it
// returns 1. Either way *size leaves as the length without the terminator. Example: "ab" with
// *size 2 returns 1 and size 2; a retry with 3 gets "ab\0" and 0.
int Deliver(const std::string& text, char* buffer, int32_t* size) {
    const auto len = static_cast<int32_t>(text.size());
    int result = 1;
    if (*size > len) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        result = 0;
    }
    *size = len;
    return result;
}

} // namespace

// Destroys every sheet, so handles from before the reset no longer match and log as "#?".
FAKE_EXPORT void FakeXls_Reset() {
    F() = Fake{};
}

// The pointer lasts only until the next logged call or reset, since appending to the log may
// reallocate it.
FAKE_EXPORT const char* FakeXls_Log() {
    return F().log.c_str();
}

// Reads the script line by line, and the first word picks the action; blank lines are skipped.
// Every line other than open, save, count and nullhandle works on the last sheet through back(),
// so a sheet line must come before it.
FAKE_EXPORT void FakeXls_Script(const char* script) {
    Fake& f = F();
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string op;
        if (!(in >> op))
            continue;
        if (op == "open") {
            in >> f.openStatus;
        } else if (op == "save") {
            in >> f.saveStatus;
        } else if (op == "count") {
            // The count is kept even when it exceeds the scripted sheets; GetSheet then leaves the
            // handle alone for the extra indices.
            long n = 0;
            in >> n;
            f.count = n;
        } else if (op == "nullhandle") {
            f.nullHandle = true;
        } else if (op == "sheet") {
            std::string name;
            Sheet s;
            in >> name >> s.cols >> s.rows;
            // The name goes through Token, so it may be empty or raw bytes. Appending the sheet
            // makes it the target of the lines that follow.
            s.name = Token(name);
            f.scripted.push_back(std::move(s));
        } else if (op == "merge") {
            std::array<int, 4> m{};
            in >> m[0] >> m[1] >> m[2] >> m[3];
            f.scripted.back().merges.push_back(m);
        } else if (op == "width" || op == "height") {
            int at = 0, value = 0;
            in >> at >> value;
            (op == "width" ? f.scripted.back().widths : f.scripted.back().heights)[at] = value;
        } else {
            // Any word not handled above lands here, and operator[] creates the cell at C R with
            // its defaults even if no branch below matches it.
            int c = 0, r = 0;
            in >> c >> r;
            // Several lines may name the same cell; each one changes only its own fields.
            Cell& cell = f.scripted.back().cells[{c, r}];
            std::string t;
            if (op == "text") {
                in >> t;
                cell.text = Token(t);
            } else if (op == "lie") {
                long n = 0;
                in >> n;
                // GetCellValue then answers 1 with length L whatever capacity it is given, so the
                // text is never delivered.
                cell.lie = n;
            } else if (op == "align") {
                in >> cell.align[0] >> cell.align[1];
            } else if (op == "border") {
                in >> cell.border[0] >> cell.border[1] >> cell.border[2] >> cell.border[3];
            } else if (op == "colors") {
                in >> cell.fore >> cell.back;
            } else if (op == "font") {
                in >> t;
                cell.font = Token(t);
                // The values are read in the order size, bold, italic, strike-out, underline.
                for (int& v : cell.fontValues)
                    in >> v;
            }
        }
    }
}

FAKE_EXPORT void Initia(int32_t unused) {
    Log("Initia", unused);
}

FAKE_EXPORT void Fini(void) {
    Log("Fini");
}

FAKE_EXPORT int32_t Save(const char* path) {
    Log("Save", Quoted(path));
    return F().saveStatus;
}

FAKE_EXPORT int32_t Open(const char* path) {
    Log("Open", Quoted(path));
    return F().openStatus;
}

// A sheet is appended even under nullhandle; only the write through sheet is skipped, so the
// caller's variable keeps its value. Added sheets are empty: no name, and 0 columns and 0 rows.
FAKE_EXPORT void AddSheet(void** sheet) {
    Log("AddSheet");
    F().added.emplace_back();
    if (!F().nullHandle)
        *sheet = &F().added.back();
}

// Uses the scripted count if one was set, else the number of scripted sheets, narrowed to int32_t.
FAKE_EXPORT void GetSheetCount(int32_t* count) {
    Log("GetSheetCount");
    *count = static_cast<int32_t>(F().count.value_or(static_cast<long>(F().scripted.size())));
}

// Indices refer only to scripted sheets, never to added ones. Under nullhandle, or past the end,
// the caller's handle is left as it was.
FAKE_EXPORT void GetSheet(uint32_t index, void** sheet) {
    Log("GetSheet", index);
    if (!F().nullHandle && index < F().scripted.size())
        *sheet = &F().scripted[index];
}

// Setters only log and store nothing: a later GetName still answers the scripted name.
FAKE_EXPORT void SetSheetName(void* sheet, const char* name) {
    Log("SetSheetName", Handle(sheet), Quoted(name));
}

FAKE_EXPORT int32_t GetName(void* sheet, char* buffer, int32_t* size) {
    // The log records the capacity that came in, before Deliver overwrites it with the length.
    Log("GetName", Handle(sheet), *size);
    const Sheet* s = Of(sheet);
    return Deliver(s ? s->name : std::string(), buffer, size);
}

// For an unknown handle, *rows keeps its value.
FAKE_EXPORT void GetRowCount(void* sheet, int32_t* rows) {
    Log("GetRowCount", Handle(sheet));
    if (const Sheet* s = Of(sheet))
        *rows = s->rows;
}

FAKE_EXPORT void GetColCount(void* sheet, int32_t* cols) {
    Log("GetColCount", Handle(sheet));
    if (const Sheet* s = Of(sheet))
        *cols = s->cols;
}

FAKE_EXPORT void SetCellValue(void* sheet, int32_t col, int32_t row, int32_t kind, const char* text) {
    Log("SetCellValue", Handle(sheet), col, row, kind, Quoted(text));
}

FAKE_EXPORT int32_t GetCellValue(void* sheet, int32_t col, int32_t row, int32_t ignored, char* buffer,
                                 int32_t* size) {
    // The fourth argument appears in the log but has no effect on the answer.
    Log("GetCellValue", Handle(sheet), col, row, ignored, *size);
    const Cell& cell = CellOf(sheet, col, row);
    if (cell.lie) {
        *size = static_cast<int32_t>(*cell.lie);
        return 1;
    }
    return Deliver(cell.text, buffer, size);
}

FAKE_EXPORT void SetColWidth(void* sheet, int32_t col, int32_t pixels) {
    Log("SetColWidth", Handle(sheet), col, pixels);
}

// A column with no width line answers 72.
FAKE_EXPORT void GetColWidth(void* sheet, int32_t col, int32_t* pixels) {
    Log("GetColWidth", Handle(sheet), col);
    *pixels = SizeOf(sheet, &Sheet::widths, col, 72);
}

FAKE_EXPORT void SetRowHeight(void* sheet, int32_t row, int32_t pixels) {
    Log("SetRowHeight", Handle(sheet), row, pixels);
}

FAKE_EXPORT void GetRowHeight(void* sheet, int32_t row, int32_t* pixels) {
    Log("GetRowHeight", Handle(sheet), row);
    *pixels = SizeOf(sheet, &Sheet::heights, row, 18);
}

FAKE_EXPORT void Merge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    Log("Merge", Handle(sheet), col1, row1, col2, row2);
}

FAKE_EXPORT void UnMerge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    Log("UnMerge", Handle(sheet), col1, row1, col2, row2);
}

FAKE_EXPORT void GetMergeCellCount(void* sheet, int32_t* count) {
    Log("GetMergeCellCount", Handle(sheet));
    if (const Sheet* s = Of(sheet))
        *count = static_cast<int32_t>(s->merges.size());
}

FAKE_EXPORT void GetMergeCell(void* sheet, uint32_t index, int32_t* col1, int32_t* row1, int32_t* col2,
                              int32_t* row2) {
    Log("GetMergeCell", Handle(sheet), index);
    const Sheet* s = Of(sheet);
    // For an unknown sheet or an index past the last merge, all four outputs keep their values.
    if (!s || index >= s->merges.size())
        return;
    *col1 = s->merges[index][0];
    *row1 = s->merges[index][1];
    *col2 = s->merges[index][2];
    *row2 = s->merges[index][3];
}

FAKE_EXPORT void SetFont(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t charset,
                         const char* name, int32_t size, int32_t bold, int32_t italic, int32_t strikeOut,
                         int32_t underline) {
    // The charset is logged but nothing is kept.
    Log("SetFont", Handle(sheet), col1, row1, col2, row2, charset, Quoted(name), size, bold, italic,
        strikeOut, underline);
}

FAKE_EXPORT void SetAlign(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                          int32_t horizontal, int32_t vertical) {
    Log("SetAlign", Handle(sheet), col1, row1, col2, row2, horizontal, vertical);
}

FAKE_EXPORT void SetBorder(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t left,
                           int32_t top, int32_t right, int32_t bottom) {
    Log("SetBorder", Handle(sheet), col1, row1, col2, row2, left, top, right, bottom);
}

FAKE_EXPORT void SetForeColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                              uint32_t color) {
    Log("SetForeColor", Handle(sheet), col1, row1, col2, row2, color);
}

FAKE_EXPORT void SetBkColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                            uint32_t color) {
    Log("SetBkColor", Handle(sheet), col1, row1, col2, row2, color);
}

FAKE_EXPORT void GetAlign(void* sheet, int32_t col, int32_t row, int32_t* horizontal, int32_t* vertical) {
    Log("GetAlign", Handle(sheet), col, row);
    const Cell& cell = CellOf(sheet, col, row);
    *horizontal = cell.align[0];
    *vertical = cell.align[1];
}

#ifndef FAKEXLS_NO_GETBORDER
// Left out when FAKEXLS_NO_GETBORDER is defined, so that library exports no GetBorder.
FAKE_EXPORT void GetBorder(void* sheet, int32_t col, int32_t row, int32_t* left, int32_t* top, int32_t* right,
                           int32_t* bottom) {
    Log("GetBorder", Handle(sheet), col, row);
    const Cell& cell = CellOf(sheet, col, row);
    *left = cell.border[0];
    *top = cell.border[1];
    *right = cell.border[2];
    *bottom = cell.border[3];
}
#endif

FAKE_EXPORT void GetFont(void* sheet, int32_t col, int32_t row, char* name, int32_t* size, int32_t* bold,
                         int32_t* italic, int32_t* strikeOut, int32_t* underline) {
    Log("GetFont", Handle(sheet), col, row);
    const Cell& cell = CellOf(sheet, col, row);
    // Copies the font bytes and their terminator without any size check, so the name buffer must
    // hold at least the font's length plus one byte.
    std::memcpy(name, cell.font.c_str(), cell.font.size() + 1);
    *size = cell.fontValues[0];
    *bold = cell.fontValues[1];
    *italic = cell.fontValues[2];
    *strikeOut = cell.fontValues[3];
    *underline = cell.fontValues[4];
}

FAKE_EXPORT void GetForeColor(void* sheet, int32_t col, int32_t row, uint32_t* color) {
    Log("GetForeColor", Handle(sheet), col, row);
    *color = CellOf(sheet, col, row).fore;
}

FAKE_EXPORT void GetBkColor(void* sheet, int32_t col, int32_t row, uint32_t* color) {
    Log("GetBkColor", Handle(sheet), col, row);
    *color = CellOf(sheet, col, row).back;
}
