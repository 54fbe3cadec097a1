#pragma once
// The BIFF8 workbook stream: reading into a Book and writing one.
#include "XlsBook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kxxls {

double DecodeRk(std::uint32_t rk);
// The RK form of v when decoding it gives back exactly v.
std::optional<std::uint32_t> EncodeRk(double v);

// Reads a Workbook stream into `book` (a fresh Book). Throws LoadError.
void ReadBiff(std::string_view stream, Book& book);

// The sheet names as written: forbidden characters replaced, cut, unique.
std::vector<std::u16string> FileSheetNames(const Book& book);

// The whole Workbook stream of `book`, padded to at least 4096 bytes.
PodBuffer<char> WriteBiff(const Book& book);

} // namespace kxxls
