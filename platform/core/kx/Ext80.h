#pragma once
// The x87 80-bit extended float as files hold it: 10 little-endian bytes
// (64-bit mantissa with explicit integer bit, 15-bit exponent, sign).
#include <array>
#include <cstdint>

namespace kx {

class Ext80 {
public:
    using Raw = std::array<std::uint8_t, 10>;

    Ext80() = default; // all bytes zero: +0.0
    static Ext80 fromRaw(const Raw& raw) { return Ext80(raw); }
    static Ext80 fromDouble(double value);

    // NaN for NaN encodings and unnormals, +-infinity for infinities and values beyond
    // the double range, 0 or a subnormal below it. Check std::isfinite before use.
    double toDouble() const;
    const Raw& raw() const { return raw_; }

    friend bool operator==(const Ext80&, const Ext80&) = default;

private:
    explicit Ext80(const Raw& raw)
        : raw_(raw) {}
    Raw raw_{};
};

} // namespace kx
