// Memory and setter speed of the sheet model, side by side with a naive layout: per column a
// std::vector of {style pointer, format pointer, byte, byte, std::string} (56 bytes a cell).
// Each measurement runs in a child process of its own; peak resident memory is VmHWM from
// /proc/self/status. Three runs, medians printed with the goals; exit 1 when one is missed.
//
//   sheet_memory            the whole table
//   sheet_memory ours|reference|timing    one measurement, printed as numbers
#include "CKXGridSheet.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Full sheet size for the memory runs: 256 × 65536 cells, 16,777,216 in all.
constexpr std::int32_t kCols = 256;
constexpr std::int32_t kRows = 65536;
// The timing runs use a smaller sheet of 256 × 4096 cells, so 13 setters over every cell stay
// quick.
constexpr std::int32_t kTimingRows = 4096;

// Reads the VmHWM line, e.g. "VmHWM:   204800 kB"; std::stod skips the blanks and stops at " kB",
// giving 204800 / 1024 = 200 MiB. Returns 0 when no such line is found. Because it is a high-water
// mark, differences between two readings measure how far the peak rose.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kB
    return 0;
}

// The 8-byte text of a cell.
void CellText(std::int32_t col, std::int32_t row, char (&text)[9]) {
    // Two hex digits of the column, then six of the row, always exactly 8 characters plus the
    // terminator; column 255, row 65535 gives "FF00FFFF".
    std::snprintf(text, sizeof text, "%02X%06X", col & 0xFF, row & 0xFFFFFF);
}

// M1: a full sheet with every cell bold; M2: then every cell an 8-byte text.
std::vector<double> Ours() {
    // Taken before the sheet exists, so the sheet's own cost is all that the differences count.
    const double base = PeakMiB();
    CKXGridSheet sheet("S", kCols, kRows, 80, 19, 0);
    sheet.SetBold(0, 0, kCols - 1, kRows - 1, true);
    const double afterStyles = PeakMiB();
    char text[9];
    for (std::int32_t c = 0; c < kCols; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            CellText(c, r, text);
            sheet.SetCellText(c, r, QByteArrayView(text, 8));
        }
    }
    const double afterTexts = PeakMiB();
    // Aborts the child, failing the measurement, unless the last cell kept its text and style 0 is
    // referenced by every cell, i.e. all cells share one style entry.
    if (sheet.GetCellText(kCols - 1, kRows - 1) != "FF00FFFF" ||
        sheet.StyleList().At(0).RefCount != kCols * kRows)
        std::abort();
    // The second value is only the growth caused by the texts, measured from afterStyles, unlike
    // Reference.
    return {afterStyles - base, afterTexts - afterStyles};
}

struct RefStyle {
    bool bold = false;
};
struct RefCell {
    const RefStyle* style = nullptr;
    const void* format = nullptr;
    std::uint8_t picIndex = 0;
    std::uint8_t flags = 0;
    std::string text;
};
// Pins the 56-byte cell the comparison assumes; on another standard library with a different
// std::string size this stops the build.
static_assert(sizeof(RefCell) == 56);

// R0: the naive layout with every cell pointing at one bold style; R: the same with the texts.
std::vector<double> Reference() {
    const double base = PeakMiB();
    // Static, so the address stored in every cell stays valid for the whole run.
    static const RefStyle bold{true};
    std::vector<std::vector<RefCell>> cols(kCols);
    for (auto& col : cols) {
        col.resize(kRows);
        for (RefCell& cell : col)
            cell.style = &bold;
    }
    const double afterStyles = PeakMiB();
    char text[9];
    for (std::int32_t c = 0; c < kCols; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            CellText(c, r, text);
            cols[c][r].text.assign(text, 8);
        }
    }
    const double afterTexts = PeakMiB();
    if (cols[kCols - 1][kRows - 1].text != "FF00FFFF")
        std::abort();
    // Here the second value is the total since base, so main can compare M1 + M2 against it
    // directly.
    return {afterStyles - base, afterTexts - base};
}

