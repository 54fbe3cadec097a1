// The code page 936 tables against glibc iconv "CP936", byte sequence by byte sequence and
// unit by unit, with iconv driven the way the converters used to drive it.
#include "kx/Cp936.h"
#include "kx/Cp936Lossy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Prints each byte as two upper-case hex digits followed by a space, so a failed expectation names
// the input it came from. The four-byte buffer holds the two digits, the space and the terminator.
std::string Hex(std::string_view b) {
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    return s;
}

// Narrows each int to a char, so 0xD6 becomes the single byte D6 and not a multi-byte character.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// Writes UTF-16 units low byte first, so the results can be compared byte for byte with iconv's
// "UTF-16LE"; for example, u"A" gives 41 00.
std::string Le(std::u16string_view text) {
    std::string s;
    for (char16_t c : text) {
        s.push_back(static_cast<char>(c & 0xFF));
        s.push_back(static_cast<char>(c >> 8));
    }
    return s;
}

// The reverse of Le. An odd trailing byte is dropped, because the loop needs two bytes to make one
// unit.
std::u16string FromLe(std::string_view bytes) {
    std::u16string s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
    return s;
}

// How many input bytes a failure skips (the replacement is appended); none: the conversion fails.
using Skip = std::function<std::size_t(std::string_view rest)>;

// Owns one iconv descriptor. Copying is deleted, so only one object ever closes it.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts through a 256-byte buffer. A -1 with E2BIG only means the buffer is full, so the
    // loop goes on. Any other error makes the call return nothing when there is no skip rule;
    // otherwise it appends the replacement, steps over the bytes the rule picks and resets the
    // state before going on.
    std::optional<std::string> run(std::string_view in, std::string_view replacement, const Skip& skip) {
        // Resets the shift state, so what a previous run left behind cannot change how this input
        // is read.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            // Output converted before an error is kept, so the replacement lands right after what
            // iconv had already produced.
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            if (!skip)
                return std::nullopt;
            // At this point src and left point at the bytes iconv stopped on, so the skip rule
            // measures from exactly there.
            const std::size_t n = skip(std::string_view(src, left));
            out.append(replacement);
            src += n;
            left -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// Holds one descriptor for each direction and width, plus three skip rules that copy how each
// converter under test recovers from a bad character.
struct Reference {
    Iconv toUtf8{"UTF-8", "CP936"};
    Iconv toUtf16{"UTF-16LE", "CP936"};
    Iconv fromUtf16{"CP936", "UTF-16LE"};
    Iconv fromUtf8{"CP936", "UTF-8"};

    // The strict decoders replace one bad byte and decode the next byte afresh.
    const Skip one = [](std::string_view) { return std::size_t{1}; };
    // The lossy converter steps over a whole character as kx::Cp936CharLength measures it, so a
    // bad pair becomes a single '?'.
    const Skip walk = [](std::string_view rest) { return kx::Cp936CharLength(rest, 0); };
    // Steps over a valid surrogate pair as one character (four bytes). Anything else, including a
    // lone half, counts as one unit (two bytes).
    const Skip utf16Char = [](std::string_view rest) {
        const std::u16string u = FromLe(rest.substr(0, 4));
        return u.size() == 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF
                   ? std::size_t{4}
                   : std::size_t{2};
    };

    // Each decoder must match iconv. The strict ones write U+FFFD for each bad byte, in both UTF-8
    // and UTF-16, and the lossy one writes '?' for each skipped character.
    void checkDecode(const std::string& bytes) {
        EXPECT_EQ(kx::Cp936ToUtf8(bytes), toUtf8.run(bytes, "\xEF\xBF\xBD", one)) << Hex(bytes);
        EXPECT_EQ(Le(kx::Cp936ToUtf16(bytes)), toUtf16.run(bytes, Le(u"\uFFFD"), one)) << Hex(bytes);
        EXPECT_EQ(Le(kx::Cp936LossyConverter().toUtf16(bytes)), toUtf16.run(bytes, Le(u"?"), walk))
            << Hex(bytes);
    }
    // Strict encoding must fail, giving an empty optional, wherever iconv fails. The lossy encoder
    // writes one '?' for each character it cannot encode, with a surrogate pair counted as one
    // character.
    void checkEncode(const std::u16string& text) {
        EXPECT_EQ(kx::Utf16ToCp936(text), fromUtf16.run(Le(text), "", nullptr)) << Hex(Le(text));
        EXPECT_EQ(kx::Cp936LossyConverter().fromUtf16(text), fromUtf16.run(Le(text), "?", utf16Char))
            << Hex(Le(text));
    }
    // UTF-8 input has no lossy form here, so only the strict result is compared.
    void checkUtf8(const std::string& text) {
        EXPECT_EQ(kx::Utf8ToCp936(text), fromUtf8.run(text, "", nullptr)) << Hex(text);
    }
};

// Encodes one unit from the Basic Multilingual Plane as one to three UTF-8 bytes; for example,
// 0x4E2D gives E4 B8 AD. A surrogate would come out as invalid UTF-8, which is why the caller
// leaves surrogates out.
std::string Utf8(char16_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | c >> 6));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | c >> 12));
        s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

} // namespace

