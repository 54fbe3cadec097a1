/*
 * Checks kx::KxIniFile, which reads and writes settings files as raw bytes. Sections and keys
 * match without ASCII case, and the first matching section and key win. Values are trimmed and may
 * lose one pair of matching quotes, and integers must be plain decimals in int range, anything
 * else giving the caller's default. Writes change or add a single line and end every line with
 * CRLF; refused names, files over kMaxFileSize and failed writes throw KxIniError and leave the
 * old bytes and no other file behind. Each test gets a fresh folder, and Put and Get move raw
 * bytes in and out of its config.ini.
 */
#include "FullFolder.h"
#include "ReadOnlyPath.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936Case.h"
#include "kx/KxIniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "打印机" and "打印机甲" in code page 936.
const QByteArray kPrinter("\xb4\xf2\xd3\xa1\xbb\xfa");
const QByteArray kPrinterA("\xb4\xf2\xd3\xa1\xbb\xfa\xbc\xd7");

class KxIniFileTest : public testing::Test {
protected:
    QString Path() const { return dir_.filePath(QStringLiteral("config.ini")); }
    // The ASSERTs in these void helpers end only the helper on failure, not the test that called
    // it.
    void Put(const QByteArray& bytes) const {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A missing file and an empty one both come back as empty bytes.
    QByteArray Get() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are listed too, so a temporary or lock file whose name starts with a dot still
    // shows up.
    QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
};

// The comparison walks code page 936 characters: a lead byte such as 0x81 starts a two-byte
// character that is compared byte for byte, and only single-byte ASCII letters fold.
TEST(Cp936Compare, FoldsOnlyWholeAsciiCharacters) {
    EXPECT_TRUE(kx::Cp936EqualsNoCase("HP LaserJet", "hp laserjet"));
    EXPECT_TRUE(kx::Cp936EqualsNoCase("", ""));
    EXPECT_FALSE(kx::Cp936EqualsNoCase("ab", "abc"));
    EXPECT_FALSE(kx::Cp936EqualsNoCase("a[", "A{")); // only letters fold
    EXPECT_TRUE(kx::Cp936EqualsNoCase(kPrinter.constData(), kPrinter.constData()));
    // Two characters differing only in a trail byte 0x41 against 0x61 stay different.
    EXPECT_FALSE(kx::Cp936EqualsNoCase("\x81\x41", "\x81\x61"));
    // Letters on either side of an identical two-byte character still fold.
    EXPECT_TRUE(kx::Cp936EqualsNoCase("x\x81\x41Y", "X\x81\x41y"));
    // A lead byte followed by a letter is one character, not a lead byte and a letter.
    EXPECT_FALSE(kx::Cp936EqualsNoCase("\x81\x41", "\x81\x61"));
}

TEST_F(KxIniFileTest, ReadsFollowWindowsRules) {
    kx::KxIniFile ini(Path());
    EXPECT_TRUE(ini.ReadBool("Interface", "ViewToolbar", true)); // no file
    EXPECT_EQ(ini.ReadString("Interface", "x", "d"), "d");

    struct Case {
        QByteArray file;
        int expected;
    };
    // The default 200 comes back whenever the value is not a whole decimal in int range: text,
    // hex, a fraction, an empty value, or 2147483648, one past the maximum. Blanks, tabs and a
    // leading sign are allowed. Among duplicates the first section and first key win, so the cases
    // holding 5 and 6 give 5. The minimum is spelled -2147483647 - 1 because 2147483648 is not an
    // int.
    const Case intCases[] = {
        {"[interface]\nviewtoolbar=0\n", 0},
        {"[Interface]\r\nViewToolbar=abc\r\n", 200},
        {"[Interface]\r\nViewToolbar=2\r\n", 2},
        {"[Interface]\r\nViewToolbar= 250 \r\n", 250},
        {"[Interface]\r\nViewToolbar=\t-5\r\n", -5},
        {"[Interface]\r\nViewToolbar=+7\r\n", 7},
        {"[Interface]\r\nViewToolbar=0x10\r\n", 200},
        {"[Interface]\r\nViewToolbar=\r\n", 200},
        {"[Interface]\r\nViewToolbar=1.5\r\n", 200},
        {"[Interface]\r\nViewToolbar=2147483647\r\n", 2147483647},
        {"[Interface]\r\nViewToolbar=-2147483648\r\n", -2147483647 - 1},
        {"[Interface]\r\nViewToolbar=2147483648\r\n", 200},
        {"[Interface]\r\nViewToolbar=99999999999999999999\r\n", 200},
        {"[Interface]\r\n;ViewToolbar=3\r\nViewToolbar=4\r\n", 4},
        {"ViewToolbar=9\r\n[Interface]\r\n", 200}, // before any header: no section
        {"[Interface]\r\nViewToolbar=5\r\n[interface]\r\nViewToolbar=6\r\n", 5},
        {"[Interface]\r\nViewToolbar=5\r\nVIEWTOOLBAR=6\r\n", 5},
        {"[Other]\r\nViewToolbar=5\r\n", 200},
        {"  [ Interface ]  trailing\r\n  ViewToolbar  =  8\r\n", 8},
        {"[Interface\r\nViewToolbar=5\r\n", 200}, // no "]": not a header
    };
    // The same object reads each newly put file, so it carries nothing over from the last read.
    for (const Case& c : intCases) {
        Put(c.file);
        EXPECT_EQ(ini.ReadInteger("Interface", "ViewToolbar", 200), c.expected) << c.file.toStdString();
    }

    // ReadBool goes through the integer read: text falls back to the default either way, 2 is true
    // and 0 is false.
    Put("[Interface]\r\nViewToolbar=abc\r\nViewStatusbar=2\r\nViewTempTree=0\r\n");
    EXPECT_TRUE(ini.ReadBool("Interface", "ViewToolbar", true));
    EXPECT_FALSE(ini.ReadBool("Interface", "ViewToolbar", false));
    EXPECT_TRUE(ini.ReadBool("Interface", "ViewStatusbar", false));
    EXPECT_FALSE(ini.ReadBool("Interface", "ViewTempTree", true));
}

TEST_F(KxIniFileTest, ReadStringValuesAndNames) {
    kx::KxIniFile ini(Path());
    const QByteArray margin("/home/u/app/Data/__0123456789ABCDEF0123456789ABCDEF__.tpl_LeftMargin");
    // Holds an empty value, values with matching, half and mixed quotes, a section name with ']'
    // inside, a section named in code page 936, and a long key under a section with ASCII
    // capitals.
    Put("[RecentTemp]\r\nName=\r\n[Q]\r\nName=\"P "
        "1\"\r\nOne='x'\r\nHalf=\"y\r\nMixed=\"z'\r\nInner=a\"b\"\r\n"
        "[a]b]\r\nk=ab\r\n[" +
        kPrinter + "]\r\nOrientation=2\r\n[HP LaserJet]\r\n" + margin + "=1.5\r\n");
    EXPECT_EQ(ini.ReadString("RecentTemp", "Name", "x"), "");
    // An empty value is an empty but non-null array, not the default.
    EXPECT_FALSE(ini.ReadString("RecentTemp", "Name", "x").isNull());
    // One pair of matching quotes, double or single, comes off; a lone quote, mismatched quotes or
    // quotes inside the value stay.
    EXPECT_EQ(ini.ReadString("Q", "Name", ""), "P 1");
    EXPECT_EQ(ini.ReadString("Q", "One", ""), "x");
    EXPECT_EQ(ini.ReadString("Q", "Half", ""), "\"y");
    EXPECT_EQ(ini.ReadString("Q", "Mixed", ""), "\"z'");
    EXPECT_EQ(ini.ReadString("Q", "Inner", ""), "a\"b\"");
    // "[a]b]" reads as section "a]b": the name runs to the last ']' on the line.
    EXPECT_EQ(ini.ReadString("a]b", "k", ""), "ab");
    // The code page 936 name matches byte for byte while the key still folds.
    EXPECT_EQ(ini.ReadInteger(kPrinter, "orientation", -1), 2);
    EXPECT_EQ(ini.ReadString("hp laserjet", margin, "0.0"), "1.5");
    EXPECT_EQ(ini.ReadString("HP LaserJet", margin.toLower(), "0.0"), "1.5");
    // An empty section or key name never matches.
    EXPECT_EQ(ini.ReadString("", "Name", "d"), "d");
    EXPECT_EQ(ini.ReadString("Q", "", "d"), "d");
}

TEST_F(KxIniFileTest, EveryWrittenValueReadsBackAsWritten) {
    kx::KxIniFile ini(Path());
    // Blanks at an end and one pair of matching quotes would be taken off by a read: such
    // values are written in double quotes.
    const QByteArray values[] = {"\"x\"", " a", "a ", "'q'", "\"", "a\"b", "", "\t", "''", "\"'"};
    // Each value is first written as a new key into no file, then over itself in place, and both
    // times it must read back unchanged.
    for (const QByteArray& v : values) {
        QFile::remove(Path());
        ini.WriteString("s", "k", v); // a new key
        EXPECT_EQ(ini.ReadString("s", "k", "none"), v) << v.toStdString();
        ini.WriteString("s", "k", v); // in place
        EXPECT_EQ(ini.ReadString("s", "k", "none"), v) << v.toStdString();
    }
    QFile::remove(Path());
    ini.WriteString("s", "k", " a");
    ini.WriteString("s", "p", "a\"b");
    // " a" is quoted because a read would trim it; "a\"b" is left bare because no read changes it.
    EXPECT_EQ(Get(), "[s]\r\nk=\" a\"\r\np=a\"b\r\n");
    Put("[s]\r\nk=  a  \r\n"); // written by hand: blanks still trimmed
    EXPECT_EQ(ini.ReadString("s", "k", "none"), "a");
}

TEST_F(KxIniFileTest, ListsTheNamesReadsReach) {
    kx::KxIniFile ini(Path());
    EXPECT_TRUE(ini.ReadSectionNames().isEmpty()); // no file
    // Lines before the first header, comments and the empty key " =3" are skipped. " X " repeats x
    // and so is listed once, and the second [a] repeats [A], so its w cannot be reached. "[]"
    // names no section, while the empty [b] is still listed. Names keep the spelling of their
    // first appearance.
    Put("k=0\r\n[A]\r\nx=1\r\n;y=2\r\n =3\r\n X =4\r\nz=5\r\n[b]\r\n[a]\r\nw=6\r\n[]\r\n");
    EXPECT_EQ(ini.ReadSectionNames(), (QList<QByteArray>{"A", "b"}));
    EXPECT_EQ(ini.ReadKeyNames("a"), (QList<QByteArray>{"x", "z"})); // the first [A] only
    EXPECT_TRUE(ini.ReadKeyNames("b").isEmpty());
    EXPECT_TRUE(ini.ReadKeyNames("c").isEmpty());
}

TEST_F(KxIniFileTest, TooLargeFileReadsAsDefaultsAndIsNotWritten) {
    QByteArray big = "[Interface]\r\nTempTreeWidth=250\r\n";
    // The semicolons alone fill kMaxFileSize, so the header pushes the file past the limit.
    big.append(QByteArray(kx::KxIniFile::kMaxFileSize, ';'));
    Put(big);
    kx::KxIniFile ini(Path());
    // An oversized file reads as if it held nothing.
    EXPECT_EQ(ini.ReadInteger("Interface", "TempTreeWidth", 200), 200);
    EXPECT_THROW(ini.WriteInteger("Interface", "TempTreeWidth", 1), kx::KxIniError);
    EXPECT_EQ(Get(), big);
}

TEST_F(KxIniFileTest, WriteIntoNoFileCreatesIt) {
    kx::KxIniFile ini(Path());
    // Writing into no file creates it with the section header and CRLF line ends.
    ini.WriteInteger("Interface", "TempTreeWidth", 200);
    EXPECT_EQ(Get(), "[Interface]\r\nTempTreeWidth=200\r\n");
    ini.WriteBool("Interface", "ViewToolbar", false);
    ini.WriteBool("Interface", "ViewStatusbar", true);
    ini.WriteInteger("Interface", "TempTreeWidth", -3);
    // The changed key keeps its place, new keys follow in the order they were written, and
    // booleans are stored as 0 and 1.
    EXPECT_EQ(Get(), "[Interface]\r\nTempTreeWidth=-3\r\nViewToolbar=0\r\nViewStatusbar=1\r\n");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("config.ini")}); // no temporary file left
}

