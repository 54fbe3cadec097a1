// Shared by the grid's load benchmarks: their timer, and the line they print after a load (the
// sheets, the cells that hold text and a checksum of every text, so that no text goes unread).
#pragma once

#include "CKXGridSheet.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <class Sheets> void PrintLoaded(const Sheets& sheets, double seconds) {
    std::uint64_t cells = 0, sum = 0;
    for (const auto& s : sheets)
        for (std::int32_t c = 0; c < s->ColCount(); ++c)
            for (std::int32_t r = 0; r < s->RowCount(); ++r) {
                const QByteArray text = s->GetCellText(c, r);
                cells += !text.isEmpty();
                for (const char ch : text)
                    sum = sum * 31 + static_cast<unsigned char>(ch);
            }
    std::printf("sheets %zu cells %llu checksum %016llx\nload %.3f\n", sheets.size(),
                static_cast<unsigned long long>(cells), static_cast<unsigned long long>(sum), seconds);
}
