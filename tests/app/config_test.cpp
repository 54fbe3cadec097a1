/*
 * Checks the configuration helpers that read and write interface, printer, recent-name and
 * column-width settings in one ini-style file. SetUp points the application root at a fresh
 * temporary directory, so each test starts without a config file and never sees another test's
 * writes. File and Put read or overwrite the raw bytes, which lets tests compare the exact section
 * and key layout with CRLF line ends, while kx::KxIniFile reads the same file independently.
 * Absent or unparsable keys are expected to read as defaults. Names or values that cannot be
 * stored make writes throw and leave the file untouched.
 */
#include "untConfig.h"
#include "untUtility.h"

#include "kx/KxIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Config : public testing::Test {
protected:
    // The root is set before SetDataDir, so the data directory and the config file both resolve
    // under the temporary directory, and each test starts without a file, as the first test
    // asserts.
    void SetUp() override {
        SetAppRoot(tmp_.path());
        SetDataDir();
    }
    // Resets the root to empty, so the next test's SetUp sets it afresh.
    void TearDown() override { SetAppRoot({}); }

    // Returns the whole config file, or an empty array when it cannot be opened, for example
    // before anything has been written.
    QByteArray File() const {
        QFile f(GetConfigFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the config file with the given bytes. A failed open returns from this helper
    // through ASSERT_TRUE, but the calling test goes on, because gtest asserts only leave the
    // current function.
    void Put(const QByteArray& bytes) const {
        QFile f(GetConfigFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Holds the temporary directory for one test; QTemporaryDir removes it when the fixture is
    // destroyed.
    QTemporaryDir tmp_;
};

TEST_F(Config, WithoutAFileEveryRowReadsItsDefault) {
    ASSERT_FALSE(QFile::exists(GetConfigFile()));
    const TInterfaceSettings i = ReadInterfaceSettings();
    EXPECT_TRUE(i.ViewTempTree);
    EXPECT_EQ(i.TempTreeWidth, 200);
    EXPECT_TRUE(i.ViewToolbar);
    EXPECT_TRUE(i.ViewStatusbar);
    EXPECT_EQ(ReadRecentTemplate(), QString());
    EXPECT_EQ(ReadRecentPrinter(), QString());
    // The template path lies under the data directory, but nothing was stored for printer P, so
    // its enums read -1 and its margins "0.0".
    const TPrinterSettings p =
        ReadPrinterSettings(QStringLiteral("P"), GetDataDir() + QStringLiteral("__X__.tpl"));
    EXPECT_EQ(p.PaperEntryMode, -1);
    EXPECT_EQ(p.PrintExtent, -1);
    EXPECT_EQ(p.Orientation, -1);
    EXPECT_EQ(p.LeftMargin, QStringLiteral("0.0"));
    EXPECT_EQ(p.TopMargin, QStringLiteral("0.0"));
    EXPECT_EQ(ReadColumnWidths(3), (QList<int>{100, 100, 100}));
    EXPECT_FALSE(QFile::exists(GetConfigFile())); // reading creates nothing
}

TEST_F(Config, PrintingOnPrinterPRemembersItsSettings) {
    // The template's full path becomes a key prefix for the margins, so margins belong to a
    // printer and template pair, while the three enum values belong to the printer section alone.
    const QString tpl = GetDataDir() + QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__.tpl");
    TPrinterSettings s;
    s.PaperEntryMode = 1;
    s.PrintExtent = 0;
    s.Orientation = 1;
    s.LeftMargin = QStringLiteral("1.5");
    // One write also records P as the recent printer, which is why [RecentlyPrinter] comes first
    // in the expected bytes. TopMargin keeps the default-constructed value and is still written as
    // 0.0.
    WritePrinterSettings(QStringLiteral("P"), tpl, s);

    const QByteArray key = tpl.toUtf8(); // the temporary folder's path is ASCII
    EXPECT_EQ(File(),
              "[RecentlyPrinter]\r\nName=P\r\n[P]\r\nPaperEntryMode=1\r\nPrintExtent=0\r\nOrientation=1\r\n" +
                  key + "_LeftMargin=1.5\r\n" + key + "_TopMargin=0.0\r\n");
    kx::KxIniFile ini(GetConfigFile());
    EXPECT_EQ(ini.ReadString("P", key + "_LeftMargin", ""), "1.5");
    EXPECT_EQ(ini.ReadString("RecentlyPrinter", "Name", ""), "P");

    // Asked with lowercase p, the reader still finds the section written as P.
    const TPrinterSettings back = ReadPrinterSettings(QStringLiteral("p"), tpl);
    EXPECT_EQ(back.PaperEntryMode, 1);
    EXPECT_EQ(back.PrintExtent, 0);
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_EQ(back.LeftMargin, QStringLiteral("1.5"));
    EXPECT_EQ(back.TopMargin, QStringLiteral("0.0"));
    EXPECT_EQ(ReadRecentPrinter(), QStringLiteral("P"));
    // Another template on the same printer keeps its own margins.
    EXPECT_EQ(ReadPrinterSettings(QStringLiteral("P"), GetDataDir() + QStringLiteral("__Y__.tpl")).LeftMargin,
              QStringLiteral("0.0"));
}

TEST_F(Config, ReadersReturnRawValues) {
    // PrintExtent and TempTreeWidth hold text that is not a number, ViewToolbar holds 5, and
    // ViewStatusbar is missing.
    Put("[HP LaserJet]\r\nPaperEntryMode=7\r\nPrintExtent=x\r\nOrientation=2\r\n"
        "[Interface]\r\nViewTempTree=0\r\nTempTreeWidth=abc\r\nViewToolbar=5\r\n");
    const TPrinterSettings p = ReadPrinterSettings(QStringLiteral("HP LaserJet"), QStringLiteral("/x.tpl"));
    // 7 and 2 come back unchanged, even though the writer never produced them, while the
    // unparsable x falls back to -1.
    EXPECT_EQ(p.PaperEntryMode, 7);
    EXPECT_EQ(p.PrintExtent, -1);
    EXPECT_EQ(p.Orientation, 2);
    const TInterfaceSettings i = ReadInterfaceSettings();
    // 0 reads false and 5 reads true, abc falls back to 200, and the missing key falls back to
    // true.
    EXPECT_FALSE(i.ViewTempTree);
    EXPECT_EQ(i.TempTreeWidth, 200);
    EXPECT_TRUE(i.ViewToolbar);
    EXPECT_TRUE(i.ViewStatusbar);
}

TEST_F(Config, WritersRoundTrip) {
    // The fields are ViewTempTree, TempTreeWidth, ViewToolbar and ViewStatusbar, in the order the
    // expected bytes show, with booleans written as 0 or 1.
    WriteInterfaceSettings({false, 250, true, false});
    // An empty name is still written as Name= rather than omitted, and it reads back as an empty
    // string.
    WriteRecentTemplate(QString()); // no template open
    EXPECT_EQ(File(),
              "[Interface]\r\nViewTempTree=0\r\nTempTreeWidth=250\r\nViewToolbar=1\r\nViewStatusbar=0\r\n"
              "[RecentTemp]\r\nName=\r\n");
    const TInterfaceSettings i = ReadInterfaceSettings();
    EXPECT_FALSE(i.ViewTempTree);
    EXPECT_EQ(i.TempTreeWidth, 250);
    EXPECT_FALSE(i.ViewStatusbar);
    EXPECT_EQ(ReadRecentTemplate(), QString());
    WriteRecentTemplate(QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__"));
    EXPECT_EQ(ReadRecentTemplate(), QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__"));

    // A non-ASCII printer name must survive the round trip.
    WriteRecentPrinter(QStringLiteral("打印机甲"));
    EXPECT_EQ(ReadRecentPrinter(), QStringLiteral("打印机甲"));

    // Two widths are stored and three are asked for, so the missing column takes 100 and the
    // result is 120, 80, 100. Asking for 0 columns gives an empty list.
    WriteColumnWidths({120, 80});
    EXPECT_EQ(ReadColumnWidths(3), (QList<int>{120, 80, 100}));
    EXPECT_EQ(ReadColumnWidths(0), QList<int>{});
    EXPECT_TRUE(File().contains("[DbgColWidth_PrtRec]\r\nCol0=120\r\nCol1=80\r\n"));
}

TEST_F(Config, NamesOutsideCodePage936) {
    // A character outside code page 936, as the test's name puts it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    Put("[P]\r\nOrientation=1\r\n");
    // Snapshot of the bytes, compared at the end to show that no failing write touched the file.
    const QByteArray before = File();
    // Reading: the defaults.
    EXPECT_EQ(ReadPrinterSettings(emoji, QStringLiteral("/a.tpl")).Orientation, -1);
    EXPECT_EQ(ReadPrinterSettings(QStringLiteral("P"), QStringLiteral("/") + emoji).LeftMargin,
              QStringLiteral("0.0"));
    // Writing: a clear error and nothing written.
    TPrinterSettings s;
    EXPECT_THROW(WritePrinterSettings(emoji, QStringLiteral("/a.tpl"), s), kx::KxIniError);
    EXPECT_THROW(WritePrinterSettings(QStringLiteral("P"), QStringLiteral("/") + emoji, s), kx::KxIniError);
    // An '=' in the template path is refused too, because the path becomes part of a key.
    EXPECT_THROW(WritePrinterSettings(QStringLiteral("P"), QStringLiteral("/a=b.tpl"), s), kx::KxIniError);
    // Values are checked as well, not only section and key names.
    s.LeftMargin = emoji;
    EXPECT_THROW(WritePrinterSettings(QStringLiteral("P"), QStringLiteral("/a.tpl"), s), kx::KxIniError);
    EXPECT_THROW(WriteRecentPrinter(emoji), kx::KxIniError);
    EXPECT_EQ(File(), before);
}

} // namespace
