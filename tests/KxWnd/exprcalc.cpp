// exprcalc: evaluates formula lines from stdin, one outcome line per input line. Test support.
#include "ExpCalcDriver.h"

#include "untExpFunctions.h"

#include "kx/Cp936.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: exprcalc [--library] [--no-events] [--clock yyyy-mm-ddThh:mm:ss] [--list]\n";
    return 2;
}

// Turns CP936 bytes from the library back into UTF-8 for output.
std::string Utf8(const QByteArray& b) {
    return kx::Cp936ToUtf8(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

// Replaces CR and LF with the two-character escapes, so each help text, which contains CRLF pairs,
// stays on one tab-separated line.
std::string Escaped(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    bool library = false;
    bool events = true;
    bool list = false;
    // Options may come in any order. --clock takes the next argument; without one it falls through
    // to the usage error and exit code 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0) {
            library = true;
        } else if (std::strcmp(argv[i], "--no-events") == 0) {
            events = false;
        } else if (std::strcmp(argv[i], "--list") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "--clock") == 0 && i + 1 < argc) {
            if (!SetTestClock(argv[++i])) {
                std::cerr << "exprcalc: bad clock " << argv[i] << "\n";
                return 2;
            }
        } else {
            return Usage();
        }
    }

    // --list prints the shared registry and exits, ignoring --library and --no-events. Each row
    // holds a 1-based index, name, minimum and maximum argument counts, category and escaped help.
    if (list) {
        TecFunctions& table = GetExpCalc().Functions;
        RegisterFunctionLibrary(table);
        for (int i = 0; i < table.Count(); ++i) {
            const TecFunction& f = table.Items(i);
            std::cout << i + 1 << '\t' << Utf8(f.Name) << '\t' << f.MinArgs << '\t' << f.MaxArgs << '\t'
                      << int(f.Category) << '\t' << Escaped(Utf8(f.Help)) << '\n';
        }
        return 0;
    }

    // Without --library a private calculator is used, and its function table starts empty.
    TecExpCalc own;
    TecExpCalc& calc = library ? GetExpCalc() : own;
    if (library)
        RegisterFunctionLibrary(calc.Functions);
    BindTestEvents(calc, events);

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<std::string> bytes = kx::Utf8ToCp936(line);
        // A line with no CP936 form prints input-error, so the output keeps one line per input
        // line.
        if (!bytes) {
            std::cout << "input-error\n";
            continue;
        }
        std::cout << RunExpression(calc, QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())))
                  << '\n';
    }
    return 0;
}
