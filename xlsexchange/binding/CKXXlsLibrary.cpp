// Finding, opening and binding the exchange library.
#include "CKXXlsLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace {

// Any function of this file: its address tells which module holds the binding.
void ModuleAnchor() {}

// dlsym gives null for a name the library lacks, so that slot stays null and CanSave() or
// CanLoad() reports false; a call through such a slot must test the pointer first.
template <class F> void Bind(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
}

// readlink adds no terminator and silently cuts a long target, so a result that fills the whole
// buffer is taken as cut and yields an empty path; otherwise the string is trimmed to the bytes
// written.
std::filesystem::path ExecutablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

} // namespace

// SetNumberFormat and UnMerge are in neither set, so a library without them still passes both
// checks, and their pointers must be tested where they are used.
bool CKXXlsApi::CanSave() const {
    return Initia && Fini && Save && AddSheet && SetSheetName && SetCellValue && SetColWidth &&
           SetRowHeight && Merge && SetFont && SetAlign && SetBorder && SetForeColor && SetBkColor;
}

bool CKXXlsApi::CanLoad() const {
    return Initia && Fini && Open && GetSheetCount && GetSheet && GetName && GetRowCount && GetColCount &&
           GetCellValue && GetColWidth && GetRowHeight && GetMergeCellCount && GetMergeCell && GetAlign &&
           GetBorder && GetFont && GetForeColor && GetBkColor;
}

// dladdr1 with RTLD_DL_LINKMAP on a function of this file gives the link map of whichever module
// holds the binding, the program itself or a shared object.
std::filesystem::path CKXXlsLibrary::BesideGridModule() {
    Dl_info info{};
    struct link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ModuleAnchor), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        !map)
        return {};
    // The executable's link map has an empty name, and dli_fname is then argv[0], which may be
    // relative or a bare name found on PATH.
    std::filesystem::path module = (map->l_name && map->l_name[0])
                                       ? std::filesystem::path(info.dli_fname ? info.dli_fname : "")
                                       : ExecutablePath();
    if (module.empty())
        return {};
    std::error_code ec;
    // canonical makes a relative argv[0] absolute against the current folder and resolves links,
    // so Load() gets an absolute path; a file that cannot be found sets ec, and the result is
    // empty.
    module = std::filesystem::canonical(module, ec);
    if (ec)
        return {};
    return module.parent_path() / "libKxXlsRW.so";
}

std::unique_ptr<CKXXlsLibrary> CKXXlsLibrary::Load(const std::filesystem::path& absolutePath) {
    // A bare or relative name would make the loader search its own folders.
    if (!absolutePath.is_absolute())
        return nullptr;
    // RTLD_NOW resolves every undefined symbol here, so a missing dependency makes this open fail
    // instead of a later call; RTLD_LOCAL keeps the library's symbols from serving modules opened
    // afterwards.
    void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return std::unique_ptr<CKXXlsLibrary>(new CKXXlsLibrary(handle));
}

CKXXlsLibrary::CKXXlsLibrary(void* handle)
    : handle_(handle) {
    CKXXlsApi& a = api_;
    Bind(handle, a.Initia, "Initia");
    Bind(handle, a.Fini, "Fini");
    Bind(handle, a.Save, "Save");
    Bind(handle, a.Open, "Open");
    Bind(handle, a.AddSheet, "AddSheet");
    Bind(handle, a.GetSheetCount, "GetSheetCount");
    Bind(handle, a.GetSheet, "GetSheet");
    Bind(handle, a.SetSheetName, "SetSheetName");
    Bind(handle, a.GetName, "GetName");
    Bind(handle, a.GetRowCount, "GetRowCount");
    Bind(handle, a.GetColCount, "GetColCount");
    Bind(handle, a.SetCellValue, "SetCellValue");
    Bind(handle, a.GetCellValue, "GetCellValue");
    Bind(handle, a.SetColWidth, "SetColWidth");
    Bind(handle, a.GetColWidth, "GetColWidth");
    Bind(handle, a.SetRowHeight, "SetRowHeight");
    Bind(handle, a.GetRowHeight, "GetRowHeight");
    Bind(handle, a.Merge, "Merge");
    Bind(handle, a.UnMerge, "UnMerge");
    Bind(handle, a.GetMergeCellCount, "GetMergeCellCount");
    Bind(handle, a.GetMergeCell, "GetMergeCell");
    Bind(handle, a.SetFont, "SetFont");
    Bind(handle, a.SetAlign, "SetAlign");
    Bind(handle, a.SetBorder, "SetBorder");
    Bind(handle, a.SetForeColor, "SetForeColor");
    Bind(handle, a.SetBkColor, "SetBkColor");
    Bind(handle, a.GetAlign, "GetAlign");
    Bind(handle, a.GetBorder, "GetBorder");
    Bind(handle, a.GetFont, "GetFont");
    Bind(handle, a.GetForeColor, "GetForeColor");
    Bind(handle, a.GetBkColor, "GetBkColor");
    Bind(handle, a.SetNumberFormat, "SetNumberFormat");
}

// Once this runs, the pointers of Api() lead into a closed library, so none may be called after
// the object is gone.
CKXXlsLibrary::~CKXXlsLibrary() {
    dlclose(handle_);
}