TEST_F(KxIniFileTest, WriteChangesOneLineAndKeepsTheRest) {
    Put("; comment\n\n[Other]\nA=1\n\n[interface] ; note\r\nx = 1\ntemptreewidth = 250 \n; "
        "tail\n\n[Last]\nB=2");
    kx::KxIniFile ini(Path());
    // The in-place change keeps the line's own key spelling and the text up to '=', and replaces
    // everything after it. Every line end, the missing last one included, becomes CRLF.
    ini.WriteInteger("Interface", "TempTreeWidth", 300);
    EXPECT_EQ(Get(), "; comment\r\n\r\n[Other]\r\nA=1\r\n\r\n[interface] ; note\r\nx = 1\r\n"
                     "temptreewidth =300\r\n; tail\r\n\r\n[Last]\r\nB=2\r\n");
    // A new key lands after the section's last key line, before comments and blank lines.
    ini.WriteString("interface", "Added", "v");
    // C lands right after A=1, ahead of the blank line that ends [Other].
    ini.WriteString("Other", "C", "3");
    // [Last] ended without a line break; its last line gets CRLF and D follows it.
    ini.WriteString("Last", "D", "");
    EXPECT_EQ(Get(), "; comment\r\n\r\n[Other]\r\nA=1\r\nC=3\r\n\r\n[interface] ; note\r\nx = 1\r\n"
                     "temptreewidth =300\r\nAdded=v\r\n; tail\r\n\r\n[Last]\r\nB=2\r\nD=\r\n");
    // A section with no keys takes the key right after its header; a new section goes at the end.
    Put("[Empty]\r\n\r\n[Z]\r\nk=1\r\n");
    // "empty" matches [Empty] regardless of case, and K goes directly after the header, before the
    // blank line.
    ini.WriteString("empty", "K", "1");
    ini.WriteString(kPrinterA, "Orientation", "1");
    EXPECT_EQ(Get(), "[Empty]\r\nK=1\r\n\r\n[Z]\r\nk=1\r\n[" + kPrinterA + "]\r\nOrientation=1\r\n");
    // Duplicates: only the first section's first key changes.
    Put("[S]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n");
    // The second k in [S] and the whole repeated [s] stay as they were.
    ini.WriteString("S", "K", "9");
    EXPECT_EQ(Get(), "[S]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\n");
}

