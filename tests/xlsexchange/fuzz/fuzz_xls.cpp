// Fuzz harness of the exchange library's reader: the bytes go through Open's own code path
// (a memory file), then every getter runs over the first 256 x 256 cells, and what was accepted is
// saved and opened again: it must open, with the same texts in the first 32 x 32 cells of the first
// sheet. libFuzzer builds it alone (scripts/fuzz-xls.sh); the test build replays the committed
// corpus through it.
#include "KxXlsRW.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder for the saved copy, in memory when the system has one; removed at exit.
struct SaveDir {
    std::string dir = [] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string d = std::string(base) + "/kxxls-fuzz.XXXXXX";
            if (mkdtemp(d.data()))
                return d;
        }
        return std::string(".");
    }();
    std::string copy = dir + "/copy.xls";
    ~SaveDir() {
        unlink(copy.c_str());
        rmdir(dir.c_str());
    }
};

std::vector<std::string> FirstTexts() {
    std::vector<std::string> texts;
    void* sh = nullptr;
    GetSheet(0, &sh);
    char buf[1024];
    for (int32_t r = 0; r < 32; ++r)
        for (int32_t c = 0; c < 32; ++c) {
            int32_t size = sizeof buf;
            texts.push_back(GetCellValue(sh, c, r, 0, buf, &size) == 0 ? std::string(buf, size)
                                                                       : "<" + std::to_string(size) + ">");
        }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("xls-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    Initia(1);
    if (Open(path.c_str()) == 0) {
        int32_t sheets = 0;
        GetSheetCount(&sheets);
        char buf[1024];
        for (int32_t i = 0; i < sheets; ++i) {
            void* sh = nullptr;
            GetSheet(static_cast<uint32_t>(i), &sh);
            int32_t size = sizeof buf, rows = 0, cols = 0, merges = 0;
            GetName(sh, buf, &size);
            GetRowCount(sh, &rows);
            GetColCount(sh, &cols);
            GetMergeCellCount(sh, &merges);
            for (int32_t m = 0; m < merges; ++m) {
                int32_t a, b, c, d;
                GetMergeCell(sh, static_cast<uint32_t>(m), &a, &b, &c, &d);
            }
            rows = rows > 256 ? 256 : rows;
            cols = cols > 256 ? 256 : cols;
            for (int32_t c = 0; c < cols; ++c) {
                int32_t w;
                GetColWidth(sh, c, &w);
                for (int32_t r = 0; r < rows; ++r) {
                    int32_t v[6];
                    uint32_t colour;
                    size = sizeof buf;
                    GetCellValue(sh, c, r, 0, buf, &size);
                    GetAlign(sh, c, r, &v[0], &v[1]);
                    GetBorder(sh, c, r, &v[0], &v[1], &v[2], &v[3]);
                    GetFont(sh, c, r, buf, &v[0], &v[1], &v[2], &v[3], &v[4]);
                    GetForeColor(sh, c, r, &colour);
                    GetBkColor(sh, c, r, &colour);
                    if (c == 0)
                        GetRowHeight(sh, r, &v[5]);
                }
            }
        }
        const std::vector<std::string> before = FirstTexts();
        static const SaveDir save;
        if (Save(save.copy.c_str()) == 0 && (Open(save.copy.c_str()) != 0 || FirstTexts() != before))
            std::abort(); // what the library wrote it cannot read back as it was
    }
    Fini();
    close(fd);
    return 0;
}
