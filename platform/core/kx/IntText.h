#pragma once
// Strict integer text, locale-free.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kx {

// Decimal digits only, or "0x" followed by 1 to 8 hexadecimal digits; the value must be at
// most 2147483647 either way. No blank, no sign, nothing else: anything more gives no result.
std::optional<std::int32_t> ParseInt32Strict(std::string_view text);

} // namespace kx
