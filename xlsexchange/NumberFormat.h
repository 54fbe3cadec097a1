#pragma once
// The text a spreadsheet shows for a number under a number format code.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kxxls {

// The code of a built-in format id; empty when the id has no fixed code.
std::u16string_view BuiltInFormatCode(int id);
// Ids whose code comes from the file's FORMAT records (5-8, 41-44, 164 on, and ids without a fixed code).
bool IsHeldFormatId(int id);

// General: 15 significant digits, exponent form below 1E-4 or from 1E+15, "-0" as "0".
std::string FormatGeneral(double v);

struct ParsedFormat;

// Parses each distinct code once.
class NumberFormatter {
public:
    NumberFormatter();
    ~NumberFormatter();
    std::u16string format(double value, std::u16string_view code, bool date1904);

private:
    std::unordered_map<std::u16string, std::unique_ptr<ParsedFormat>> cache_;
};

} // namespace kxxls
