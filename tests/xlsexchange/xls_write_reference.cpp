// Writes the reference workbooks that other spreadsheet readers check:
//   xls_write_reference OUT.xls            workbook W (two sheets, every kind of format)
//   xls_write_reference --texts OUT.xls    3000 distinct texts and one of 5000 characters
//   xls_write_reference --big OUT.xls      a workbook over 7 MB
// The last two read the file back through Open and fail on any text that differs.
#include "KxXlsRW.h"
#include "XlsTestUtil.h"

#include "kx/AtomicFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int WriteW(const char* path) {
    Initia(1);
    void* data = nullptr;
    void* empty = nullptr;
    AddSheet(&data);
    AddSheet(&empty);
    SetSheetName(data, Gbk("数据").c_str());
    SetSheetName(empty, Gbk("空表").c_str());
    SetCellValue(data, 0, 0, 2, Gbk("名称").c_str());
    SetFont(data, 0, 0, 0, 0, 134, Gbk("宋体").c_str(), 12, 1, 1, 1, 1);
    SetForeColor(data, 0, 0, 0, 0, 0x0000FF);
    SetAlign(data, 0, 0, 0, 0, 1, 1);
    SetBorder(data, 0, 0, 0, 0, 1, 2, 0, 1);
    SetBkColor(data, 0, 0, 0, 0, 0x00FFFF);
    SetCellValue(data, 1, 0, 1, "12.5");
    SetCellValue(data, 2, 0, 0, "-7");
    SetCellValue(data, 3, 0, 2, Gbk("中文测试ABC").c_str());
    SetCellValue(data, 0, 1, 1, "abc");
    SetCellValue(data, 1, 1, 3, "2024-01-31");
    SetCellValue(data, 2, 1, 1, "0.1");
    Merge(data, 1, 2, 2, 3);
    SetColWidth(data, 0, 100);
    SetColWidth(data, 2, 40);
    SetRowHeight(data, 0, 40);
    SetRowHeight(data, 3, 17);
    SetBorder(data, 1, 5, 3, 7, 0, 1, 2, 9);
    SetBkColor(data, 0, 9, 0, 9, 0xC0C0C0);
    SetForeColor(data, 0, 9, 0, 9, 0x0000FE);
    const int st = Save(path);
    Fini();
    return st;
}

// Text i of the 3000: 1-40 characters mixing Chinese and ASCII, all distinct.
std::string TextOf(int i) {
    static const char* const pieces[] = {"汉", "字", "a", "测", "B", "试", "7", "表", "格", "z"};
    std::string s = std::to_string(i);
    const int len = 1 + (i * 7) % 40;
    for (int k = static_cast<int>(s.size()); k < len; ++k)
        s += pieces[(i + k * 3) % 10];
    return s;
}

// Opens `path` again and compares the text of every (col, row, text) given.
template <class Each> int Reopen(const char* path, Each each) {
    Initia(1);
    int bad = 0;
    if (Open(path) != 0) {
        std::fprintf(stderr, "%s: Open failed\n", path);
        bad = 1;
    } else {
        void* sh = nullptr;
        GetSheet(0, &sh);
        std::string buf(16384, '\0');
        each([&](int col, int row, const std::string& want) {
            int32_t size = static_cast<int32_t>(buf.size());
            if (GetCellValue(sh, col, row, 0, buf.data(), &size) != 0 || std::string(buf.c_str()) != want) {
                if (++bad <= 10)
                    std::fprintf(stderr, "%s: cell %d,%d reads back wrong\n", path, col, row);
            }
        });
    }
    Fini();
    return bad;
}

int WriteTexts(const char* path) {
    Initia(1);
    void* sh = nullptr;
    AddSheet(&sh);
    for (int i = 0; i < 3000; ++i)
        SetCellValue(sh, i % 10, i / 10, 2, Gbk(TextOf(i)).c_str());
    std::string longText;
    for (int k = 0; k < 5000; ++k)
        longText += (k % 2) ? "长" : "串";
    SetCellValue(sh, 0, 400, 2, Gbk(longText).c_str());
    const int st = Save(path);
    Fini();
    if (st != 0)
        return st;
    return Reopen(path, [&](auto check) {
        for (int i = 0; i < 3000; ++i)
            check(i % 10, i / 10, Gbk(TextOf(i)));
        check(0, 400, Gbk(longText));
    });
}

int WriteBig(const char* path) {
    Initia(1);
    void* sh = nullptr;
    AddSheet(&sh);
    for (int r = 0; r < 20000; ++r)
        for (int c = 0; c < 20; ++c) {
            if (c % 2)
                SetCellValue(sh, c, r, 2, Gbk("文本" + std::to_string(r * 20 + c) + "内容").c_str());
            else
                SetCellValue(sh, c, r, 1, (std::to_string(r * 31 + c) + ".25").c_str());
        }
    const int st = Save(path);
    Fini();
    if (st != 0)
        return st;
    return Reopen(path, [&](auto check) {
        for (int r = 0; r < 20000; ++r)
            for (int c = 0; c < 20; ++c)
                check(c, r,
                      c % 2 ? Gbk("文本" + std::to_string(r * 20 + c) + "内容")
                            : std::to_string(r * 31 + c) + ".25");
    });
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (argc == 2)
        return WriteW(argv[1]) == 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--texts") == 0)
        return WriteTexts(argv[2]) == 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--big") == 0)
        return WriteBig(argv[2]) == 0 ? 0 : 1;
    std::fprintf(stderr, "usage: xls_write_reference [--texts|--big] OUT.xls\n");
    return 2;
}
