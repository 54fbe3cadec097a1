#pragma once
// The compound file (OLE2 structured storage) around a workbook's BIFF stream.
#include <cstdint>
#include <string>
#include <string_view>

namespace kxxls {

// Status codes of Save and Open.
enum Status : std::int32_t {
    kDone = 0,
    kNoWorkbook = 1,
    kCannotRead = 2,
    kNotExcel = 3,
    kOlderFormat = 4,
    kEncrypted = 5,
    kDamaged = 6,
    kCannotWrite = 7,
    kInternal = 8,
};

// Thrown by the readers; caught at the library boundary.
struct LoadError {
    Status status;
};

constexpr std::size_t kMaxFileBytes = 256u << 20;

// The `Workbook` stream of a compound file, a direct child of the root, else its `Book` stream
// (names in any case; the BIFF reader tells the version from the stream's BOF): a view into
// `file` when the stream's sectors follow one another, else assembled in `storage`. A last sector
// cut short by the file's end gives a stream as short. Throws LoadError.
std::string_view ReadWorkbookStream(std::string_view file, std::string& storage);

// The parts of a version 3 compound file holding one stream `Workbook` of `streamSize`
// bytes (>= 4096, so it lives in normal sectors): the file is head, the stream padded with
// zeros to whole 512-byte sectors, then tail.
struct CompoundParts {
    std::string head;
    std::size_t padding = 0;
    std::string tail;
};
CompoundParts MakeCompoundParts(std::uint64_t streamSize);

} // namespace kxxls
