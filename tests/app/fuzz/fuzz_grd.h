#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: the bytes of a legacy grid file (*.grd).
void fuzzGrdOne(const std::uint8_t* data, std::size_t size);
