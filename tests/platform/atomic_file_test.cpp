// The one whole-file save and the writers' lock: modes, failures on a full disk, links, the
// two-phase commit and the Qt device.
#include "FullFolder.h"
#include "HalfwayWriter.h"

#include "kx/AtomicFile.h"
#include "kx/AtomicSave.h"
#include "kx/FailureReason.h"
#include "kx/FileLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kx::NewFileMode;

// Returns "<missing>" when the file cannot be opened, so an absent file differs from any expected
// content, the empty string included.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets the mode explicitly after writing, so the umask in force does not decide it. The ASSERT
// inside this void helper returns from the helper only, not from the test.
void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Keeps only the permission bits and drops the file-type bits; a file that cannot be read with
// stat gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process umask for a scope. umask returns the previous mask, which is kept and put back
// on destruction.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// A folder of its own on the ordinary disk.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so afterwards the array holds the name of the
        // folder it created.
        char pattern[] = "/tmp/kxatomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Removes the folder with everything left in it, so a failing test leaves no files behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string File(const std::string& name) const { return dir_ + '/' + name; }
    // Returns bare names, not paths. Tests compare this set to show that no temporary file was
    // left beside the target.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string dir_;
};

TEST_F(AtomicFileTest, GivesNewFilesTheirModeAndKeepsTheModeOfOldOnes) {
    // Each row is an umask, the mode rule for new files, the mode of an existing file and the mode
    // expected afterwards. For example, umask 022 with Shared gives 0666 & ~022 = 0644, while
    // Private gives 0600 under any umask.
    const struct {
        mode_t umask;
        NewFileMode mode;
        mode_t existing; // 0: a new file
        mode_t expected;
    } rows[] = {
        {000, NewFileMode::Shared, 0, 0666},    {022, NewFileMode::Shared, 0, 0644},
        {077, NewFileMode::Shared, 0, 0600},    {000, NewFileMode::Private, 0, 0600},
        {022, NewFileMode::Private, 0, 0600},   {022, NewFileMode::Private, 0640, 0640},
        {000, NewFileMode::Shared, 0604, 0604},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << row.umask << " existing " << row.existing);
        const std::string path = File("f");
        // Each row starts with no file, so an earlier row's result is not taken as an existing
        // file.
        std::filesystem::remove(path);
        if (row.existing)
            Write(path, "old", row.existing);
        // The mask is set only after the old file is written, so it covers the save alone.
        const ScopedUmask mask(row.umask);
        // The pieces land in order, without being joined first.
        const std::string big(100000, 'b');
        // An empty piece sits among the others, so a zero-length piece must neither end nor break
        // the save.
        const std::string_view pieces[] = {"head", "", big, "tail"};
        // Zero means success; a failed save returns an errno value.
        ASSERT_EQ(kx::SaveFileAtomically(path, pieces, row.mode), 0);
        EXPECT_EQ(Read(path), "head" + big + "tail");
        // An existing file keeps its own mode under either rule; for example, 0640 survives
        // Private and 0604 survives Shared.
        EXPECT_EQ(ModeOf(path), row.expected);
        // Only the target is left afterwards, so no temporary file remains.
        EXPECT_EQ(Entries(), std::set<std::string>{"f"});
    }
}

