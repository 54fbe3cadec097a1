#pragma once
// Numbers as text, locale-free: "." is the decimal point whatever the process locale says.
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Accepts [blanks][+|-](digits[.[digits]] | .digits)[(e|E)[+|-]digits][blanks], blanks being
// space and tab, when the value is finite as a double. Everything else gives no result.
std::optional<double> ParseNumber(std::string_view text);

// Fixed-point text with `decimals` digits after the point (0..18; outside is clamped),
// rounded half away from zero on the decimal digits of the text itself (so "1.005" at 2 gives
// "1.01"). A result whose digits are all zero has no sign. No result when text is no number.
std::optional<std::string> FormatFixed(std::string_view text, int decimals);
// The same for a computed value, from its shortest round-trip decimal form.
std::string FormatFixed(double value, int decimals);

// Shortest text that reads back as the same double ("0.1", "1e+300" style avoided for
// |v| in 1e-5..1e15: plain digits there). For showing computed results.
std::string FormatShortest(double value);

} // namespace kx
