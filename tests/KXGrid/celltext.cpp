// celltext: the display text a number format makes of a raw text, for scripts and reviewers.
//   celltext [--hex] number HIDEZERO DECIMALS THOUSANDS NEGFMT CURSYM RAW
//   celltext [--hex] percent HIDEZERO DECIMALS RAW
//   celltext [--hex] date LAYOUT RAW
//   celltext [--hex] kind K RAW          (any ShowFormat value, other options their defaults)
// RAW is UTF-8, turned into code page 936. Prints the display text in UTF-8 (with --hex its
// code page 936 bytes as hex pairs), a TAB and the negative mark (0/1). Options come before
// the kind word; everything after it is positional. Exit 0 ok, 1 bad arguments.
#include "CKXGridSheet.h"

#include "kx/Cp936.h"
#include "kx/FontSubstitutes.h"
#include "kx/QtBytes.h"

#include <QApplication>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

int Usage() {
    std::fputs("usage: celltext [--hex] number HIDEZERO DECIMALS THOUSANDS NEGFMT CURSYM RAW\n"
               "       celltext [--hex] percent HIDEZERO DECIMALS RAW\n"
               "       celltext [--hex] date LAYOUT RAW\n"
               "       celltext [--hex] kind K RAW\n",
               stderr);
    return 1;
}

template <class Int> std::optional<Int> Number(std::string_view text) {
    Int v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<bool> Flag(std::string_view text) {
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();

    int i = 1;
    bool hex = false;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--hex") != 0)
            return Usage();
        hex = true;
    }
    if (i >= argc)
        return Usage();
    const std::string_view kind = argv[i++];
    const int rest = argc - i;
    const auto arg = [&](int k) { return std::string_view(argv[i + k]); };

    CKXDataShowStyle style;
    style.Init();
    if (kind == "number" && rest == 6) {
        const auto hide = Flag(arg(0)), thousands = Flag(arg(2));
        const auto decimals = Number<std::int16_t>(arg(1)), negative = Number<std::int16_t>(arg(3)),
                   symbol = Number<std::int16_t>(arg(4));
        if (!hide || !thousands || !decimals || !negative || !symbol)
            return Usage();
        style.ShowFormat = CKXDataShowStyle::kNumber;
        style.Number = {*hide, *decimals, *thousands, *negative, *symbol};
    } else if (kind == "percent" && rest == 3) {
        const auto hide = Flag(arg(0));
        const auto decimals = Number<std::int16_t>(arg(1));
        if (!hide || !decimals)
            return Usage();
        style.ShowFormat = CKXDataShowStyle::kPercent;
        style.Percent = {*hide, *decimals};
    } else if (kind == "date" && rest == 2) {
        const auto layout = Number<std::int16_t>(arg(0));
        if (!layout)
            return Usage();
        style.ShowFormat = CKXDataShowStyle::kDateTime;
        style.DataTimeFormat = *layout;
    } else if (kind == "kind" && rest == 2) {
        const auto k = Number<std::int32_t>(arg(0));
        if (!k)
            return Usage();
        style.ShowFormat = *k;
    } else {
        return Usage();
    }
    const std::optional<std::string> raw = kx::Utf8ToCp936(arg(rest - 1));
    if (!raw) {
        std::fputs("celltext: RAW has a character code page 936 cannot hold\n", stderr);
        return 1;
    }
    const KXShowText shown = CKXGridSheet::FormatShowText(kx::ToQByteArray(*raw), style);
    const std::string text = hex ? shown.text.toHex().toStdString() : kx::Cp936ToUtf8(kx::View(shown.text));
    std::printf("%s\t%d\n", text.c_str(), shown.negativeMark ? 1 : 0);
    return 0;
}
