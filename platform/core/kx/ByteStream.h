#pragma once
// Little-endian reader with explicit bounds and its writer, over byte buffers.
// Every read checks the bytes left and throws kx::FormatError past the end.
#include "kx/Ext80.h"
#include "kx/FormatError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class ByteReader {
public:
    explicit ByteReader(std::string_view data)
        : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    // Throws FormatError unless n bytes are left.
    void require(std::size_t n) const;

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32();  // bit copy; NaN payloads survive
    double f64(); // bit copy; NaN payloads survive
    Ext80 ext80();
    // The next n bytes, checked against the bytes left (a negative count never gets here).
    std::string_view bytes(std::size_t n);
    void skip(std::size_t n) { bytes(n); }
    // Everything not yet read.
    std::string_view rest();

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    void u8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void ext80(const Ext80& v);
    void bytes(std::string_view b) { buf_.append(b); }

    std::size_t size() const { return buf_.size(); }
    const std::string& data() const { return buf_; }
    std::string take() { return std::move(buf_); }

private:
    std::string buf_;
};

} // namespace kx
