#include "kx/Cp936.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace kx {
namespace {

// An iconv descriptor is not thread-safe, so each conversion opens its own.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts `in` appending to `out`. When `replacement` is given, a byte that does not convert
// is replaced and skipped; without it the first failure ends the conversion with false.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out,
             const std::string_view* replacement) {
    Iconv cd(to, from);
    if (!cd.ok())
        return false;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (!replacement)
            return false;
        // EILSEQ or EINVAL (a lead byte at the end): one byte becomes the replacement.
        out.append(*replacement);
        ++src;
        --srcLeft;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

constexpr std::string_view kUtf8Replacement("\xEF\xBF\xBD", 3);

} // namespace

// The decoder writes iconv's UTF-16LE straight into char16_t units.
static_assert(std::endian::native == std::endian::little);

Cp936Decoder::Cp936Decoder()
    : cd_(iconv_open("UTF-16LE", "CP936")) {}

Cp936Decoder::~Cp936Decoder() {
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

void Cp936Decoder::decode(std::string_view bytes, std::u16string& out) {
    out.clear();
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    // One UTF-16 unit at most per byte, so the buffer never runs short.
    out.resize(bytes.size());
    if (cd_ == reinterpret_cast<void*>(-1)) {
        out.assign(bytes.size(), u'\uFFFD');
        return;
    }
    const auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    size_t srcLeft = bytes.size();
    char* const begin = reinterpret_cast<char*>(out.data());
    char* dst = begin;
    size_t dstLeft = out.size() * sizeof(char16_t);
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a lead byte at the end): that byte becomes U+FFFD.
        const char16_t replacement = u'\uFFFD';
        std::memcpy(dst, &replacement, sizeof replacement);
        dst += sizeof replacement;
        dstLeft -= sizeof replacement;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(dst - begin) / sizeof(char16_t));
}

std::u16string Cp936ToUtf16(std::string_view bytes) {
    std::u16string out;
    Cp936Decoder().decode(bytes, out);
    return out;
}

std::string Cp936ToUtf8(std::string_view bytes) {
    std::string out;
    Convert("UTF-8", "CP936", bytes, out, &kUtf8Replacement);
    return out;
}

std::optional<std::string> Utf16ToCp936(std::u16string_view text) {
    std::string raw;
    raw.reserve(text.size() * 2);
    for (char16_t c : text) {
        raw.push_back(static_cast<char>(c & 0xFF));
        raw.push_back(static_cast<char>(c >> 8));
    }
    std::string out;
    if (!Convert("CP936", "UTF-16LE", raw, out, nullptr))
        return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp936(std::string_view text) {
    std::string out;
    if (!Convert("CP936", "UTF-8", text, out, nullptr))
        return std::nullopt;
    return out;
}

std::size_t Cp936CharLength(std::string_view text, std::size_t pos) {
    if (pos + 1 < text.size() && IsCp936LeadByte(static_cast<std::uint8_t>(text[pos])))
        return 2;
    return 1;
}

std::size_t Cp936CharCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += Cp936CharLength(text, i))
        ++n;
    return n;
}

std::vector<std::string_view> Cp936SplitChars(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Cp936CharLength(text, i);
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}

} // namespace kx
