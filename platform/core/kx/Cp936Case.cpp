/*
 * Changes the case of ASCII letters and compares code page 936 text without regard to case. Both
 * work byte by byte and step over the byte after every lead byte without looking at it. Only a
 * byte that is a whole single-byte character can change or fold.
 */
#include "kx/Cp936Case.h"

#include "kx/Cp936.h"

#include <cstdint>

namespace kx {

namespace {

template <char From, char To> void ChangeCase(char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (IsCp936LeadByte(b)) {
            // When the lead byte is the last byte, this moves i to size and the loop ends.
            ++i; // the trail byte belongs to the character
            continue;
        }
        // Bytes 0x80 and above are negative as char, so they never fall in the letter range.
        if (data[i] >= From && data[i] <= From + 25)
            data[i] = static_cast<char>(data[i] - From + To);
    }
}

} // namespace

void Cp936AsciiUpperInPlace(char* data, std::size_t size) {
    ChangeCase<'a', 'A'>(data, size);
}
void Cp936AsciiLowerInPlace(char* data, std::size_t size) {
    ChangeCase<'A', 'a'>(data, size);
}

std::string Cp936AsciiUpper(std::string_view text) {
    std::string s(text);
    Cp936AsciiUpperInPlace(s.data(), s.size());
    return s;
}

std::string Cp936AsciiLower(std::string_view text) {
    std::string s(text);
    Cp936AsciiLowerInPlace(s.data(), s.size());
    return s;
}

bool Cp936EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool leadA = IsCp936LeadByte(static_cast<std::uint8_t>(a[i]));
        if (leadA != IsCp936LeadByte(static_cast<std::uint8_t>(b[i])))
            return false;
        // Both texts have a lead byte here, so the pair must match byte for byte. When it is the
        // last byte, substr yields one byte on each side.
        if (leadA) {
            if (a.substr(i, 2) != b.substr(i, 2))
                return false;
            ++i; // the trail byte belongs to the character
        } else {
            char ca = a[i], cb = b[i];
            // Folds one character by running the in-place upper-case pass over a one-byte buffer.
            Cp936AsciiUpperInPlace(&ca, 1);
            Cp936AsciiUpperInPlace(&cb, 1);
            if (ca != cb)
                return false;
        }
    }
    return true;
}

} // namespace kx
