#include "kx/Cp936Lossy.h"

#include "kx/Cp936.h"

#include <cerrno>
#include <iconv.h>
#include <new>
#include <stdexcept>

namespace kx {

namespace {

iconv_t openOrThrow(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert between CP936 and UTF-16LE");
    return cd;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

Cp936LossyConverter::Cp936LossyConverter()
    : toUtf16_(openOrThrow("UTF-16LE", "CP936")) {
    try {
        fromUtf16_ = openOrThrow("CP936", "UTF-16LE");
    } catch (...) {
        iconv_close(static_cast<iconv_t>(toUtf16_));
        throw;
    }
}

Cp936LossyConverter::~Cp936LossyConverter() {
    iconv_close(static_cast<iconv_t>(toUtf16_));
    iconv_close(static_cast<iconv_t>(fromUtf16_));
}

std::u16string Cp936LossyConverter::toUtf16(std::string_view bytes) {
    std::u16string out;
    if (isAscii(bytes)) {
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    auto cd = static_cast<iconv_t>(toUtf16_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(bytes.size() + 1); // never more UTF-16 units than bytes
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = out.size() * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            throw std::bad_alloc(); // cannot happen with the size reserved above
        // EILSEQ or EINVAL: this character becomes "?", the rest goes on.
        std::string_view rest(in, inLeft);
        const size_t skip = Cp936CharLength(rest, 0);
        const char16_t q = u'?';
        std::char_traits<char>::copy(dst, reinterpret_cast<const char*>(&q), 2);
        dst += 2;
        dstLeft -= 2;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft / 2);
    return out;
}

std::string Cp936LossyConverter::fromUtf16(std::u16string_view text) {
    std::string out;
    appendFromUtf16(text, out);
    return out;
}

void Cp936LossyConverter::appendFromUtf16(std::u16string_view text, std::string& out) {
    bool ascii = true;
    for (char16_t c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char16_t c : text)
            out.push_back(static_cast<char>(c));
        return;
    }
    auto cd = static_cast<iconv_t>(fromUtf16_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t start = out.size();
    out.resize(start + text.size() * 2 + 2); // at most 2 bytes per UTF-16 unit
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * 2;
    char* dst = out.data() + start;
    size_t dstLeft = out.size() - start;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            throw std::bad_alloc();
        // One character (a surrogate pair counts as one) has no code page 936 form.
        size_t skip = 2;
        char16_t c;
        std::char_traits<char>::copy(reinterpret_cast<char*>(&c), in, 2);
        if (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4) {
            char16_t d;
            std::char_traits<char>::copy(reinterpret_cast<char*>(&d), in + 2, 2);
            if (d >= 0xDC00 && d <= 0xDFFF)
                skip = 4;
        }
        *dst++ = '?';
        --dstLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft);
}

} // namespace kx
