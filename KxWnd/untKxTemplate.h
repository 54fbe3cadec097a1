#pragma once
// A template held in memory, as both canvases hold it: page, background picture, items in
// paint order and formula lines; and the template stream that stores it.
#include "untKXItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The largest page side in logical units that any canvas shows; a page side lies in 1..32767.
inline constexpr std::int32_t kKxMaxPageSide = 32767;

struct TKxTemplate {
    std::int32_t PageWidth = 794; // logical units (A4)
    std::int32_t PageHeight = 1123;
    std::uint32_t BkColor = 0xFFFFFF;
    // The has-picture byte as read (any non-zero byte means a picture follows).
    std::uint8_t HasPicture = 0;
    // The background picture's BMP file bytes exactly as read; written back unchanged.
    QByteArray PictureData;
    QImage Picture;
    std::vector<std::unique_ptr<TKxItem>> ItemList;
    // Formula lines (item name "=" expression), code page 936, without line breaks.
    QList<QByteArray> ExpList;

    // A background picture set by the user; it is written as a BMP file.
    void SetPicture(const QImage& image);
    // Frees the items, the formulas and the picture; page size and colour stay.
    void Clear();
};

enum class TKxReadError {
    None,
    BadMagic,    // not 01 AA
    Truncated,   // the page fields or the item count run past the end
    BadPage,     // a page side outside 1..kKxMaxPageSide
    BadPicture,  // picture size <= 0 or beyond the bytes left, or the bytes are no BMP
    BadCount,    // item count larger than the bytes left
    UnknownKind, // an item kind above 12
    BadRecord,   // an item record runs past the end or holds a count beyond the bytes left
};

struct TKxReadResult {
    bool ok = true;
    TKxReadError error = TKxReadError::None;
    // "文件格式不正确!" on failure; the caller shows it.
    QString message;
};

// Reads a whole template stream. On success the template is replaced by what was read;
// on failure it is left with no items, formulas or picture (page size and colour kept) and
// the result says why. Shows nothing.
TKxReadResult ReadTemplateStream(QByteArrayView data, TKxTemplate& tpl);
// The template stream: magic, page, picture, items by kind, formula lines with CR LF.
QByteArray WriteTemplateStream(const TKxTemplate& tpl);

// Whether the template's items can print a cheque: the six named parts, each of its kind. On
// failure msg gets the first fault. Never raises.
bool CheckChequeTemplate(const TKxTemplate& tpl, QString& msg);
