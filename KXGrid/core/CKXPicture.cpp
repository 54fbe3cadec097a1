#include "CKXPicture.h"

#include "kx/Base64.h"
#include "kx/QtBytes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdlib>
#include <limits>
#include <optional>

namespace {

std::uint32_t Le32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t Le16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::int32_t PixelsAt96(std::int64_t extent, std::int64_t unitsPerInch) {
    if (unitsPerInch <= 0)
        return 0;
    return static_cast<std::int32_t>((std::llabs(extent) * 96 + unitsPerInch / 2) / unitsPerInch);
}

// Metafiles are kept undecoded; their natural size comes from the header. No result when the
// bytes start no metafile.
std::optional<QSize> MetafileSize(const QByteArray& b) {
    // Placeable: key, handle, bounding box (four int16), units per inch, reserved, checksum.
    if (b.size() >= 22 && Le32(b, 0) == 0x9AC6CDD7u) {
        const auto s16 = [&](qsizetype at) { return std::int16_t(Le16(b, at)); };
        const std::int64_t inch = Le16(b, 14);
        return QSize(PixelsAt96(std::int64_t(s16(10)) - s16(6), inch),
                     PixelsAt96(std::int64_t(s16(12)) - s16(8), inch));
    }
    // Standard: type 1 (memory) or 2 (disk), header size 9 words, version 0x0100 or 0x0300.
    if (b.size() >= 18 && (Le16(b, 0) == 1 || Le16(b, 0) == 2) && Le16(b, 2) == 9 &&
        (Le16(b, 4) == 0x0100 || Le16(b, 4) == 0x0300))
        return QSize(0, 0);
    // Enhanced: record type 1, " EMF" at offset 40; the frame (0.01 mm) at offset 24.
    if (b.size() >= 44 && Le32(b, 0) == 1 && Le32(b, 40) == 0x464D4520u) {
        const auto s32 = [&](qsizetype at) { return std::int32_t(Le32(b, at)); };
        return QSize(PixelsAt96(std::int64_t(s32(32)) - s32(24), 2540),
                     PixelsAt96(std::int64_t(s32(36)) - s32(28), 2540));
    }
    return std::nullopt;
}

bool IsShownFormat(const QByteArray& format) {
    return format == "bmp" || format == "gif" || format == "jpeg" || format == "jpg" || format == "png" ||
           format == "ico";
}

} // namespace

void CKXPicture::Drop() {
    data_.clear();
    image_ = QImage();
    metafile_ = false;
    decoded_ = false;
    naturalSize_ = QSize();
}

bool CKXPicture::LoadFromFile(const QString& path) {
    Drop();
    // Opening a directory succeeds on Linux; only regular files are pictures.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    // The files store a picture's size as a 32-bit count.
    if (length <= 0 || length > std::numeric_limits<std::int32_t>::max())
        return false;
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        return false;
    return SetData(std::move(bytes));
}

bool CKXPicture::SetData(QByteArray bytes) {
    Drop();
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<std::int32_t>::max())
        return false;
    data_ = std::move(bytes);
    if (!CreatePicture()) {
        data_.clear();
        return false;
    }
    return true;
}

bool CKXPicture::FromBase64(QByteArrayView text, std::int32_t expectedSize) {
    Drop();
    std::optional<std::string> bytes = kx::Base64DecodeStrict(kx::View(text));
    if (!bytes || expectedSize < 0 || bytes->size() != static_cast<std::size_t>(expectedSize))
        return false;
    return SetData(kx::ToQByteArray(*bytes));
}

QByteArray CKXPicture::ToBase64() const {
    return kx::ToQByteArray(kx::Base64EncodeLine(kx::View(data_)));
}

bool CKXPicture::CreatePicture() {
    image_ = QImage();
    metafile_ = false;
    decoded_ = false;
    naturalSize_ = QSize();
    if (data_.isEmpty())
        return false;
    if (const std::optional<QSize> size = MetafileSize(data_)) {
        metafile_ = true;
        decoded_ = true;
        naturalSize_ = *size;
        return true;
    }
    QBuffer buffer(&data_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // as the file says, EXIF rotation off
    if (!IsShownFormat(reader.format()))
        return false;
    QImage image = reader.read();
    if (image.isNull())
        return false;
    image_ = std::move(image);
    naturalSize_ = image_.size();
    decoded_ = true;
    return true;
}
