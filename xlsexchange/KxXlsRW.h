#pragma once
// libKxXlsRW.so: one Excel 97-2003 workbook (.xls, BIFF8) behind 32 plain functions: the 31 the
// grid's exchange uses, and SetNumberFormat for the print-record export's date cells.
// Texts are NUL-terminated code page 936 strings; colours are 0x00BBGGRR; coordinates are
// 0-based (columns 0-255, rows 0-65535). Before Initia and after Fini every call does nothing.
// Save and Open return 0 done, 1 no workbook, 2 file cannot be opened or read, 3 not an
// Excel 97-2003 workbook, 4 older format, 5 encrypted, 6 damaged or larger than 256 MiB,
// 7 cannot write, 8 out of memory or internal error. After 2 and 7 errno tells why.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void Initia(int32_t unused);
void Fini(void);
int32_t Save(const char* path);
int32_t Open(const char* path);
void AddSheet(void** sheet);
void GetSheetCount(int32_t* count);
void GetSheet(uint32_t index, void** sheet);
void SetSheetName(void* sheet, const char* name);
int32_t GetName(void* sheet, char* buffer, int32_t* size);
void GetRowCount(void* sheet, int32_t* rows);
void GetColCount(void* sheet, int32_t* cols);
void SetCellValue(void* sheet, int32_t col, int32_t row, int32_t kind, const char* text);
int32_t GetCellValue(void* sheet, int32_t col, int32_t row, int32_t ignored, char* buffer, int32_t* size);
void SetColWidth(void* sheet, int32_t col, int32_t pixels);
void GetColWidth(void* sheet, int32_t col, int32_t* pixels);
void SetRowHeight(void* sheet, int32_t row, int32_t pixels);
void GetRowHeight(void* sheet, int32_t row, int32_t* pixels);
void Merge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2);
void UnMerge(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2);
void GetMergeCellCount(void* sheet, int32_t* count);
void GetMergeCell(void* sheet, uint32_t index, int32_t* col1, int32_t* row1, int32_t* col2, int32_t* row2);
void SetFont(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t charset,
             const char* name, int32_t size, int32_t bold, int32_t italic, int32_t strikeOut,
             int32_t underline);
void SetAlign(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t horizontal,
              int32_t vertical);
void SetBorder(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t left, int32_t top,
               int32_t right, int32_t bottom);
void SetForeColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, uint32_t color);
void SetBkColor(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, uint32_t color);
// Gives the rectangle's cells the number format code (code page 936, at most 255 characters; an
// empty code is General), as the other range setters give theirs: clipped, blank cells created.
// A code the workbook does not know yet is held and written as a FORMAT record.
void SetNumberFormat(void* sheet, int32_t col1, int32_t row1, int32_t col2, int32_t row2, const char* format);
void GetAlign(void* sheet, int32_t col, int32_t row, int32_t* horizontal, int32_t* vertical);
void GetBorder(void* sheet, int32_t col, int32_t row, int32_t* left, int32_t* top, int32_t* right,
               int32_t* bottom);
void GetFont(void* sheet, int32_t col, int32_t row, char* name, int32_t* size, int32_t* bold, int32_t* italic,
             int32_t* strikeOut, int32_t* underline);
void GetForeColor(void* sheet, int32_t col, int32_t row, uint32_t* color);
void GetBkColor(void* sheet, int32_t col, int32_t row, uint32_t* color);

#ifdef __cplusplus
}
#endif
