#include "kx/Cp936Case.h"

#include "kx/Cp936.h"

#include <cstdint>

namespace kx {

namespace {

template <char From, char To> void ChangeCase(char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (IsCp936LeadByte(b)) {
            ++i; // the trail byte belongs to the character
            continue;
        }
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

} // namespace kx