// Every single byte, every pair with a first byte from 0x80 up, and each pair followed by a byte
// that is a trail, a lead or neither: an undecodable byte is skipped alone and its neighbour
// decoded afresh, exactly where iconv reports the error.
TEST(Cp936Tables, DecodeEveryByteSequenceAsIconvDoes) {
    Reference ref;
    // Covers every single byte, including lead bytes that have nothing after them.
    for (int a = 0; a < 256; ++a)
        ref.checkDecode(Bytes({a}));
    for (int a = 0x80; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (const std::string& tail : {std::string(), Bytes({0x40}), Bytes({0xA1}), Bytes({0xD6, 0xD0})})
                ref.checkDecode(Bytes({a, b}) + tail);
    // Mixes single bytes, pairs and odd bytes in one run, so recovery is checked between
    // characters as well as alone.
    ref.checkDecode(Bytes({0x41, 0xD6, 0xD0, 0x80, 0x81, 0x7F, 0xA1, 0xA1, 0xFF, 0xFE}));
    // Empty input must give an empty result on both sides, not a failure.
    ref.checkDecode("");
}

TEST(Cp936Tables, EncodeEveryUtf16UnitAsIconvDoes) {
    Reference ref;
    // Tries every unit, surrogates included. The 'A' after it shows whether the unit disturbs the
    // character that follows.
    for (unsigned c = 0; c < 0x10000; ++c) {
        const auto u = static_cast<char16_t>(c);
        ref.checkEncode(std::u16string{u, u'A'});
        // Surrogate halves have no UTF-8 form, so only units outside D800–DFFF go through the
        // UTF-8 path.
        if (c < 0xD800 || c > 0xDFFF)
            ref.checkUtf8(Utf8(u) + "A");
    }
    // Surrogates: a pair is one character, a lone half is one too, at the end or not.
    for (const std::u16string& text : {std::u16string(u"a\U0001F600b"), std::u16string{0xD83D},
                                       std::u16string{u'x', 0xD83D}, std::u16string{0xDE00, u'x'},
                                       std::u16string{0xD83D, 0xD83D, 0xDE00}, std::u16string{0xD83D, u'中'}})
        ref.checkEncode(text);
}

TEST(Cp936Tables, RefuseMalformedUtf8AsIconvDoes) {
    Reference ref;
    // Each sequence, malformed or valid, must give iconv's result: a refusal wherever iconv
    // refuses.
    for (const std::string& text :
         {Bytes({0xC0, 0x80}), Bytes({0xC1, 0xBF}),             // overlong two bytes
          Bytes({0xE0, 0x80, 0x80}), Bytes({0xE0, 0x9F, 0xBF}), // overlong three bytes
          Bytes({0xED, 0xA0, 0x80}), Bytes({0xED, 0xBF, 0xBF}), // surrogates
          Bytes({0xF0, 0x9F, 0x98, 0x80}), Bytes({0xF4, 0x90, 0x80, 0x80}),
          Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), Bytes({0x80}), Bytes({0xBF, 0x41}), Bytes({0xE4, 0xB8}),
          Bytes({0xC2}), Bytes({0xE4, 0x41, 0xAD}), Bytes({0xFF}), Bytes({0xFE}),
          Bytes({0xE4, 0xB8, 0xAD, 0xC2, 0xA0}), std::string("\0a", 2)})
        ref.checkUtf8(text);
    // Every lead byte with every second byte and a continuation byte after it.
    for (int a = 0x80; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ref.checkUtf8(Bytes({a, b, 0x80}));
}

// Eight threads call the converters at once and count results that differ from the ones computed
// before the threads start. Any shared state in the tables that threads disturb shows up as a
// non-zero count.
TEST(Cp936Tables, ConvertFromManyThreadsAtOnce) {
    const std::string bytes = Bytes({0x41, 0xD6, 0xD0, 0xCE, 0xC4, 0x80, 0xFF, 0xA3, 0xA4, 0x81});
    const std::string utf8 = kx::Cp936ToUtf8(bytes);
    const std::u16string utf16 = kx::Cp936ToUtf16(bytes);
    // One counter per thread, so no two threads write the same int.
    std::vector<int> wrong(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own lossy converter; only the free functions are used by all
            // threads.
            kx::Cp936LossyConverter lossy;
            for (int i = 0; i < 2000; ++i) {
                wrong[t] += kx::Cp936ToUtf8(bytes) != utf8;
                wrong[t] += kx::Cp936ToUtf16(bytes) != utf16;
                wrong[t] += kx::Utf8ToCp936("中文€") != Bytes({0xD6, 0xD0, 0xCE, 0xC4, 0x80});
                // The emoji has no code page 936 form, so its whole surrogate pair becomes one
                // '?'.
                wrong[t] += lossy.fromUtf16(u"中\U0001F600") != Bytes({0xD6, 0xD0, '?'});
            }
        });
    for (auto& th : threads)
        th.join();
    // Every counter must be zero after all the threads have joined.
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
