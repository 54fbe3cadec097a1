// ini-driver FILE read|readint|readbool|write SECTION KEY DEFAULT|VALUE
// Arguments are UTF-8; names and values are stored as code page 936. Prints the value read
// (UTF-8); a refused or failed write prints the error on stderr and exits 1.
#include "kx/AtomicFile.h"
#include "kx/Cp936.h"
#include "kx/KxIniFile.h"
#include "kx/QtBytes.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fputs("usage: ini-driver FILE read|readint|readbool|write SECTION KEY DEFAULT|VALUE\n", stderr);
    return 2;
}

std::optional<QByteArray> Cp936Arg(const char* arg) {
    std::optional<std::string> b = kx::Utf8ToCp936(arg);
    if (!b)
        return std::nullopt;
    return kx::ToQByteArray(*b);
}

std::optional<int> IntArg(std::string_view s) {
    bool ok = false;
    const int v = QByteArray(s.data(), static_cast<qsizetype>(s.size())).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (argc != 6)
        return Usage();
    const std::string_view op = argv[2];
    const std::optional<QByteArray> section = Cp936Arg(argv[3]);
    const std::optional<QByteArray> key = Cp936Arg(argv[4]);
    const std::optional<QByteArray> value = Cp936Arg(argv[5]);
    if (!section || !key || !value) {
        std::fputs("ini-driver: an argument holds a character that code page 936 cannot hold\n", stderr);
        return 1;
    }
    kx::KxIniFile ini(QString::fromLocal8Bit(argv[1]));
    try {
        if (op == "read") {
            const QByteArray v = ini.ReadString(*section, *key, *value);
            std::printf("%s\n", kx::Cp936ToUtf8(kx::View(v)).c_str());
        } else if (op == "readint" || op == "readbool") {
            const std::optional<int> def = IntArg(argv[5]);
            if (!def)
                return Usage();
            if (op == "readint")
                std::printf("%d\n", ini.ReadInteger(*section, *key, *def));
            else
                std::printf("%d\n", ini.ReadBool(*section, *key, *def != 0) ? 1 : 0);
        } else if (op == "write") {
            ini.WriteString(*section, *key, *value);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ini-driver: %s\n", e.what());
        return 1;
    }
    return 0;
}
