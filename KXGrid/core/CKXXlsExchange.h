#pragma once
// One Excel 97-2003 workbook operation over grid sheets: the exchange library is opened, every
// function the operation needs is checked, Initia ... Fini runs once, and the library is closed
// again. Both answer false, having changed nothing of the caller's, when the library is missing
// or lacks a function, the file cannot be written or read, the library answers something
// unusable or anything throws (a sheet too big for memory among them), and give the reason for
// the user (Chinese) through `reason` when asked. Neither throws.
#include "CKXXlsLibrary.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <span>
#include <vector>

class CKXGridSheet;

class CKXXlsExchange {
public:
    // One workbook sheet per grid sheet, in order, written to xlsFile (the library writes a
    // temporary file beside it and renames it).
    static bool SaveSheets(std::span<const CKXGridSheet* const> sheets, const QString& xlsFile,
                           const std::filesystem::path& library = CKXXlsLibrary::BesideGridModule(),
                           QString* reason = nullptr);
    // The workbook's sheets, each selection grown to whole merges with the focus on its top-left
    // cell. On true they replace the contents of `sheets`; on false `sheets` is untouched.
    static bool LoadSheets(const QString& xlsFile, std::vector<std::unique_ptr<CKXGridSheet>>& sheets,
                           const std::filesystem::path& library = CKXXlsLibrary::BesideGridModule(),
                           QString* reason = nullptr);
};