TEST_F(KxIniFileTest, RefusedWritesLeaveTheFileAlone) {
    const QByteArray before = "[P]\nk=1\n";
    Put(before);
    kx::KxIniFile ini(Path());
    struct Case {
        QByteArray section, key, value;
    };
    // Refused: an empty or blank section, an empty key, a key holding '=' or starting with '[' or
    // ';', and a CR or LF in any part. The message begins with a fixed Chinese prefix, and the
    // file must be unchanged after every case.
    const Case refused[] = {
        {"", "k", "v"},    {" ", "k", "v"},    {"P", "", "v"},     {"P", "a=b", "v"},
        {"P", "[k", "v"},  {"P", ";k", "v"},   {"P\r", "k", "v"},  {"P", "k\n", "v"},
        {"P", "k", "a\r"}, {"P", "k", "a\nb"}, {"a\nb", "k", "v"},
    };
    for (const Case& c : refused) {
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "accepted " << c.section.toStdString() << '/' << c.key.toStdString();
        } catch (const kx::KxIniError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("设置项名称不正确：")) << e.what();
        }
        EXPECT_EQ(Get(), before);
    }
}

// Several values in one write land as the same writes one by one would leave them, or not at all.
TEST_F(KxIniFileTest, SeveralValuesLandInOneWriteOrNoneDo) {
    Put("[P]\nk=1\n");
    kx::KxIniFile ini(Path());
    using V = kx::KxIniValue;
    // Applied in order as one write: "P"/"K" changes the existing k, Q/n is added as -5 and then
    // set to 6, and the bool lands in [P] because "p" matches it. Only the final state reaches the
    // file.
    ini.WriteValues({{"P", "K", "2"}, V::Integer("Q", "n", -5), V::Bool("p", "b", true), {"Q", "n", "6"}});
    EXPECT_EQ(Get(), "[P]\r\nk=2\r\nb=1\r\n[Q]\r\nn=6\r\n");
    const QByteArray before = Get();
    // The second value is refused, so the first, although valid, is not written either, and no
    // temporary file is left.
    EXPECT_THROW(ini.WriteValues({{"P", "k", "3"}, {"P", "a=b", "4"}}), kx::KxIniError);
    EXPECT_EQ(Get(), before);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("config.ini")});
}

