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

// A second set of cells, for figures that must not hold for one layout only: 20 columns of
// numbers and texts unlike the bench set's. Columns: 0 the row number (kind 0); 1-3 one to three
// characters from a set of 40 (most cells repeat one); 4-6 ten to thirty characters, nearly all
// distinct; 7 forty to a hundred and twenty characters; 8-11 numbers of up to six decimals; 12-13
// whole numbers up to 10^12; 14 rates (0.0001-0.9999); 15 negative amounts; 16 Chinese with ASCII
// ("订单A1234-..."); 17 date serials with a time of day; 18 texts from a set of 5000; 19 amounts of
// up to 10^9 with cents.
struct MixedGenerator {
    Generator base;
    void text(std::uint32_t seed, std::uint32_t len, std::string& out) const {
        for (std::uint32_t k = 0; k < len; ++k)
            out += base.pool[Mix(seed * 31 + k + 1) % base.pool.size()];
    }
    int cell(int row, int col, std::string& out) const {
        out.clear();
        const std::uint32_t i = static_cast<std::uint32_t>(row) * kCols + static_cast<std::uint32_t>(col);
        const std::uint32_t h = Mix(i + 0x9E3779B9U), g = Mix(h);
        char buf[64];
        switch (col) {
        case 0:
            std::snprintf(buf, sizeof buf, "%d", row + 1);
            out = buf;
            return 0;
        case 1:
        case 2:
        case 3:
            text(0x10000000U + h % 40, 1 + h % 3, out);
            return 2;
        case 4:
        case 5:
        case 6:
            text(i, 10 + h % 21, out);
            return 2;
        case 7:
            text(i, 40 + h % 81, out);
            return 2;
        case 12:
        case 13:
            std::snprintf(buf, sizeof buf, "%llu",
                          static_cast<unsigned long long>(h) * 233 % 1000000000000ULL);
            break;
        case 14:
            std::snprintf(buf, sizeof buf, "0.%04u", 1 + h % 9999);
            break;
        case 15:
            std::snprintf(buf, sizeof buf, "-%u.%02u", h % 100000, g % 100);
            break;
        case 16:
            text(i, 2, out);
            std::snprintf(buf, sizeof buf, "A%04u-", h % 10000);
            out = buf + out;
            text(i + 7, 2 + h % 4, out);
            return 2;
        case 17:
            std::snprintf(buf, sizeof buf, "%u.%06u", 36000 + h % 12000, g % 1000000);
            break;
        case 18:
            text(0x20000000U + h % 5000, 2 + (h >> 16) % 7, out);
            return 2;
        case 19:
            std::snprintf(buf, sizeof buf, "%u.%02u", h % 1000000000, g % 100);
            break;
        default: { // 8-11: one, three, four and six decimals
            static const int kDigits[] = {1, 3, 4, 6};
            static const std::uint32_t kTen[] = {10, 1000, 10000, 1000000};
            std::snprintf(buf, sizeof buf, "%u.%0*u", h % 10000, kDigits[col - 8], g % kTen[col - 8]);
            break;
        }
        }
        out = buf;
        return 1;
    }
};

} // namespace benchcells