TEST_F(AtomicFileTest, AFailedSaveKeepsTheTargetAndLeavesNoTemporaryFile) {
    kxtest::FullFolder full;
    // An empty path means no full folder could be set up, and the test stops there.
    ASSERT_FALSE(full.Path().empty());
    const std::string onFull = full.File("config.ini");
    Write(onFull, "old bytes");
    Write(File("old"), "old bytes");
    std::filesystem::create_directory(File("folder"));

    const struct {
        const char* what;
        std::string path;
        int error;
    } rows[] = {
        {"full disk", onFull, full.Errno()},
        {"missing folder", File("none/f"), ENOENT},
        {"a folder", File("folder"), EISDIR},
        {"a path ending in /", File("folder/"), EISDIR},
        {"no name", "", ENOENT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both folders are listed before each row, so any file a failed save leaves behind shows
        // up as a difference.
        const std::set<std::string> before = Entries();
        const std::set<std::string> beforeFull = full.Entries();
        int error = 0;
        {
            // The Full object exists only for the duration of the save in this row.
            const kxtest::FullFolder::Full filled(full);
            const std::string content(20000, 'n');
            error = kx::SaveFileAtomically(row.path, content, NewFileMode::Private);
        }
        // When the code differs, the error's text is printed along with it.
        EXPECT_EQ(error, row.error) << kx::SystemErrorText(error);
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(full.Entries(), beforeFull);
    }
    // The target on the full folder keeps its old bytes after every failed row.
    EXPECT_EQ(Read(onFull), "old bytes");
    EXPECT_TRUE(std::filesystem::is_directory(File("folder")));

    // A file the user may not write is not replaced, although the folder would allow it.
    if (::geteuid() != 0) {
        Write(File("ro"), "read only", 0444);
        EXPECT_EQ(kx::SaveFileAtomically(File("ro"), "new"), EACCES);
        EXPECT_EQ(Read(File("ro")), "read only");
    }
}

TEST_F(AtomicFileTest, ReplacesTheFileALinkLeadsTo) {
    std::filesystem::create_directory(File("real"));
    Write(File("real/config.ini"), "old", 0640);
    // The link target is relative and resolves from the link's own folder, so "link" leads to
    // real/config.ini.
    std::filesystem::create_symlink("real/config.ini", File("link"));
    ASSERT_EQ(kx::SaveFileAtomically(File("link"), "new", NewFileMode::Private), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(File("link")));
    EXPECT_EQ(Read(File("real/config.ini")), "new");
    // The file behind the link keeps its 0640 mode, even though the save asked for Private.
    EXPECT_EQ(ModeOf(File("real/config.ini")), 0640u);
    // A dangling link: the file is made where it points.
    std::filesystem::create_symlink("real/new.ini", File("dangling"));
    ASSERT_EQ(kx::SaveFileAtomically(File("dangling"), "made", NewFileMode::Private), 0);
    EXPECT_EQ(Read(File("real/new.ini")), "made");
    // A file made through a dangling link is new, so it gets Private's 0600.
    EXPECT_EQ(ModeOf(File("real/new.ini")), 0600u);
    // Under LinkRule::Replace the link itself gives way and nothing is written through it.
    kx::AtomicFile own(File("link"), NewFileMode::Private, kx::LinkRule::Replace);
    // The && chain stops at the first step that fails, so the assertion fails on any of the three.
    ASSERT_TRUE(own.Open() && own.Write("own") && own.Commit());
    EXPECT_FALSE(std::filesystem::is_symlink(File("link")));
    EXPECT_EQ(Read(File("link")), "own");
    EXPECT_EQ(ModeOf(File("link")), 0600u);
    // The file the link used to lead to is left untouched.
    EXPECT_EQ(Read(File("real/config.ini")), "new");
}

TEST_F(AtomicFileTest, APreparedFileReplacesTheTargetOnlyOnCommit) {
    Write(File("t"), "old");
    {
        kx::AtomicFile file(File("t"), NewFileMode::Private);
        // Prepare finishes the temporary file but leaves the target alone until Commit is called.
        ASSERT_TRUE(file.Open() && file.Write("new") && file.Prepare());
        EXPECT_EQ(Read(File("t")), "old");
        EXPECT_EQ(Entries().size(), 2u); // the target and the finished temporary file
    }                                    // not committed: dropped
    EXPECT_EQ(Read(File("t")), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"t"});

    kx::AtomicFile file(File("t"), NewFileMode::Private);
    ASSERT_TRUE(file.Open() && file.Write("new") && file.Prepare());
    EXPECT_FALSE(file.Write("more")) << "nothing is added after Prepare";
    // A write after Prepare fails with EBADF.
    EXPECT_EQ(file.Error(), EBADF);
    // After that failed write, Commit refuses too, so the target keeps its old bytes and the
    // temporary file is gone.
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Read(File("t")), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"t"});
}