// Each failure names the file and the system's reason, and the old file stays byte for byte:
// a missing folder, a folder where no one may create files (root included), a full disk.
TEST_F(KxIniFileTest, FailedWriteRaisesAndKeepsTheOldFile) {
    kxtest::FullFolder full;
    const QString onFull = QString::fromStdString(full.File("config.ini"));
    {
        // A file is written into this folder before the write below, so the onFull row has an old
        // file whose bytes must survive.
        kx::KxIniFile ini(onFull);
        ini.WriteString("Interface", "ViewToolbar", "1");
    }
    // Rows with an empty reason only need some text after the head; the other two must end with
    // exactly that errno's text.
    const struct {
        QString path;
        QString reason; // empty: any
    } rows[] = {
        {dir_.filePath(QStringLiteral("missing/config.ini")), {}},
        {QStringLiteral("/proc/version"), {}},
        {onFull, kx::ErrnoReasonString(full.Errno())},
        // Read first, and refused by Qt itself without an errno of its own.
        {dir_.filePath(QStringLiteral("folder.ini")), kx::ErrnoReasonString(EISDIR)},
    };
    // Makes folder.ini a folder, so reading it as a settings file is refused.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("folder.ini"))));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        QFile f(row.path);
        // "<missing>" marks a path that could not be read before the write.
        const QByteArray before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        f.close();
        const std::set<std::string> entries = full.Entries();
        std::string message = "<no error>";
        {
            // filled is held only around the write and goes out of scope before the checks below.
            const kxtest::FullFolder::Full filled(full);
            kx::KxIniFile ini(row.path);
            try {
                // Long enough to need more than the last page's spare bytes.
                ini.WriteString("P", "k", QByteArray(8000, 'v'));
            } catch (const kx::KxIniError& e) {
                message = e.what();
            }
        }
        // The message is the Chinese prefix, the path, CRLF and then the system's reason, which
        // must not be empty.
        const std::string head = "无法写入设置文件：" + row.path.toStdString() + "\r\n";
        EXPECT_TRUE(message.starts_with(head) && message.size() > head.size()) << message;
        if (!row.reason.isEmpty()) {
            EXPECT_EQ(message, head + row.reason.toStdString());
        }
        // Only a path that can be read now is compared with its earlier bytes.
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(f.readAll(), before);
        }
        // The folder's file names must match the snapshot taken before the write.
        EXPECT_EQ(full.Entries(), entries) << "a temporary or lock file was left";
    }
}

