#pragma once
// Stand-in for the Excel exchange until its issue lands.
#include <QString>

#include <memory>
#include <span>
#include <vector>

class CKXGridSheet;

class CKXXlsExchange {
public:
    static bool SaveSheets(std::span<const CKXGridSheet* const> sheets, const QString& xlsFile);
    static bool LoadSheets(const QString& xlsFile, std::vector<std::unique_ptr<CKXGridSheet>>& sheets);
};
