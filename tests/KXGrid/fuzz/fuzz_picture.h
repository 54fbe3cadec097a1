#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: byte 0 bit 0 picks base64 text (1) or raw bytes (0); the rest is the data.
void fuzzPictureOne(const std::uint8_t* data, std::size_t size);