TEST_F(AtomicFileTest, TheTemporaryFilesOfGoneWritersAreRemovedAndNoOtherFile) {
    const std::string target = File("predata.pd");
    Write(target, "old");
    const auto newName = [this](const std::set<std::string>& before) {
        std::set<std::string> now = Entries();
        for (const std::string& n : before)
            now.erase(n);
        return now.size() == 1 ? *now.begin() : std::string("<none>");
    };

    std::set<std::string> before = Entries();
    // Three writers each leave one temporary file. The killed writer and the writer of the other
    // file are then killed, so their files belong to gone writers, while live keeps running.
    kxtest::HalfwayWriter live(target);
    ASSERT_TRUE(live.Ready());
    const std::string liveTemp = newName(before);
    before = Entries();
    kxtest::HalfwayWriter killed(target);
    ASSERT_TRUE(killed.Ready());
    const std::string killedTemp = newName(before);
    before = Entries();
    kxtest::HalfwayWriter otherFile(File("config.ini"));
    ASSERT_TRUE(otherFile.Ready());
    const std::string otherTemp = newName(before);
    killed.Kill();
    otherFile.Kill();
    // ".predata.pd.<6 random>.<pid>.<host>-<space>", hidden beside its target.
    const std::regex format(R"(\.predata\.pd\.[A-Za-z0-9]{6}\.([1-9][0-9]*)\.([0-9a-f]{12})-([0-9a-f]{12}))");
    std::smatch liveParts, killedParts;
    ASSERT_TRUE(std::regex_match(liveTemp, liveParts, format)) << liveTemp;
    ASSERT_TRUE(std::regex_match(killedTemp, killedParts, format)) << killedTemp;
    // The pid in the temporary file's name is the pid of the writer that made it.
    EXPECT_EQ(liveParts[1], std::to_string(live.Pid()));
    EXPECT_EQ(ModeOf(File(liveTemp)), 0600u);

    // Names made from the running writer's: another machine's (the host changed) stays; this
    // machine's from an earlier boot (the boot changed, the host not) goes.
    const std::string host = liveParts[2], space = liveParts[3];
    // Builds names in the writers' format with a fixed six-character random part, so a single
    // field can be changed at a time.
    const auto named = [](const std::string& pid, const std::string& h, const std::string& sp) {
        return ".predata.pd.Zz9Zz9." + pid + "." + h + "-" + sp;
    };
    const std::string otherMachine = named(liveParts[1], "0123456789ab", space);
    const std::string earlierBoot = named(liveParts[1], host, "0123456789ab");
    const std::string oldVersion = ".predata.pd.Ab3dE9"; // tells no writer
    const std::string usersOwn = ".predata.pd.bak";      // not a temporary file at all
    // A folder under the killed writer's name, with this machine's host and space parts, must stay
    // because it is not a file.
    const std::string folder = named(killedParts[1], host, space);
    for (const std::string& name : {otherMachine, earlierBoot, oldVersion, usersOwn})
        Write(File(name), "x", 0600);
    std::filesystem::create_directory(File(folder)); // a dead writer's name, but no file

    // The next save of the target removes its own gone writers' files only.
    ASSERT_EQ(kx::SaveFileAtomically(target, "new"), 0);
    // The killed writer's file is the only one this save removes. The other target's file stays
    // because the save sweeps only its own target's names.
    std::set<std::string> expected = {"predata.pd", liveTemp, otherTemp, otherMachine,
                                      oldVersion,   usersOwn, folder};
    if (host == space) // no machine id: a reboot cannot be told, so the file stays
        expected.insert(earlierBoot);
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Read(target), "new");

    // The start's sweep of the folder takes the other target's too; the running writer's stays,
    // and its save still lands.
    EXPECT_EQ(kx::RemoveStaleTemporaryFiles(dir_), 1);
    expected.erase(otherTemp);
    EXPECT_EQ(Entries(), expected);
    // The live writer's file survived both sweeps, so its save still completes and replaces the
    // target.
    ASSERT_TRUE(live.Finish());
    EXPECT_EQ(Read(target), "first part;second part");
    expected.erase(liveTemp);
    EXPECT_EQ(Entries(), expected);
    // A folder that does not exist removes nothing and returns 0.
    EXPECT_EQ(kx::RemoveStaleTemporaryFiles(File("none")), 0);
}

// The reason a user reads: the Chinese sentence of the error first, the system's words after it.
TEST(FailureReason, WordsErrnoInChineseThenTheSystemsText) {
    // Some errno values share a sentence, such as ENOSPC with EDQUOT and EACCES with EPERM. The
    // system's own text always follows in full-width parentheses.
    const struct {
        int error;
        const char* sentence;
    } rows[] = {
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "磁盘空间不足"},
        {EACCES, "没有访问权限"},
        {EPERM, "没有访问权限"},
        {EROFS, "文件系统是只读的"},
        {EFBIG, "文件太大，超过了允许的大小"},
        {ENOENT, "文件或文件夹不存在"},
        {EBUSY, "正被其他程序使用"},
        {ETIMEDOUT, "正被其他程序使用，等待超时"},
        {EPROTO, "系统错误"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(kx::ErrnoReason(row.error),
                  std::string(row.sentence) + "（" + kx::SystemErrorText(row.error) + "）");
    }
    // Zero is no error and gives an empty reason.
    EXPECT_EQ(kx::ErrnoReason(0), "");
    // An empty SQLite message adds no parentheses. Code 8 with 1 << 8 added still maps to the
    // sentence of its low byte, and the given message is appended in parentheses.
    EXPECT_EQ(kx::SqliteReason(13, ""), "磁盘空间不足，无法写入打印记录数据库");
    EXPECT_EQ(kx::SqliteReason(8 | (1 << 8), "attempt to write a readonly database"),
              "打印记录数据库是只读的，无法写入（attempt to write a readonly database）");
}

