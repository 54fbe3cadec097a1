/*
 * Reads and writes a binary archive's length-prefixed strings, byte runs and record counts. Each
 * length read is checked against the bytes left, so a bad file raises kx::FormatError before
 * anything is allocated from it. A string prefix is one byte, widening to 16 and then 32 bits when
 * the smaller field is all ones. A 0xFFFE in the 16-bit slot marks UTF-16 text, which is converted
 * through a converter made on first use. The writer buffers in a ByteWriter; Flush hands the
 * buffer to its sink and TakeBytes returns it.
 */
#include "KXArchive.h"

#include "kx/QtBytes.h"

#include <QIODevice>

#include <string>

// Example: byte 0xFF then a 16-bit 0x0100 gives 256 bytes. Byte 0xFF, the mark 0xFFFE, then byte 5
// gives five UTF-16 units.
KXArchiveReader::Prefix KXArchiveReader::ReadPrefix() {
    bool utf16 = false;
    std::uint8_t b = in_.u8();
    if (b < 0xFF)
        return {b, false};
    std::uint16_t w = in_.u16();
    if (w == 0xFFFE) {
        // The UTF-16 mark: the prefix starts over, counting UTF-16 units.
        utf16 = true;
        b = in_.u8();
        if (b < 0xFF)
            return {b, true};
        w = in_.u16();
    }
    // 0xFFFF widens to a 32-bit length; lengths from 2 GiB up are refused.
    if (w < 0xFFFF)
        return {w, utf16};
    const std::uint32_t d = in_.u32();
    if (d == 0xFFFFFFFFu)
        throw kx::FormatError("a string with a 64-bit length");
    if (d >= 0x80000000u)
        throw kx::FormatError("a string length of 2 GiB or more");
    return {d, utf16};
}

QByteArray KXArchiveReader::String() {
    const auto [length, utf16] = ReadPrefix();
    if (!utf16)
        return Bytes(length);
    // Checking against half the bytes left keeps length * 2 inside the input and free of overflow.
    if (length > in_.remaining() / 2)
        throw kx::FormatError("a UTF-16 string runs past the end of the file");
    const std::string_view raw = in_.bytes(length * 2);
    std::u16string units(length, u'\0');
    // Each unit is read little-endian from its two raw bytes.
    for (std::size_t i = 0; i < length; ++i)
        units[i] = static_cast<char16_t>(std::uint8_t(raw[2 * i]) | std::uint8_t(raw[2 * i + 1]) << 8);
    if (!converter_)
        converter_.emplace();
    return kx::ToQByteArray(converter_->fromUtf16(units));
}

QByteArray KXArchiveReader::Bytes(std::size_t n) {
    if (n > in_.remaining())
        throw kx::FormatError("a length of " + std::to_string(n) + " runs past the end of the file");
    return kx::ToQByteArray(in_.bytes(n));
}

// Each record takes at least minRecordBytes, so a count that cannot fit in the rest is refused.
// Example: with 100 bytes left and 8-byte records, 12 passes and 13 throws.
std::int32_t KXArchiveReader::Count(std::size_t minRecordBytes, const char* what) {
    const std::int32_t n = in_.i32();
    if (n < 0 || static_cast<std::size_t>(n) > in_.remaining() / minRecordBytes)
        throw kx::FormatError(std::string("a count of ") + std::to_string(n) + " " + what + " with " +
                              std::to_string(in_.remaining()) + " bytes left");
    return n;
}

// Mirrors ReadPrefix for byte strings. A length of exactly 0xFFFE takes the 32-bit form, so the
// reader never mistakes it for the UTF-16 mark.
void KXArchiveWriter::String(QByteArrayView text) {
    const auto n = static_cast<std::size_t>(text.size());
    if (n < 0xFF) {
        out_.u8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        out_.u8(0xFF);
        out_.u16(static_cast<std::uint16_t>(n));
    } else {
        out_.u8(0xFF);
        out_.u16(0xFFFF);
        out_.u32(static_cast<std::uint32_t>(n));
    }
    Bytes(text);
}

void KXArchiveWriter::Bytes(QByteArrayView bytes) {
    out_.bytes(kx::View(bytes));
    Spill();
}

void KXArchiveWriter::Flush() {
    if (!sink_ || out_.size() == 0)
        return;
    // The buffer is taken and replaced with a fresh writer before the write to the sink.
    const std::string chunk = out_.take();
    out_ = kx::ByteWriter();
    if (sink_->write(chunk.data(), static_cast<qint64>(chunk.size())) != static_cast<qint64>(chunk.size()))
        throw KXArchiveWriteError(sink_->errorString().toStdString());
}

QByteArray KXArchiveWriter::TakeBytes() {
    const std::string bytes = out_.take();
    out_ = kx::ByteWriter();
    return kx::ToQByteArray(bytes);
}
