// Fuzz harness of picture data, the bytes that workbook files and XML bring: the first byte
// picks raw bytes (SetData) or base64 text (FromBase64); a picture that is accepted is saved as
// base64, loaded again (it must come back byte for byte) and painted. libFuzzer builds it alone
// (scripts/fuzz-grid.sh); the test build replays the seeds and findings through it.
#include "fuzz_picture.h"

#include "CKXPicture.h"

#include "kx/Base64.h"
#include "kx/QtBytes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <optional>

void fuzzPictureOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    CKXPicture picture;
    bool accepted = false;
    if (data[0] & 1) {
        const std::optional<std::string> decoded = kx::Base64DecodeStrict(kx::View(bytes));
        const auto expected = static_cast<std::int32_t>(decoded ? decoded->size() : 0);
        accepted = picture.FromBase64(bytes, expected);
        if (accepted && kx::ToQByteArray(*decoded) != picture.data())
            std::abort();
    } else {
        accepted = picture.SetData(bytes);
        if (accepted && picture.data() != bytes)
            std::abort();
    }
    if (!accepted) {
        if (picture.size() != 0 || picture.HasPicture())
            std::abort();
        return;
    }
    // Save and load again: the same bytes, the same picture.
    CKXPicture again;
    if (!again.FromBase64(picture.ToBase64(), picture.size()) || again.data() != picture.data() ||
        again.NaturalSize() != picture.NaturalSize() || again.IsMetafile() != picture.IsMetafile())
        std::abort();
    // Paint it as a cell would, stretched into a small box.
    QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    if (!picture.image().isNull())
        painter.drawImage(QRect(2, 2, 44, 28), picture.image());
    else
        painter.drawRect(QRect(2, 2, 43, 27)); // metafiles show a frame
}

#ifdef KX_FUZZ_MAIN
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image formats are plugins: they need an application object, never a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzPictureOne(data, size);
    return 0;
}
#endif
