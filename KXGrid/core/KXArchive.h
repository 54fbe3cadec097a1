#pragma once
// The primitive and string forms of the grid's binary workbook file, over kxcore's bounded
// reader and its writer. Integers are little-endian; a string is a length prefix (one byte below
// 255; 0xFF and a word below 0xFFFE; else 0xFF, the word 0xFFFF and an int) and that many code
// page 936 bytes. Readers also take the UTF-16 form (0xFF, the word 0xFFFE, the same prefixes
// counting UTF-16 units, the units little-endian), converted to code page 936 with "?" for what
// it cannot hold.
#include "KXFileError.h"

#include "kx/ByteStream.h"
#include "kx/Cp936Lossy.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

class QIODevice;

// Reads from bytes; every read past the end and every damaged value throws kx::FormatError.
class KXArchiveReader {
public:
    explicit KXArchiveReader(std::string_view data)
        : in_(data) {}

    std::uint8_t Byte() { return in_.u8(); }
    std::int16_t Word() { return in_.i16(); }
    std::int32_t Int() { return in_.i32(); }
    bool Bool() { return in_.u8() != 0; }
    QByteArray String();
    QByteArray Bytes(std::size_t n);
    // A count of records of at least minRecordBytes each: negative, or more than the bytes left
    // can hold, is damage.
    std::int32_t Count(std::size_t minRecordBytes, const char* what);
    std::size_t Remaining() const { return in_.remaining(); }

private:
    struct Prefix {
        std::size_t length;
        bool utf16;
    };
    Prefix ReadPrefix();

    kx::ByteReader in_;
    std::optional<kx::Cp936LossyConverter> converter_; // opened by the first UTF-16 string
};

// A write to the sink failed; what() is the sink's reason.
class KXArchiveWriteError : public KXFileError {
public:
    using KXFileError::KXFileError;
};

// Writes into memory and, with a sink, hands every 64 KiB on to it.
class KXArchiveWriter {
public:
    explicit KXArchiveWriter(QIODevice* sink = nullptr)
        : sink_(sink) {}

    void Byte(std::uint8_t v) {
        out_.u8(v);
        Spill();
    }
    void Word(std::int16_t v) {
        out_.i16(v);
        Spill();
    }
    void Int(std::int32_t v) {
        out_.i32(v);
        Spill();
    }
    void Bool(bool v) { Byte(v ? 1 : 0); }
    void String(QByteArrayView text);
    void Bytes(QByteArrayView bytes);
    // Hands what is held to the sink; throws KXArchiveWriteError when the sink refuses it.
    void Flush();
    // Without a sink: everything written.
    QByteArray TakeBytes();

private:
    static constexpr std::size_t kSpillBytes = 64 * 1024;
    void Spill() {
        if (sink_ && out_.size() >= kSpillBytes)
            Flush();
    }

    kx::ByteWriter out_;
    QIODevice* sink_;
};