TEST_F(KxIniFileTest, ReadOnlyFolderKeepsTheOldFile) {
    Put("[P]\r\nk=1\r\n");
    std::string message;
    {
        // The read-only state lasts only while readOnly lives; where it cannot be set up, the test
        // is skipped with the reason.
        const kxtest::ReadOnlyPath readOnly(dir_.path().toStdString());
        if (!readOnly.Works())
            GTEST_SKIP() << readOnly.Why();
        kx::KxIniFile ini(Path());
        try {
            ini.WriteString("P", "k", "2");
        } catch (const kx::KxIniError& e) {
            message = e.what();
        }
    }
    // The reason in Chinese: a read-only mount (as root) or a folder without write permission.
    EXPECT_EQ(message.rfind("无法写入设置文件：", 0), 0u) << message;
    EXPECT_TRUE(message.find("文件系统是只读的") != std::string::npos ||
                message.find("没有访问权限") != std::string::npos)
        << message;
    // The old value remains, and no other file does.
    EXPECT_EQ(Get(), "[P]\r\nk=1\r\n");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("config.ini")});
}

// Neither object keeps what it read: each call goes back to the file, so writes through one show
// in the other.
TEST_F(KxIniFileTest, TwoObjectsSeeEachOthersWrites) {
    kx::KxIniFile a(Path());
    kx::KxIniFile b(Path());
    a.WriteString("RecentlyPrinter", "Name", "P");
    EXPECT_EQ(b.ReadString("recentlyprinter", "name", ""), "P");
    // A write matched without case keeps the spelling already in the file for section and key,
    // changing only the value.
    b.WriteString("RECENTLYPRINTER", "NAME", "Q");
    EXPECT_EQ(a.ReadString("RecentlyPrinter", "Name", ""), "Q");
    EXPECT_EQ(Get(), "[RecentlyPrinter]\r\nName=Q\r\n");
}

} // namespace

