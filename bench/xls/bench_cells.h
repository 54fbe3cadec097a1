#pragma once
// The cells of the exchange benchmarks (kxxls_bench, kxgrid_bench; bench_xlwt.py and
// js/bench_sheetjs.js make the same ones): 20 columns; even columns numbers (integers, two-decimal
// amounts, negatives), odd columns texts of 4-12 Chinese characters, one in eight of them taken
// from a set of 200 repeated texts. Texts are code page 936.
#include "kx/Cp936.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace benchcells {

constexpr int kCols = 20;
const char* const kPool = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
                          "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
                          "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
                          "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变";

std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

struct Generator {
    std::vector<std::string> pool; // code page 936 form of each pool character
    Generator() {
        const std::string cp = kx::Utf8ToCp936(kPool).value_or(std::string());
        for (std::size_t i = 0; i + 1 < cp.size(); i += 2)
            pool.push_back(cp.substr(i, 2));
    }
    void text(std::uint32_t seed, std::string& out) const {
        const std::uint32_t len = 4 + Mix(seed) % 9;
        for (std::uint32_t k = 0; k < len; ++k)
            out += pool[Mix(seed * 31 + k + 1) % pool.size()];
    }
    // The cell's text (kind 2) or number text (kind 1) into out; returns the kind.
    int cell(int row, int col, std::string& out) const {
        out.clear();
        const std::uint32_t i = static_cast<std::uint32_t>(row) * kCols + static_cast<std::uint32_t>(col);
        const std::uint32_t h = Mix(i + 1);
        if (col % 2) {
            text(h % 8 == 0 ? 0x40000000U + (h >> 3) % 200 : i, out);
            return 2;
        }
        char buf[32];
        switch ((col / 2) % 3) {
        case 0:
            std::snprintf(buf, sizeof buf, "%u", h % 100000);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "%u.%02u", h % 1000000, (h >> 20) % 100);
            break;
        default:
            std::snprintf(buf, sizeof buf, "-%u.%02u", 1 + h % 50000, (h >> 8) % 100);
            break;
        }
        out = buf;
        return 1;
    }
};

} // namespace benchcells
