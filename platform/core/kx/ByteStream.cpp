/*
 * Reads and writes little-endian integers, floats by bit pattern and 10-byte extended values over
 * a byte buffer. Every ByteReader read goes through bytes(), which calls require before advancing
 * pos_. A read past the end therefore throws FormatError and leaves the position where it was. The
 * views that bytes() and rest() return point into the data the reader was built over, not into
 * copies. ByteWriter appends the same layouts to its own string, so writing values and reading
 * them back in the same order round-trips them.
 */
#include "kx/ByteStream.h"

#include <bit>
#include <cstring>

namespace kx {

void ByteReader::require(std::size_t n) const {
    if (n > remaining())
        throw FormatError("unexpected end of data: " + std::to_string(n) + " bytes needed, " +
                          std::to_string(remaining()) + " left");
}

std::string_view ByteReader::bytes(std::size_t n) {
    require(n);
    const std::string_view b = data_.substr(pos_, n);
    pos_ += n;
    return b;
}

std::string_view ByteReader::rest() {
    return bytes(remaining());
}

std::uint8_t ByteReader::u8() {
    return static_cast<std::uint8_t>(bytes(1)[0]);
}

namespace {
// Builds the value from the last byte down, so the first byte ends up least significant: bytes 01
// 02 give 0x0201.
template <class T> T ReadLE(std::string_view b) {
    T v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        v = static_cast<T>((v << 8) | static_cast<std::uint8_t>(b[i]));
    return v;
}
// Emits the least significant byte first, the layout ReadLE expects.
template <class T> void WriteLE(std::string& buf, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        buf.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
} // namespace

std::uint16_t ByteReader::u16() {
    return ReadLE<std::uint16_t>(bytes(2));
}
std::uint32_t ByteReader::u32() {
    return ReadLE<std::uint32_t>(bytes(4));
}
std::uint64_t ByteReader::u64() {
    return ReadLE<std::uint64_t>(bytes(8));
}
float ByteReader::f32() {
    return std::bit_cast<float>(u32());
}
double ByteReader::f64() {
    return std::bit_cast<double>(u64());
}

Ext80 ByteReader::ext80() {
    // The ten bytes go to Ext80::fromRaw unchanged, and ByteWriter::ext80 writes raw() back, so
    // the value's byte order is whatever Ext80 stores.
    const std::string_view b = bytes(10);
    Ext80::Raw raw;
    std::memcpy(raw.data(), b.data(), raw.size());
    return Ext80::fromRaw(raw);
}

void ByteWriter::u16(std::uint16_t v) {
    WriteLE(buf_, v);
}
void ByteWriter::u32(std::uint32_t v) {
    WriteLE(buf_, v);
}
void ByteWriter::u64(std::uint64_t v) {
    WriteLE(buf_, v);
}
void ByteWriter::f32(float v) {
    u32(std::bit_cast<std::uint32_t>(v));
}
void ByteWriter::f64(double v) {
    u64(std::bit_cast<std::uint64_t>(v));
}
void ByteWriter::ext80(const Ext80& v) {
    buf_.append(reinterpret_cast<const char*>(v.raw().data()), v.raw().size());
}

} // namespace kx
