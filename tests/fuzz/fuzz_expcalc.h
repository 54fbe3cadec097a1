#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: the first byte picks the calculator (low bit 0: an empty function table,
// 1: the library), the rest is the expression. Only the engine's three error types are caught;
// anything else escaping, or a calculator left unusable, is a finding.
void fuzzExpCalcOne(const std::uint8_t* data, std::size_t size);
