#pragma once
// Code page 936 <-> UTF-16 for interfaces that cannot refuse a character (a C API that
// answers with bytes): what does not convert becomes "?". Conversion goes through the
// constant tables of Cp936Table.h, so a converter is free to make and use from any thread.
#include <string>
#include <string_view>

namespace kx {

class Cp936LossyConverter {
public:
    // An invalid or incomplete byte sequence becomes "?" (one per character of the
    // code page 936 character walk).
    std::u16string toUtf16(std::string_view bytes);
    // The same into out, reusing its buffer.
    void toUtf16(std::string_view bytes, std::u16string& out);
    // The same at out, which has room for bytes.size() units; returns the end of what it wrote.
    static char16_t* toUtf16(std::string_view bytes, char16_t* out);

    // A character that code page 936 cannot hold (an unpaired surrogate included) becomes "?".
    std::string fromUtf16(std::u16string_view text);
    void appendFromUtf16(std::u16string_view text, std::string& out);
    // The same at out, which has room for 2 bytes a unit; returns the end of what it wrote.
    static char* fromUtf16(std::u16string_view text, char* out);
};

} // namespace kx
