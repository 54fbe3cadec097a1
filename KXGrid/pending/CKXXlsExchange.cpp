/*
 * Both calls return false without touching the file or the sheet list, so every Excel save and
 * load reports failure.
 */
#include "CKXXlsExchange.h"

#include "CKXGridSheet.h"

bool CKXXlsExchange::SaveSheets(std::span<const CKXGridSheet* const>, const QString&) {
    return false;
}

bool CKXXlsExchange::LoadSheets(const QString&, std::vector<std::unique_ptr<CKXGridSheet>>&) {
    return false;
}
