// The workbook steps of the Excel export and import around the sheets' own steps.
#include "CKXXlsExchange.h"

#include "CKXGridSheet.h"

#include <QFile>

#include <algorithm>

namespace {

// Initia(1) now, Fini() when the operation ends, however it ends.
class WorkbookScope {
public:
    explicit WorkbookScope(const CKXXlsApi& api)
        : api_(api) {
        api_.Initia(1);
    }
    ~WorkbookScope() { api_.Fini(); }
    WorkbookScope(const WorkbookScope&) = delete;
    WorkbookScope& operator=(const WorkbookScope&) = delete;

private:
    const CKXXlsApi& api_;
};

// The file system's bytes of the path, whatever the code page of the texts.
QByteArray LibraryPath(const QString& xlsFile) {
    return QFile::encodeName(xlsFile);
}

} // namespace

bool CKXXlsExchange::SaveSheets(std::span<const CKXGridSheet* const> sheets, const QString& xlsFile,
                                const std::filesystem::path& library) {
    try {
        if (std::find(sheets.begin(), sheets.end(), nullptr) != sheets.end())
            return false;
        const std::unique_ptr<CKXXlsLibrary> lib = CKXXlsLibrary::Load(library);
        if (!lib || !lib->Api().CanSave())
            return false;
        const CKXXlsApi& api = lib->Api();
        const QByteArray path = LibraryPath(xlsFile);
        const WorkbookScope workbook(api);
        for (const CKXGridSheet* sheet : sheets) {
            void* handle = nullptr;
            api.AddSheet(&handle);
            if (!handle)
                return false;
            sheet->SaveToXls(api, handle);
        }
        return api.Save(path.constData()) == 0;
    } catch (...) {
        return false;
    }
}

bool CKXXlsExchange::LoadSheets(const QString& xlsFile, std::vector<std::unique_ptr<CKXGridSheet>>& sheets,
                                const std::filesystem::path& library) {
    try {
        const std::unique_ptr<CKXXlsLibrary> lib = CKXXlsLibrary::Load(library);
        if (!lib || !lib->Api().CanLoad())
            return false;
        const CKXXlsApi& api = lib->Api();
        const QByteArray path = LibraryPath(xlsFile);
        std::vector<std::unique_ptr<CKXGridSheet>> loaded;
        {
            const WorkbookScope workbook(api);
            if (api.Open(path.constData()) != 0)
                return false;
            std::int32_t count = 0;
            api.GetSheetCount(&count);
            if (count < 0)
                return false;
            for (std::int32_t i = 0; i < count; ++i) {
                void* handle = nullptr;
                api.GetSheet(static_cast<std::uint32_t>(i), &handle);
                if (!handle)
                    return false;
                auto sheet = std::make_unique<CKXGridSheet>();
                if (!sheet->LoadFromXls(api, handle))
                    return false;
                KXRANGE selection = sheet->GetSelection();
                sheet->ExpandRangeToMerges(selection);
                sheet->SetSelection(selection.Col1, selection.Row1, selection.Col2, selection.Row2,
                                    selection.Col1, selection.Row1);
                loaded.push_back(std::move(sheet));
            }
        }
        sheets = std::move(loaded);
        return true;
    } catch (...) {
        return false;
    }
}
