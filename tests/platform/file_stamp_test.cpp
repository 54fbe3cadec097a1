// What a file was when read: stamps compare by content, so a save by another program is seen and
// a save of the same bytes is not; a file that cannot be read never passes for unchanged.
#include "kx/AtomicSave.h"
#include "kx/FileStamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kx::FileStamp;

TEST(FileStamp, ComparesWhatTheFileHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.tpl"));
    EXPECT_FALSE(FileStamp::Of(path).Exists());
    EXPECT_EQ(FileStamp::Of(path), FileStamp());

    ASSERT_EQ(kx::SaveWholeFile(path, "abcd"), std::nullopt);
    const FileStamp read = FileStamp::Of(path);
    EXPECT_TRUE(read.Exists());
    EXPECT_EQ(read.Size(), 4);
    EXPECT_EQ(read, FileStamp::OfBytes("abcd"));
    EXPECT_NE(read, FileStamp());
    EXPECT_NE(FileStamp::OfBytes(""), FileStamp()) << "an empty file is not a missing one";

    // Another program's save of the same size is a change; a new file of the same bytes is not.
    ASSERT_EQ(kx::SaveWholeFile(path, "abce"), std::nullopt);
    EXPECT_NE(FileStamp::Of(path), read);
    ASSERT_EQ(kx::SaveWholeFile(path, "abcd"), std::nullopt);
    EXPECT_EQ(FileStamp::Of(path), read);

    // Longer than one read block, changed in its last byte.
    QByteArray big(200 * 1024, 'x');
    ASSERT_EQ(kx::SaveWholeFile(path, big), std::nullopt);
    const FileStamp bigRead = FileStamp::Of(path);
    EXPECT_EQ(bigRead, FileStamp::OfBytes(big));
    big.back() = 'y';
    ASSERT_EQ(kx::SaveWholeFile(path, big), std::nullopt);
    EXPECT_NE(FileStamp::Of(path), bigRead);

    // What cannot be read is equal to nothing, itself included.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const FileStamp unreadable = FileStamp::Of(folder);
    EXPECT_TRUE(unreadable.Exists());
    EXPECT_FALSE(unreadable.Readable());
    EXPECT_NE(unreadable, FileStamp::Of(folder));
}

} // namespace