// The device for streaming writers: a writer that ignores its write results still cannot make
// a failed save look whole.
TEST_F(AtomicFileTest, TheDeviceFailsItsCommitAfterAnyFailedWrite) {
    kxtest::FullFolder full;
    const std::string path = full.File("book.xml");
    Write(path, "old");
    // Starts as true, so the test passes only if commit really returns false.
    bool committed = true;
    QString reason;
    {
        const kxtest::FullFolder::Full filled(full);
        // The device lives only in this scope, while the folder is full.
        kx::AtomicSaveFile device(QString::fromStdString(path), NewFileMode::Private);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        // Writes 2000 × 100 = 200000 bytes without checking any result.
        for (int i = 0; i < 2000; ++i)
            device.write(QByteArray(100, 'x')); // unchecked, as careless writers do
        committed = device.commit();
        // The reason is read inside the scope, before the device is destroyed.
        reason = device.errorString();
    }
    EXPECT_FALSE(committed);
    // The reason matches the folder's own errno, so commit reports the failed write rather than
    // some error of its own.
    EXPECT_EQ(reason, kx::ErrnoReasonString(full.Errno()));
    EXPECT_EQ(Read(path), "old");
    // The failed save leaves no temporary file in the full folder.
    EXPECT_EQ(full.Entries(), std::set<std::string>{"book.xml"});

    // Small writes are collected, large ones go straight through; the bytes arrive in order.
    kx::AtomicSaveFile device(QString::fromStdString(File("d")));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // Piece sizes are i * 97 % 1500, from 0 to 1499 bytes; i = 16 gives 1552 % 1500 = 52, and
        // i = 0 an empty piece. The letters cycle through a–z, so a misplaced piece shows up in
        // the content.
        const std::string piece(static_cast<std::size_t>(i * 97 % 1500), static_cast<char>('a' + i % 26));
        expected += piece;
        ASSERT_EQ(device.write(piece.data(), static_cast<qint64>(piece.size())),
                  static_cast<qint64>(piece.size()));
    }
    // The large write follows many small ones, so the collected small bytes must reach the file
    // before it.
    const std::string large(200000, 'L');
    device.write(large.data(), static_cast<qint64>(large.size()));
    ASSERT_TRUE(device.commit()) << device.errorString().toStdString();
    EXPECT_EQ(Read(File("d")), expected + large);
}

TEST_F(AtomicFileTest, OneWriterHoldsTheLockAtATime) {
    const std::string file = File("config.ini");
    // Held in a unique_ptr, so another thread can release it by resetting the pointer.
    auto first = std::make_unique<kx::FileLock>(file, 0);
    ASSERT_TRUE(first->Held());
    // The lock lives in a file named after the target with ".lock" appended, created with mode
    // 0600.
    EXPECT_EQ(ModeOf(file + ".lock"), 0600u);
    const kx::FileLock refused(file, 50);
    EXPECT_FALSE(refused.Held());
    // A second lock with a short wait gives up with ETIMEDOUT while the first is held.
    EXPECT_EQ(refused.Error(), ETIMEDOUT);

    // Releases the first lock after 200 ms, well inside the next lock's longer wait, which must
    // then get the lock.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.reset();
    });
    const kx::FileLock waited(file, 5000);
    release.join();
    EXPECT_TRUE(waited.Held());

    const kx::FileLock nowhere(File("none/config.ini"), 0);
    // A missing folder reports ENOENT rather than a timeout.
    EXPECT_EQ(nowhere.Error(), ENOENT);
}

TEST_F(AtomicFileTest, TheLockFileGoesWithTheLastHolder) {
    { const kx::FileLock lock(File("config.ini"), 0); }
    // When the last holder goes, the ".lock" file is removed too, so the folder ends up empty.
    EXPECT_TRUE(Entries().empty());
}

} // namespace
