/*
 * Compares two code page 936 texts character by character along the lead-byte walk. Whole
 * single-byte characters fold A-Z and a-z together, and double-byte characters must match exactly.
 */
#include "kx/Cp936Compare.h"

#include "kx/Cp936.h"

namespace kx {

namespace {

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool Cp936EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    std::size_t pos = 0;
    while (pos < a.size()) {
        const std::size_t len = Cp936CharLength(a, pos);
        // The sizes are equal and the walks stay aligned, so a lead byte on one side only is a
        // difference.
        if (Cp936CharLength(b, pos) != len)
            return false;
        if (len == 1) {
            if (FoldAscii(a[pos]) != FoldAscii(b[pos]))
                return false;
        } else if (a.substr(pos, len) != b.substr(pos, len)) {
            return false;
        }
        pos += len;
    }
    return true;
}

} // namespace kx
