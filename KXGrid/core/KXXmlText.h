#pragma once
// Internal to the XML wrapper and the streaming workbook reader: how attribute and element texts
// become model values. Both readers go through these, so a document reads the same either way.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Blanks, an optional sign, the digits up to the first other character; clamped to 32 bits. No
// result when there are no digits.
std::optional<std::int32_t> KXLeadingInt(std::string_view text);

// Appends the code page 936 form of XML text (UTF-8, as libxml2 hands it: well-formed) to out, a
// character that code page 936 cannot hold becoming "?", as kx::Cp936LossyConverter does; without
// going through UTF-16 first.
void KXAppendXmlAsCp936(std::string_view utf8, std::string& out);
