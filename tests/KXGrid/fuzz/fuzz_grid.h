#pragma once
#include "KXWorkbookIO.h"

#include <cstddef>
#include <cstdint>

// One fuzz input as a binary workbook file: loaded; when accepted, saved, loaded again (it must
// load and save to the same bytes) and painted.
void fuzzGridFileOne(const std::uint8_t* data, std::size_t size);
// One fuzz input as an XML document: parsed and its sheets loaded; when accepted, saved to
// memory, loaded again (the same bytes again) and painted; the written-back document is saved too.
void fuzzGridXmlOne(const std::uint8_t* data, std::size_t size);
// Draws what a loaded workbook shows that the model can draw by itself: its pictures, and each
// sheet's first page as the print preview shows it.
void fuzzPaintSheets(const KXSheetList& sheets);

// The harness fuzz_grid_main.cpp runs: each libFuzzer target defines it.
extern void (*const kGridFuzzHarness)(const std::uint8_t* data, std::size_t size);
