#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: the bytes are put on the clipboard as a block of copied items and pasted
// into a design canvas that already holds an "Edit1". A refused block must leave the canvas
// untouched with exactly the refusal message; an accepted one must give unique names, save,
// load back to the same bytes and paint at two zooms. Any other outcome aborts.
// Needs a QApplication (the libFuzzer main creates an offscreen one).
void fuzzClipboardOne(const std::uint8_t* data, std::size_t size);
