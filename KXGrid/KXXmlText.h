#pragma once
// Internal to the XML wrapper and the streaming workbook reader: how attribute and element texts
// become model values. Both readers go through these, so a document reads the same either way.
#include "kx/Cp936Lossy.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Blanks, an optional sign, the digits up to the first other character; clamped to 32 bits. No
// result when there are no digits.
std::optional<std::int32_t> KXLeadingInt(std::string_view text);

// XML text (UTF-8, as libxml2 hands it: well-formed) to code page 936, a character that code
// page 936 cannot hold becoming "?", as kx::Cp936LossyConverter does. Each character is converted
// once and remembered, so a document of many short texts costs one look-up per character.
class KXXmlToCp936 {
public:
    // Appends the code page 936 form of utf8 to out.
    void Append(std::string_view utf8, std::string& out);

private:
    void AppendSlow(char32_t c, std::string& out);

    // Code page 936 form of each character of the Basic Multilingual Plane met so far: one byte
    // (below 0x100) or lead and trail byte (lead << 8 | trail); 0 for not converted yet.
    std::vector<std::uint16_t> bmp_;
    std::optional<kx::Cp936LossyConverter> converter_;
};
