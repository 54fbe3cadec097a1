#pragma once
// A named picture of a sheet. It keeps the image file's bytes exactly as read (what both
// workbook files store) and the decoded image for drawing. BMP, GIF, JPEG, PNG and ICO decode;
// metafiles, which Qt cannot draw, are kept without an image, measured from their header.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

class CKXPicture {
public:
    // Drops data and image; reads the whole file and decodes it. False, with no data, when the
    // path is no readable regular file, the file is empty or too big, or it does not decode.
    bool LoadFromFile(const QString& path);
    // Drops data and image, takes the bytes and decodes them; on failure size 0 and no data.
    bool SetData(QByteArray bytes);
    // Drops data and image, decodes strict base64 text; true only when the bytes are exactly
    // expectedSize long and decode to a picture.
    bool FromBase64(QByteArrayView text, std::int32_t expectedSize);
    // The data as one line of base64.
    QByteArray ToBase64() const;
    // Decodes the data again; false, with no image, when it is no picture we can show.
    bool CreatePicture();

    std::int32_t size() const { return static_cast<std::int32_t>(data_.size()); }
    const QByteArray& data() const { return data_; }
    // The decoded bitmap; null for metafiles and failures.
    const QImage& image() const { return image_; }
    // Data that decoded (a bitmap or a metafile).
    bool HasPicture() const { return decoded_; }
    bool IsMetafile() const { return metafile_; }
    // Bitmaps: their pixel size. Metafiles: the header's extent at 96 pixels per inch (0 x 0
    // for a standard metafile, which carries none).
    QSize NaturalSize() const { return naturalSize_; }

    QByteArray name; // code page 936 bytes, unique within its sheet (byte for byte)

private:
    void Drop();

    QByteArray data_;
    QImage image_;
    bool metafile_ = false;
    bool decoded_ = false;
    QSize naturalSize_;
};
