// The workbook steps of the Excel export and import around the sheets' own steps.
#include "CKXXlsExchange.h"

#include "CKXGridSheet.h"

#include "kx/FailureReason.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace {

// Initia(1) now, Fini() when the operation ends, however it ends.
class WorkbookScope {
public:
    // Copying is deleted so that one scope calls Initia(1) once and Fini once, and no copy can run
    // Fini a second time.
    explicit WorkbookScope(const CKXXlsApi& api)
        : api_(api) {
        api_.Initia(1);
    }
    ~WorkbookScope() { api_.Fini(); }
    WorkbookScope(const WorkbookScope&) = delete;
    WorkbookScope& operator=(const WorkbookScope&) = delete;

private:
    // Held by reference, so the library that owns this API must outlive the scope; both callers
    // declare the library first, and it is therefore destroyed after Fini has run.
    const CKXXlsApi& api_;
};

// The file system's bytes of the path, whatever the code page of the texts.
QByteArray LibraryPath(const QString& xlsFile) {
    return QFile::encodeName(xlsFile);
}

// A failed operation's reason: the library's status (with errno right after the call), else the
// library that cannot be used, else what `otherwise` says.
struct Failure {
    std::int32_t status = 0;
    int error = 0;
    bool noLibrary = false;

    // The library's status is checked before noLibrary, so a failed call's own reason wins over a
    // generic one. The method always answers false, which lets a caller write `return
    // failure.Fail(...)`.
    bool Fail(QString* reason, const char* otherwise) const {
        if (reason) {
            if (status != 0)
                *reason = QString::fromStdString(kx::XlsReason(status, error));
            else if (noLibrary)
                *reason = QStringLiteral("找不到可用的Excel交换库（libKxXlsRW.so）");
            else
                *reason = QString::fromUtf8(otherwise);
        }
        return false;
    }
};

// Save or Open with errno cleared first and read right after.
template <class Call> std::int32_t WithErrno(Failure& failure, Call call) {
    // Cleared first so that the errno read afterwards can come only from this call.
    errno = 0;
    failure.status = call();
    // Read at once, before anything else can overwrite errno.
    failure.error = errno;
    return failure.status;
}

} // namespace

bool CKXXlsExchange::SaveSheets(std::span<const CKXGridSheet* const> sheets, const QString& xlsFile,
                                const std::filesystem::path& library, QString* reason) {
    constexpr const char* kCannotSave = "表格的内容无法写成Excel工作簿";
    Failure failure;
    try {
        // A null sheet fails at once with the generic reason, before any library is loaded.
        if (std::find(sheets.begin(), sheets.end(), nullptr) != sheets.end())
            return failure.Fail(reason, kCannotSave);
        const std::unique_ptr<CKXXlsLibrary> lib = CKXXlsLibrary::Load(library);
        // Set before the check so that Fail reports the missing library or missing function
        // instead of the generic text.
        failure.noLibrary = !lib || !lib->Api().CanSave();
        if (failure.noLibrary)
            return failure.Fail(reason, kCannotSave);
        const CKXXlsApi& api = lib->Api();
        const QByteArray path = LibraryPath(xlsFile);
        // Declared after lib, so it is destroyed first: Fini runs while the library is still
        // loaded, on every return and on every exception.
        const WorkbookScope workbook(api);
        for (const CKXGridSheet* sheet : sheets) {
            void* handle = nullptr;
            api.AddSheet(&handle);
            // AddSheet's own result is not looked at; a handle still null after the call is the
            // sign of failure.
            if (!handle)
                return failure.Fail(reason, kCannotSave);
            sheet->SaveToXls(api, handle);
        }
        // A status of 0 answers true. Any other status is already stored by WithErrno, so Fail
        // turns it into the library's reason.
        return WithErrno(failure, [&] { return api.Save(path.constData()); }) == 0 ||
               failure.Fail(reason, kCannotSave);
    } catch (const std::bad_alloc&) {
        // Status 8 routes the reason through kx::XlsReason rather than the generic text. Other
        // exceptions keep whatever status was set before the throw.
        failure.status = 8;
    } catch (...) {
    }
    return failure.Fail(reason, kCannotSave);
}

bool CKXXlsExchange::LoadSheets(const QString& xlsFile, std::vector<std::unique_ptr<CKXGridSheet>>& sheets,
                                const std::filesystem::path& library, QString* reason) {
    constexpr const char* kCannotLoad = "Excel工作簿的内容无法读入表格";
    Failure failure;
    try {
        const std::unique_ptr<CKXXlsLibrary> lib = CKXXlsLibrary::Load(library);
        failure.noLibrary = !lib || !lib->Api().CanLoad();
        if (failure.noLibrary)
            return failure.Fail(reason, kCannotLoad);
        const CKXXlsApi& api = lib->Api();
        const QByteArray path = LibraryPath(xlsFile);
        // Sheets are collected here and handed over only after everything has loaded, so a failure
        // part-way leaves the caller's vector untouched.
        std::vector<std::unique_ptr<CKXGridSheet>> loaded;
        {
            // The inner block closes the workbook with Fini before the result is handed to the
            // caller.
            const WorkbookScope workbook(api);
            if (WithErrno(failure, [&] { return api.Open(path.constData()); }) != 0)
                return failure.Fail(reason, kCannotLoad);
            std::int32_t count = 0;
            // The call's result is not checked. If it leaves count at 0, the loop does not run and
            // an empty workbook loads as true with no sheets.
            api.GetSheetCount(&count);
            if (count < 0)
                return failure.Fail(reason, kCannotLoad);
            for (std::int32_t i = 0; i < count; ++i) {
                void* handle = nullptr;
                // i is never negative here, so the unsigned cast keeps its value.
                api.GetSheet(static_cast<std::uint32_t>(i), &handle);
                if (!handle)
                    return failure.Fail(reason, kCannotLoad);
                auto sheet = std::make_unique<CKXGridSheet>();
                if (!sheet->LoadFromXls(api, handle))
                    return failure.Fail(reason, kCannotLoad);
                // The selection is widened to cover whole merged cells, then the focus is set to
                // its top-left corner (Col1, Row1).
                KXRANGE selection = sheet->GetSelection();
                sheet->ExpandRangeToMerges(selection);
                sheet->SetSelection(selection.Col1, selection.Row1, selection.Col2, selection.Row2,
                                    selection.Col1, selection.Row1);
                loaded.push_back(std::move(sheet));
            }
        }
        sheets = std::move(loaded);
        return true;
    } catch (const std::bad_alloc&) {
        failure.status = 8;
    } catch (...) {
    }
    return failure.Fail(reason, kCannotLoad);
}
