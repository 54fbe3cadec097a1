/*
 * Converts between bytes and Base64 text in the standard alphabet. The two encoders build the same
 * four-character groups and differ only in the CR LF that Base64Encode puts between lines of 76
 * characters. The two decoders share one bit accumulator: Base64Decode skips every character
 * outside the alphabet, while Base64DecodeStrict rejects malformed text with no result. Sextet
 * turns a character back into the 6-bit value that kAlphabet is indexed by, or -1 outside the
 * alphabet.
 */
#include "kx/Base64.h"

#include <algorithm>

namespace kx {
namespace {
// The character at index i stands for the 6-bit value i, so Sextet is the inverse of indexing this
// array.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string Base64Decode(std::string_view text) {
    std::string out;
    // Three bytes for every four characters; skipped characters only make this an over-estimate.
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = Sextet(c);
        if (v < 0)
            continue;
        // Bits above the pending ones shift out of the unsigned value harmlessly, because a byte
        // is taken as soon as 8 bits are pending and at most 12 are ever pending.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // With "TWE=": T and W give 12 bits, and (1238 >> 4) & 0xFF is 77 ('M'). E gives 10
            // bits, and (79236 >> 2) & 0xFF is 97 ('a'). The "=" is skipped and 2 bits are left
            // over, so the result is "Ma".
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out; // leftover bits of a 2- or 3-character group or a lone character are dropped
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    std::size_t lineLength = 0;
    // Breaks the line before the 77th character rather than after the 76th, so the text never ends
    // in CR LF.
    auto put = [&](char c) {
        if (lineLength == 76) {
            out.append("\r\n");
            lineLength = 0;
        }
        out.push_back(c);
        ++lineLength;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The final group may hold 1 or 2 bytes. Missing bytes count as zero in v, and "="
        // replaces the characters that only they would fill: "M" gives v = 0x4D0000 and the text
        // "TQ==".
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(n > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        put(n > 2 ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::string Base64EncodeLine(std::string_view bytes) {
    std::string out;
    // Four characters per started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        const char quad[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                              n > 1 ? kAlphabet[(group >> 6) & 63] : '=',
                              n > 2 ? kAlphabet[group & 63] : '='};
        out.append(quad, 4);
    }
    return out;
}

std::optional<std::string> Base64DecodeStrict(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    int groupLength = 0; // characters of the current group of four
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            // Padding only completes a group of two or three characters.
            if (groupLength < 2 || groupLength + padding >= 4)
                return std::nullopt;
            ++padding;
            continue;
        }
        const int v = Sextet(c);
        // Once any "=" has been seen, a further alphabet character fails, so padding can only
        // close the text.
        if (v < 0 || padding > 0)
            return std::nullopt;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
        // groupLength counts only alphabet characters; "=" leaves it at 2 or 3, which is what
        // bounds the padding check above.
        groupLength = (groupLength + 1) % 4;
    }
    // One character carries only 6 bits, less than a byte. Groups of 2 or 3 characters without
    // padding pass, so "TWE" gives "Ma".
    if (groupLength == 1)
        return std::nullopt;
    return out;
}

} // namespace kx
