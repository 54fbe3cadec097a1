// kxprobe roundtrip IN OUT   re-saves a template stream (nothing written on failure)
// kxprobe sizes IN           per item: index kind BufferSize SaveToBuffer SaveToStream bytes
// kxprobe capitals TEXT      the amount in capital words, as UTF-8
#include "untKXItem.h"
#include "untKxTemplate.h"
#include "untKxWndHelper.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

int Usage() {
    std::fputs("usage: kxprobe roundtrip IN OUT | sizes IN | capitals TEXT\n", stderr);
    return 2;
}

std::optional<QByteArray> ReadFile(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<TKxTemplate> Load(const char* path) {
    const std::optional<QByteArray> bytes = ReadFile(path);
    if (!bytes)
        return std::nullopt;
    TKxTemplate tpl;
    const TKxReadResult result = ReadTemplateStream(*bytes, tpl);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.message.toUtf8().constData());
        return std::nullopt;
    }
    return tpl;
}

int RoundTrip(const char* in, const char* out) {
    std::optional<TKxTemplate> tpl = Load(in);
    if (!tpl)
        return 1;
    const QByteArray bytes = WriteTemplateStream(*tpl);
    if (const std::optional<QString> failure = kx::SaveWholeFile(QString::fromLocal8Bit(out), bytes)) {
        std::fprintf(stderr, "cannot write %s: %s\n", out, failure->toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

int Sizes(const char* in) {
    std::optional<TKxTemplate> tpl = Load(in);
    if (!tpl)
        return 1;
    for (std::size_t i = 0; i < tpl->ItemList.size(); ++i) {
        const TKxItem& item = *tpl->ItemList[i];
        kx::ByteWriter buffer, stream;
        item.SaveToBuffer(buffer);
        item.SaveToStream(stream);
        std::printf("%zu %d %d %zu %zu\n", i, int(item.Kind()), int(item.BufferSize()), buffer.size(),
                    stream.size());
    }
    return 0;
}

int Capitals(const char* text) {
    // Arguments arrive as UTF-8; the model works on code page 936 bytes.
    const std::optional<std::string> cp936 = kx::Utf8ToCp936(text);
    const QByteArray amount = kx::ToQByteArray(cp936 ? *cp936 : std::string(text));
    std::printf("%s\n", kx::Cp936ToUtf8(kx::View(AmountInCapitals(amount))).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal();       // a write over the size limit fails and says so
    QCoreApplication app(argc, argv); // image plugins
    if (argc == 4 && std::strcmp(argv[1], "roundtrip") == 0)
        return RoundTrip(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "sizes") == 0)
        return Sizes(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "capitals") == 0)
        return Capitals(argv[2]);
    return Usage();
}
