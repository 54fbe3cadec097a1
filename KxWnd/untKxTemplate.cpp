/*
 * Reads and writes the binary template stream. Its order is a 16-bit magic, page width and height,
 * colour, a has-picture byte with an optional size-prefixed BMP, an item count with kind-tagged
 * item records, and then formula lines to the end. ReadInto throws ReadFailure carrying a
 * TKxReadError. Guard turns an overrunning read (kx::FormatError) into the error of that field,
 * and ReadTemplateStream commits the temporary only when no failure was thrown.
 * WriteTemplateStream emits the same order, and CheckChequeTemplate checks the named cheque parts.
 */
#include "untKxTemplate.h"

#include "kx/ByteStream.h"
#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QBuffer>

#include <array>

namespace {

constexpr std::uint16_t kTemplateMagic = 0xAA01;

// The thrown failure carries only the error that ReadTemplateStream reports.
class ReadFailure {
public:
    explicit ReadFailure(TKxReadError e)
        : error(e) {}
    TKxReadError error;
};

// A field read whose overrun means the given error.
template <class F> auto Guard(TKxReadError error, F&& read) {
    try {
        // Guard's return type is that of the read, so it can wrap a single field read or a block
        // returning a dummy value.
        return read();
    } catch (const kx::FormatError&) {
        throw ReadFailure(error);
    }
}

void ReadInto(kx::ByteReader& in, TKxTemplate& tpl) {
    // A stream too short for the magic and a wrong magic both report BadMagic.
    if (Guard(TKxReadError::BadMagic, [&] { return in.u16(); }) != kTemplateMagic)
        throw ReadFailure(TKxReadError::BadMagic);
    Guard(TKxReadError::Truncated, [&] {
        tpl.PageWidth = in.i32();
        tpl.PageHeight = in.i32();
        tpl.BkColor = in.u32();
        tpl.HasPicture = in.u8();
        // The dummy return value only gives the lambda a type for Guard.
        return 0;
    });
    // A page side of 0 or less divides by zero in every canvas's mapping; a larger one asks
    // for bitmaps and scroll ranges no canvas can hold.
    for (const std::int32_t side : {tpl.PageWidth, tpl.PageHeight})
        if (side < 1 || side > kKxMaxPageSide)
            throw ReadFailure(TKxReadError::BadPage);
    if (tpl.HasPicture) {
        const std::int64_t size = Guard(TKxReadError::Truncated, [&] { return in.i64(); });
        // The size is checked against the bytes left before bytes() is called, so the read below
        // cannot overrun.
        if (size <= 0 || static_cast<std::uint64_t>(size) > in.remaining())
            throw ReadFailure(TKxReadError::BadPicture);
        tpl.PictureData = kx::ToQByteArray(in.bytes(static_cast<std::size_t>(size)));
        if (!tpl.Picture.loadFromData(tpl.PictureData, "BMP"))
            throw ReadFailure(TKxReadError::BadPicture);
    }
    // A count of zero or less makes the loop run no times, which gives a template with no items.
    const std::int32_t count = Guard(TKxReadError::Truncated, [&] { return in.i32(); });
    // Every entry takes at least its kind byte: refuse a count beyond the bytes left
    // before reserving anything.
    if (count > 0 && static_cast<std::size_t>(count) > in.remaining())
        throw ReadFailure(TKxReadError::BadCount);
    for (std::int32_t i = 0; i < count; ++i) {
        // A stream that ends where a kind byte should be counts as a bad record.
        const std::uint8_t kind = Guard(TKxReadError::BadRecord, [&] { return in.u8(); });
        if (kind >= kKxItemKindCount)
            throw ReadFailure(TKxReadError::UnknownKind);
        tpl.ItemList.push_back(
            Guard(TKxReadError::BadRecord, [&] { return CreateItemFromStream(kind, in); }));
    }
    // Every byte after the last item record is split into formula lines.
    for (std::string_view line : kx::SplitLines(in.rest()))
        tpl.ExpList.append(kx::ToQByteArray(line));
}

} // namespace

void TKxTemplate::SetPicture(const QImage& image) {
    Picture = image;
    // Cleared so that WriteTemplateStream encodes this image as BMP rather than writing the old
    // file bytes.
    PictureData.clear();
    // A null image means no picture.
    HasPicture = image.isNull() ? 0 : 1;
}

void TKxTemplate::Clear() {
    // The page width, height and colour are not touched.
    ItemList.clear();
    ExpList.clear();
    HasPicture = 0;
    PictureData.clear();
    Picture = QImage();
}

