// Writes the reference workbooks that other spreadsheet readers check:
//   xls_write_reference OUT.xls            workbook W (two sheets, every kind of format)
//   xls_write_reference --texts OUT.xls    3000 distinct texts and one of 5000 characters
//   xls_write_reference --big OUT.xls      a workbook over 7 MB
#include "KxXlsRW.h"
#include "XlsTestUtil.h"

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
    return st;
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
    return st;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return WriteW(argv[1]) == 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--texts") == 0)
        return WriteTexts(argv[2]) == 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--big") == 0)
        return WriteBig(argv[2]) == 0 ? 0 : 1;
    std::fprintf(stderr, "usage: xls_write_reference [--texts|--big] OUT.xls\n");
    return 2;
}
