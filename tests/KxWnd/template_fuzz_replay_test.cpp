// The template fuzz target's harness over the fixtures and over every finding of its runs:
// each must load, save, paint, recalculate and round-trip without a sanitizer report.
#include "fuzz_template.h"
#include "untKxTemplate.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Finding {
    const char* what;
    const char* hex;
};

// Inputs the fuzz runs found, as they found them.
const Finding kFindings[] = {
    {"an item at the end of the 32-bit range: the selection frame's sums",
     "01aa1a03000063040000ffffff00000100000000005900000058fe7f00000032000000010000000000"},
    {"a picture's notice clipped at device pixels beyond int",
     "01aa1a03000063040000ff16ff0000010000000864004d6e6728666f72204953ff4530364441414542420001c4c4c4c4c4c4c4c"
     "4c4c4"
     "c4c4e177000000000000000000"},
    {"a date's cell clip whose size overflows QRect",
     "01aa1a03000063040000ffffff03000500000000a3a401010000000000cbcecce5699613003061000000a0ffff0000000000000"
     "000000000000000000000050004000000cbcecce5000000000000000000a002c00000ff03630000005504000000312e30300100"
     "ffffffff051400000066030000ffffff000000000000000000ffff000000000000000500cc00a0020000008a8a8a8a8a008a8a8"
     "a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8affffff000000008a8a8a8a"},
    {"a barcode far taller than its modules: the bar heights",
     "01aa1a03000063040000ffffff00000c0000000000450500000068656c6c6f0100000000000104000000cbffffffff00040a000"
     "00032"
     "000000c80000001e0000000101ffffff0000000000000000000000000000000000010000004304000000d5c5c8fd01020000000"
     "4000000"
     "d5c5c8fd04000000c0eecbc4000000006a70650000000000000104000000cbcecce5000000000000000000a002c00000fffffff"
     "f000000"
     "00050a0000005a000000d20000001e00000001fc03ffff00000000ffffffff070a000000c8000000c8000044464d696e6700fff"
     "fff0000"
     "0000000000000000000000000000000e000200000000010000000000000080ff3f0100000031000000000000000000000000000"
     "0"
     "61ffff000414000000ffffff4100cbcecc000000000000000000a002ffff000000010000004d070000003301000000420000003"
     "9373814"
     "000000ffffff41"},
};

TEST(TemplateFuzzReplay, Findings) {
    for (const Finding& f : kFindings) {
        SCOPED_TRACE(f.what);
        const QByteArray bytes = QByteArray::fromHex(f.hex);
        ASSERT_EQ(bytes.size() * 2, static_cast<qsizetype>(std::strlen(f.hex)));
        // A finding the reader refuses would never reach the painting it was found in.
        TKxTemplate tpl;
        ASSERT_TRUE(ReadTemplateStream(bytes, tpl).ok);
        EXPECT_EQ(FuzzTemplateOne(bytes), "");
    }
}

// The seeds: every template the fixture scripts write, the damaged ones included.
TEST(TemplateFuzzReplay, Seeds) {
    const QDir dir(QStringLiteral(KX_FIXTURE_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.tpl")}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 20);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(FuzzTemplateOne(f.readAll()), "");
    }
}

} // namespace
