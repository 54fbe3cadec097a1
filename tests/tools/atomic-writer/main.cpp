// atomic-writer FILE: a save that stops halfway, for the tests of temporary files left behind.
// Opens the atomic save of FILE, writes a first part, prints "ready" and waits; at the end of its
// standard input it writes the rest and commits. Killed while it waits, it leaves its temporary
// file as a crashed program would.
#include "kx/AtomicFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal();
    if (argc != 2) {
        std::fputs("usage: atomic-writer FILE\n", stderr);
        return 2;
    }
    kx::AtomicFile file(argv[1]);
    if (!file.Open() || !file.Write("first part;")) {
        std::fprintf(stderr, "atomic-writer: %s\n", file.Reason().c_str());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (!file.Write("second part") || !file.Commit()) {
        std::fprintf(stderr, "atomic-writer: %s\n", file.Reason().c_str());
        return 1;
    }
    return 0;
}