TKxReadResult ReadTemplateStream(QByteArrayView data, TKxTemplate& tpl) {
    // Read into a temporary so that no half template is ever seen.
    TKxTemplate read;
    read.PageWidth = tpl.PageWidth;
    read.PageHeight = tpl.PageHeight;
    read.BkColor = tpl.BkColor;
    kx::ByteReader in(kx::View(data));
    try {
        ReadInto(in, read);
    } catch (const ReadFailure& failure) {
        // Only the page values stay, because tpl.Clear keeps them.
        tpl.Clear();
        return {false, failure.error, QStringLiteral("文件格式不正确!")};
    }
    tpl = std::move(read);
    return {};
}

QByteArray WriteTemplateStream(const TKxTemplate& tpl) {
    kx::ByteWriter out;
    out.u16(kTemplateMagic);
    out.i32(tpl.PageWidth);
    out.i32(tpl.PageHeight);
    out.u32(tpl.BkColor);

    QByteArray picture;
    if (tpl.HasPicture) {
        // The bytes as read are preferred, so a picture that was read is written back unchanged;
        // the image is encoded as BMP only when no bytes are held.
        picture = tpl.PictureData;
        if (picture.isEmpty() && !tpl.Picture.isNull()) {
            QBuffer buffer(&picture);
            buffer.open(QIODevice::WriteOnly);
            tpl.Picture.save(&buffer, "BMP");
        }
    }
    // A has-picture byte without a picture would make a stream no reader accepts.
    if (picture.isEmpty()) {
        out.u8(0);
    } else {
        // The stored has-picture byte is written as it is, even a non-zero value other than 1.
        out.u8(tpl.HasPicture);
        out.i64(picture.size());
        out.bytes(kx::View(picture));
    }

    // The item count is written as int32 to match the reader's i32.
    out.i32(static_cast<std::int32_t>(tpl.ItemList.size()));
    for (const std::unique_ptr<TKxItem>& item : tpl.ItemList) {
        out.u8(item->Kind());
        item->SaveToStream(out);
    }
    for (const QByteArray& line : tpl.ExpList) {
        out.bytes(kx::View(line));
        // Every line, including the last, is followed by CR LF.
        out.bytes("\r\n");
    }
    return kx::ToQByteArray(out.data());
}

bool CheckChequeTemplate(const TKxTemplate& tpl, QString& msg) {
    struct Part {
        const char* name; // code page 936
        TKxItemKind kind;
        const char* wrongKind;
        const char* missing;
    };
    static const std::array<Part, 6> parts = {{
        {"\xD6\xA7\xC6\xB1\xBA\xC5\xC2\xEB", ikComboBox, "支票号码部件必须是组合框",
         "缺少支票号码部件"}, // 支票号码
        {"\xB3\xF6\xC6\xB1\xC8\xD5\xC6\xDA", ikDate, "出票日期部件必须是日期框",
         "缺少出票日期部件"},                                                                 // 出票日期
        {"\xCA\xD5\xBF\xEE\xC8\xCB", ikComboBox, "收款人部件必须是组合框", "缺少收款人部件"}, // 收款人
        {"\xBD\xF0\xB6\xEE\xB4\xF3\xD0\xB4", ikEdit, "金额大写部件必须是编辑框",
         "缺少金额大写部件"}, // 金额大写
        {"\xBD\xF0\xB6\xEE\xD0\xA1\xD0\xB4", ikCurrency, "金额小写部件必须是小写金额框",
         "缺少金额小写部件"},                                                     // 金额小写
        {"\xD3\xC3\xCD\xBE", ikComboBox, "用途部件必须是组合框", "缺少用途部件"}, // 用途
    }};
    // Each flag records whether the part at the same index was seen.
    std::array<bool, parts.size()> found{};
    for (const std::unique_ptr<TKxItem>& item : tpl.ItemList) {
        const QByteArray* name = ItemName(*item);
        // Items that have no name cannot be parts.
        if (!name)
            continue;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The item's bytes are compared with the part's code page 936 name.
            if (*name != parts[i].name)
                continue;
            // A named item of the wrong kind fails at once, even if another item of the same name
            // has the right kind.
            if (item->Kind() != parts[i].kind) {
                msg = QString::fromUtf8(parts[i].wrongKind);
                return false;
            }
            found[i] = true;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Missing parts are reported in table order, and only the first one is named.
        if (!found[i]) {
            msg = QString::fromUtf8(parts[i].missing);
            return false;
        }
    }
    return true;
}
