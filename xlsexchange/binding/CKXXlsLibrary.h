#pragma once
// The exchange library libKxXlsRW.so, opened at run time for one workbook operation. Nothing
// links it: its functions are reached only through the table below, filled by name, so the
// module that holds this code has no link-time dependency on it.
#include "KxXlsRW.h"

#include <filesystem>
#include <memory>

// One pointer per export of KxXlsRW.h, null when the library lacks the name.
struct CKXXlsApi {
    decltype(&::Initia) Initia = nullptr;
    decltype(&::Fini) Fini = nullptr;
    decltype(&::Save) Save = nullptr;
    decltype(&::Open) Open = nullptr;
    decltype(&::AddSheet) AddSheet = nullptr;
    decltype(&::GetSheetCount) GetSheetCount = nullptr;
    decltype(&::GetSheet) GetSheet = nullptr;
    decltype(&::SetSheetName) SetSheetName = nullptr;
    decltype(&::GetName) GetName = nullptr;
    decltype(&::GetRowCount) GetRowCount = nullptr;
    decltype(&::GetColCount) GetColCount = nullptr;
    decltype(&::SetCellValue) SetCellValue = nullptr;
    decltype(&::GetCellValue) GetCellValue = nullptr;
    decltype(&::SetColWidth) SetColWidth = nullptr;
    decltype(&::GetColWidth) GetColWidth = nullptr;
    decltype(&::SetRowHeight) SetRowHeight = nullptr;
    decltype(&::GetRowHeight) GetRowHeight = nullptr;
    decltype(&::Merge) Merge = nullptr;
    decltype(&::UnMerge) UnMerge = nullptr;
    decltype(&::GetMergeCellCount) GetMergeCellCount = nullptr;
    decltype(&::GetMergeCell) GetMergeCell = nullptr;
    decltype(&::SetFont) SetFont = nullptr;
    decltype(&::SetAlign) SetAlign = nullptr;
    decltype(&::SetBorder) SetBorder = nullptr;
    decltype(&::SetForeColor) SetForeColor = nullptr;
    decltype(&::SetBkColor) SetBkColor = nullptr;
    decltype(&::GetAlign) GetAlign = nullptr;
    decltype(&::GetBorder) GetBorder = nullptr;
    decltype(&::GetFont) GetFont = nullptr;
    decltype(&::GetForeColor) GetForeColor = nullptr;
    decltype(&::GetBkColor) GetBkColor = nullptr;
    // Not the grid's: the print-record export's date cells.
    decltype(&::SetNumberFormat) SetNumberFormat = nullptr;

    // What a workbook export calls (UnMerge is not among them) and what an import calls:
    // true when every one of them was found.
    bool CanSave() const;
    bool CanLoad() const;
};

class CKXXlsLibrary {
public:
    // libKxXlsRW.so in the folder of the module holding this code (the program, or the grid's
    // own shared module): its real path, never a name the loader would search for. Empty when
    // the module cannot be found.
    static std::filesystem::path BesideGridModule();
    // Opens the library at an absolute path (dlopen, RTLD_NOW | RTLD_LOCAL) and looks every
    // export up by name. Null for a relative path or a library that does not open.
    static std::unique_ptr<CKXXlsLibrary> Load(const std::filesystem::path& absolutePath);

    CKXXlsLibrary(const CKXXlsLibrary&) = delete;
    CKXXlsLibrary& operator=(const CKXXlsLibrary&) = delete;
    ~CKXXlsLibrary(); // dlclose

    const CKXXlsApi& Api() const { return api_; }

private:
    explicit CKXXlsLibrary(void* handle);

    void* handle_;
    CKXXlsApi api_;
};