namespace {

// New files come out as 0600 under umask 000 and 022 alike, so their mode does not follow the
// umask.
TEST_F(KxIniFileTest, NewFilesArePrivateAndOldFilesKeepTheirMode) {
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        QFile::remove(Path());
        // The umask belongs to the whole process, so it is put back right after the one write.
        const mode_t old = umask(mask);
        kx::KxIniFile(Path()).WriteString("Interface", "ViewToolbar", "1");
        umask(old);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask " << mask;
    }
    // A file set to 0644 by hand keeps 0644 after a rewrite, and no extra file remains.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0644), 0);
    kx::KxIniFile(Path()).WriteString("Interface", "ViewToolbar", "0");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("config.ini")});
}

// Two programs writing settings at once, through the settings driver: each write reads the file
// under the lock, so neither loses the other's keys.
TEST_F(KxIniFileTest, TwoProgramsWritingAtOnceKeepEveryKey) {
    constexpr int kKeys = 150;
    // sh -c passes the words after the script as $0, $1 and $2: the driver, the settings path and
    // the key prefix. Each writer runs the driver once per key, writing A1 to A150 or B1 to B150,
    // and exits 1 on the first failed write.
    const QString loop = QStringLiteral(
        "i=1; while [ $i -le %1 ]; do \"$0\" \"$1\" write S \"$2$i\" v || exit 1; i=$((i+1)); done");
    QProcess writers[2];
    const char* prefixes[2] = {"A", "B"};
    for (int w = 0; w < 2; ++w)
        writers[w].start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), loop.arg(kKeys), QStringLiteral(INI_DRIVER), Path(),
                          QString::fromLatin1(prefixes[w])});
    for (QProcess& writer : writers) {
        // Each writer gets five minutes to finish its 150 writes.
        ASSERT_TRUE(writer.waitForFinished(300000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    const QList<QByteArray> keys = kx::KxIniFile(Path()).ReadKeyNames("S");
    // 300 keys are expected: a write that overwrote the other writer's keys would leave fewer
    // here.
    EXPECT_EQ(keys.size(), 2 * kKeys);
    for (const char* prefix : prefixes)
        for (int i = 1; i <= kKeys; ++i)
            EXPECT_TRUE(keys.contains(prefix + QByteArray::number(i))) << prefix << i;
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("config.ini")});
}

} // namespace