// Nanoseconds per one-cell setter call, the calls the Excel import makes: 13 per cell, each
// setter over every cell in column order.
double NanosPerCall(std::int32_t distinctColours) {
    CKXGridSheet sheet("S", kCols, kTimingRows, 80, 19, 0);
    using Call = std::function<void(std::int32_t, std::int32_t)>;
    const Call calls[] = {
        [&](std::int32_t c, std::int32_t r) { sheet.SetHorzAlign(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetVertAlign(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetBorderLeft(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetBorderTop(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetBorderRight(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetBorderBottom(c, r, c, r, 1); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetFgColor(c, r, c, r, 0x000080); },
        [&](std::int32_t c, std::int32_t r) {
            // With distinctColours 1 every cell gets 0xC0C000; with 1000 the offsets cycle through
            // 0..999, so at least 1000 backgrounds must coexist.
            sheet.SetBgColor(c, r, c, r, 0xC0C000u + std::uint32_t((c * kTimingRows + r) % distinctColours));
        },
        [&](std::int32_t c, std::int32_t r) { sheet.SetFontName(c, r, c, r, "Arial"); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetBold(c, r, c, r, true); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetItalic(c, r, c, r, true); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetUnderline(c, r, c, r, true); },
        [&](std::int32_t c, std::int32_t r) { sheet.SetFontSize(c, r, c, r, 11); },
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Call& call : calls)
        for (std::int32_t c = 0; c < kCols; ++c)
            for (std::int32_t r = 0; r < kTimingRows; ++r)
                call(c, r);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::int32_t used = 0;
    // Counts style entries still referenced by at least one cell.
    for (std::int32_t i = 0; i < sheet.StyleList().Count(); ++i)
        used += sheet.StyleList().At(i).RefCount > 0;
    // Fewer live styles than distinct colours would mean looks were merged or lost, so the child
    // aborts.
    if (used < distinctColours)
        std::abort();
    // Divides by every call made: 13 setters × 256 × 4096 = 13,631,488 calls.
    return std::chrono::duration<double, std::nano>(elapsed).count() / (13.0 * kCols * kTimingRows);
}

std::vector<double> Timing() {
    return {NanosPerCall(1), NanosPerCall(1000)};
}

std::vector<double> Measure(const char* mode) {
    if (std::strcmp(mode, "ours") == 0)
        return Ours();
    if (std::strcmp(mode, "reference") == 0)
        return Reference();
    // Any mode other than "ours" or "reference" runs the timing.
    return Timing();
}

// One measurement in a fresh process, so that each peak is its own.
std::vector<double> InChild(const char* mode) {
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const pid_t pid = fork();
    // In the child, the values go down the pipe as space-separated text. _exit skips exit handlers
    // and stdio flushing inherited from the parent. Exit code 2 marks a failed write.
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        for (double v : Measure(mode))
            out += std::to_string(v) + " ";
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(2);
        _exit(0);
    }
    // The parent must close its write end, or read would never see end-of-file after the child
    // exits.
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An abort in the child (a failed check) or a failed write ends the whole program with exit
    // code 2.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measurement %s failed\n", mode);
        std::exit(2);
    }
    std::vector<double> values;
    std::size_t pos = 0;
    // Stops once only the trailing spaces remain; std::stod skips each value's leading space and
    // reports how many characters it used.
    while (pos < text.size() && text.find_first_not_of(' ', pos) != std::string::npos) {
        std::size_t used = 0;
        values.push_back(std::stod(text.substr(pos), &used));
        pos += used;
    }
    return values;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Requires a non-empty vector; for the three runs it returns the middle value after sorting.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // With one argument, a single measurement runs in this process and prints its numbers with one
    // decimal.
    if (argc == 2) {
        for (double v : Measure(argv[1]))
            std::printf("%.1f ", v);
        std::printf("\n");
        return 0;
    }
    std::vector<double> m1, m2, r0, r, t1, t1000;
    // Each round starts a fresh child per measurement, so no peak carries over from an earlier
    // measurement.
    for (int run = 0; run < 3; ++run) {
        const std::vector<double> ours = InChild("ours");
        const std::vector<double> ref = InChild("reference");
        const std::vector<double> timing = InChild("timing");
        m1.push_back(ours[0]);
        m2.push_back(ours[1]);
        r0.push_back(ref[0]);
        r.push_back(ref[1]);
        t1.push_back(timing[0]);
        t1000.push_back(timing[1]);
    }
    const double M1 = Median(m1), M2 = Median(m2), R0 = Median(r0), R = Median(r), T1 = Median(t1),
                 T1000 = Median(t1000);
    const auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("%-58s %10s\n", "256 x 65536 cells, medians of 3 runs", "value");
    std::printf("%-58s %6.1f MiB\n", "M1   sheet + SetBold over all (ours)", M1);
    std::printf("%-58s %6.1f MiB\n", "M2   then an 8-byte text in every cell (ours, further)", M2);
    std::printf("%-58s %6.1f MiB\n", "R0   reference layout, every cell bold, no texts", R0);
    std::printf("%-58s %6.1f MiB\n", "R    reference layout with the same texts", R);
    std::printf("%-58s %6.1f ns\n", "T1   one-cell setter call, 1 distinct look (256 x 4096)", T1);
    std::printf("%-58s %6.1f ns\n", "T1000 one-cell setter call, 1000 background colours", T1000);
    // The goals: the styled sheet at most 300 MiB and at most 35 % of the reference's cost. With
    // texts, at most 75 % of the reference's total. Setters slowed at most twofold by 1000
    // distinct colours.
    const bool g1 = M1 <= 300, g2 = M1 <= 0.35 * R0, g3 = M1 + M2 <= 0.75 * R, g4 = T1000 <= 2 * T1;
    std::printf("M1 <= 300 MiB: %s\n", verdict(g1));
    std::printf("M1 <= 0.35 x R0 = %.1f MiB: %s\n", 0.35 * R0, verdict(g2));
    std::printf("M1 + M2 = %.1f MiB <= 0.75 x R = %.1f MiB: %s\n", M1 + M2, 0.75 * R, verdict(g3));
    std::printf("T1000 / T1 = %.2f <= 2: %s\n", T1000 / T1, verdict(g4));
    // Exit code 1 if any goal is missed.
    return g1 && g2 && g3 && g4 ? 0 : 1;
}
