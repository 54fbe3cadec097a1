#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: byte 0 the sheet's columns (b % 16 + 1), byte 1 its rows (b % 16 + 1), byte 2
// the pasting column (b % columns), byte 3 the pasting row (b % rows, bits 6 and 7 below); the
// rest is the clipboard text: code page 936 bytes, or with byte 3 bit 7 set UTF-8 text as the
// system clipboard gives it (encoded first, refused when code page 936 cannot hold it). Bit 6
// merges the first 2 x 2 cells first, so covered cells are pasted into and copied.
void fuzzGridClipOne(const std::uint8_t* data, std::size_t size);
