#pragma once
// Shared by the exchange library's tests and tools: code page 936 literals from UTF-8 source.
#include "kx/Cp936.h"

#include <string>
#include <string_view>

inline std::string Gbk(std::string_view utf8) {
    return kx::Utf8ToCp936(utf8).value_or(std::string());
}
inline std::string Utf8(std::string_view gbk) {
    return kx::Cp936ToUtf8(gbk);
}
