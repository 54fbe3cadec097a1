#pragma once
// The text a spreadsheet shows for a number under a number format code.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kxxls {

// The code of a built-in format id; empty when the id has no fixed code.
std::u16string_view BuiltInFormatCode(int id);
// The code a cell format's id stands for, given the file's FORMAT records: a record of the file
// defines its id (other programs number their own codes from ids that carry a fixed code here,
// gnumeric from 50), except General (0) and the locale's short date and date-time (14, 22),
// which keep theirs. Empty when neither knows the id (read as General).
std::u16string_view FormatCodeOf(int id, const std::map<std::uint16_t, std::u16string>& held);
// Whether a held code must be written as a FORMAT record for readers to see it.
bool NeedsFormatRecord(int id, std::u16string_view code);

// The number of a kind-1 cell text, exactly as kx::ParseNumber gives it; a plain decimal of at most
// 15 digits ([-+]digits[.digits]) takes a quick path (one exact division, so the same rounding).
std::optional<double> ParseCellNumber(std::string_view text);

// General: 15 significant digits, exponent form below 1E-4 or from 1E+15, "-0" as "0".
std::string FormatGeneral(double v);
// The same into out, reusing its buffer.
void FormatGeneralTo(double v, std::string& out);
// The same at out, which has room for kGeneralChars; returns the end of what it wrote.
constexpr std::size_t kGeneralChars = 32;
char* FormatGeneralTo(double v, char* out);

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
