// The registry file: its text, its path, the checks before trusting it and locked atomic saves.
#include "FullFolder.h"
#include "KxcomTestSupport.h"

#include "kx/AtomicFile.h"
#include "kx/FailureReason.h"
#include "kx/FileLock.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <thread>
#include <unistd.h>

// Declared with C linkage so the seed-replay test at the end can call the fuzz entry point
// directly, passing each seed file's bytes as one input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace kxcom;
using kxcomtest::ReadBytes;
using kxcomtest::ScopedEnv;
using kxcomtest::ScopedRegistry;
using kxcomtest::WriteBytes;
using namespace std::string_literals;

// Keys and value names match without regard to case. The expected text shows lines ordered by key,
// then by value name, with case ignored, and each value keeps the key spelling it was first
// written with.
TEST(KxcomRegistry, WritesSortedLinesAndLooksUpIgnoringCase) {
    Registry r;
    EXPECT_EQ(r.SetValue("b\\Key", "@", "v"), S_OK);
    EXPECT_EQ(r.SetValue("A", "name", "x"), S_OK);
    EXPECT_EQ(r.SetValue("a", "@", "中文"), S_OK);
    EXPECT_EQ(r.SetValue("B\\KEY", "@", "replaced"), S_OK); // the same value, first spelling kept
    // A key created with no values is stored as a placeholder line: value name "@" with an empty
    // value, seen as "b\\key\\Empty\t@\t" in the expected text.
    EXPECT_EQ(r.CreateKey("b\\key\\Empty"), S_OK);
    EXPECT_EQ(r.CreateKey("A"), S_OK); // has values already: no placeholder
    EXPECT_EQ(r.Format(), "kxcom-registry 1\n"
                          "a\t@\t中文\n"
                          "A\tname\tx\n"
                          "b\\Key\t@\treplaced\n"
                          "b\\key\\Empty\t@\t\n");
    // Value with only a key reads the "@" value of that key, found here through a third spelling.
    EXPECT_EQ(r.Value("B\\kEy"), "replaced");
    EXPECT_EQ(r.Value("a", "NAME"), "x");
    EXPECT_FALSE(r.Value("a", "other"));
    // "B" counts as a key because "b\\Key" lies below it, but "b\\Ke" is refused: a key must end
    // at a backslash boundary, not partway through a name.
    EXPECT_TRUE(r.HasKey("B"));
    EXPECT_FALSE(r.HasKey("b\\Ke"));

    // Equal registrations give equal files, whatever their order.
    Registry other;
    // The same registrations in another order, with CreateKey first, must format to identical
    // text, so the file's content depends only on what is registered.
    other.CreateKey("b\\key\\Empty");
    other.SetValue("b\\Key", "@", "replaced");
    other.SetValue("A", "name", "x");
    other.SetValue("a", "@", "中文");
    EXPECT_EQ(other.Format(), r.Format());
    Registry reread;
    // Parse of Format's output gives back an equal registry, so a save followed by a read loses
    // nothing.
    ASSERT_EQ(Registry::Parse(r.Format(), reread), S_OK);
    EXPECT_EQ(reread, r);

    // RemoveTree drops the key and every key below it, ignoring case, so both "b\\Key" and
    // "b\\key\\Empty" go.
    r.RemoveTree("B\\KEY");
    EXPECT_EQ(r.Format(), "kxcom-registry 1\na\t@\t中文\nA\tname\tx\n");
    // Removing an absent key changes nothing; removing "a" takes both the "a" and "A" lines,
    // leaving only the header.
    r.RemoveTree("absent");
    r.RemoveTree("a");
    EXPECT_EQ(r.Format(), "kxcom-registry 1\n");
}

// "Foo\\Bar" goes with "foo" because it sits below it at a backslash; "Foobar" only shares letters
// and stays.
TEST(KxcomRegistry, RemoveTreeTakesNoKeyThatMerelySharesAPrefix) {
    Registry r;
    r.SetValue("Foo", "@", "1");
    r.SetValue("Foo\\Bar", "@", "2");
    r.SetValue("Foobar", "@", "3");
    r.RemoveTree("foo");
    EXPECT_EQ(r.Format(), "kxcom-registry 1\nFoobar\t@\t3\n");
}

// Every row is refused and leaves the registry unchanged: malformed keys, names or values give
// E_INVALIDARG. The default value of an InprocServer32 key, in any case, gives E_ACCESSDENIED
// unless it is an absolute path.
TEST(KxcomRegistry, RefusesWhatItWouldNotReadBack) {
    Registry r;
    r.SetValue("k", "@", "kept");
    const Registry before = r;
    const struct {
        const char* key;
        const char* name;
        const char* value;
        HRESULT hr;
    } rows[] = {
        {"k", "@", "a\tb", E_INVALIDARG},
        {"k", "@", "a\rb", E_INVALIDARG},
        {"k", "@", "a\nb", E_INVALIDARG},
        {"", "@", "v", E_INVALIDARG},
        {"\\k", "@", "v", E_INVALIDARG},
        {"k\\", "@", "v", E_INVALIDARG},
        {"a\\\\b", "@", "v", E_INVALIDARG},
        {"k", "", "v", E_INVALIDARG},
        {"k", "n\tm", "v", E_INVALIDARG},
        {"CLSID\\{X}\\InprocServer32", "@", "libx.so", E_ACCESSDENIED},
        {"CLSID\\{X}\\inprocserver32", "@", "./libx.so", E_ACCESSDENIED},
        {"CLSID\\{X}\\InprocServer32", "@", "", E_ACCESSDENIED},
    };
    for (const auto& row : rows)
        EXPECT_EQ(r.SetValue(row.key, row.name, row.value), row.hr) << row.key << " " << row.name;
    EXPECT_EQ(r, before);
    // An absolute library path is accepted, and other value names under InprocServer32 are not
    // checked as paths.
    EXPECT_EQ(r.SetValue("CLSID\\{X}\\InprocServer32", "@", "/opt/libx.so"), S_OK);
    EXPECT_EQ(r.SetValue("CLSID\\{X}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
}

// Each row parses into a fresh registry. A wrong header, CRLF endings, a line without exactly
// three fields, a blank line, a NUL byte, an empty key or name, or a leading backslash is refused.
// A missing final newline is not.
TEST(KxcomRegistry, ParseRefusesMalformedTextAndAcceptsTheRest) {
    const struct {
        std::string text;
        HRESULT hr;
    } rows[] = {
        {"", REGDB_E_READREGDB},
        {"kxcom-registry 2\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\r\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\tv\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\t@\tv\tw\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\t@\tv\n\nk2\t@\tv\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\t@\tv\r\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\t@\tv\0w\n"s, REGDB_E_READREGDB},
        {"kxcom-registry 1\n\t@\tv\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\nk\t\tv\n", REGDB_E_READREGDB},
        {"kxcom-registry 1\n\\k\t@\tv\n", REGDB_E_READREGDB},
        {"kxcom-registry 1", S_OK},
        {"kxcom-registry 1\nk\t@\tno final newline", S_OK},
        {"kxcom-registry 1\nCLSID\\{X}\\InprocServer32\t@\trelative.so\n", S_OK}, // refused when used
    };
    for (const auto& row : rows) {
        Registry r;
        EXPECT_EQ(Registry::Parse(row.text, r), row.hr) << row.text;
    }
    Registry r;
    // Two lines whose keys differ only in case: the first one read wins, so "second" is dropped,
    // and the result is sorted.
    ASSERT_EQ(Registry::Parse("kxcom-registry 1\nz\t@\t1\nK\t@\tfirst\nk\t@\tsecond\n", r), S_OK);
    EXPECT_EQ(r.Format(), "kxcom-registry 1\nK\t@\tfirst\nz\t@\t1\n");
    // Text one byte longer than kRegistryMaxBytes is refused.
    EXPECT_EQ(Registry::Parse(std::string(kRegistryMaxBytes + 1, 'x'), r), REGDB_E_READREGDB);
}

// The path is recomputed at every call. A non-empty KXCOM_REGISTRY wins. Otherwise an absolute
// XDG_CONFIG_HOME gives <it>/kxcom/registry, and a relative or unset one falls back to
// $HOME/.config/kxcom/registry.
TEST(KxcomRegistry, PathFollowsTheEnvironmentAtEachUse) {
    const ScopedEnv home("HOME", "/home/someone");
    {
        const ScopedEnv reg("KXCOM_REGISTRY", "/tmp/r/registry");
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryPath(), "/tmp/r/registry");
    }
    const ScopedEnv reg("KXCOM_REGISTRY", "");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryPath(), "/cfg/kxcom/registry");
    }
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(RegistryPath(), "/home/someone/.config/kxcom/registry");
    }
    const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(RegistryPath(), "/home/someone/.config/kxcom/registry");
}

TEST(KxcomRegistryFile, SavesAtomicallyWithMode600AndMakesPrivateFolders) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString() + "/cfg";
    const ScopedEnv reg("KXCOM_REGISTRY", "");
    const ScopedEnv xdg("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    // A umask of 002 would leave group write bits, so the 0600 and 0700 modes expected below show
    // that the save sets modes itself. The old mask is restored at once so later tests keep
    // theirs.
    const mode_t oldMask = umask(002);
    const HRESULT hr = UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "v"); });
    umask(oldMask);
    ASSERT_EQ(hr, S_OK);
    const std::string path = config + "/kxcom/registry";
    EXPECT_EQ(ReadBytes(path), "kxcom-registry 1\nk\t@\tv\n");
    EXPECT_EQ(kxcomtest::FileMode(path), 0600u);
    EXPECT_EQ(kxcomtest::FileMode(config + "/kxcom"), 0700u);
    EXPECT_EQ(kxcomtest::FileMode(config), 0700u);

    Registry r;
    EXPECT_EQ(ReadRegistry(r), S_OK);
    EXPECT_EQ(r.Value("K"), "v");
    // A change the callback refuses writes nothing.
    EXPECT_EQ(UpdateRegistry([](Registry& r) {
                  r.SetValue("other", "@", "x");
                  return r.SetValue("k", "@", "a\nb");
              }),
              E_INVALIDARG);
    EXPECT_EQ(ReadBytes(path), "kxcom-registry 1\nk\t@\tv\n");
}

// ReadRegistry replaces what the registry held, so the stale value is gone even though no file
// exists.
TEST(KxcomRegistryFile, AMissingFileIsAnEmptyRegistry) {
    const ScopedRegistry reg;
    Registry r;
    r.SetValue("stale", "@", "x");
    EXPECT_EQ(ReadRegistry(r), S_OK);
    EXPECT_TRUE(r.Values().empty());
}

// For each refused file, ReadRegistry and UpdateRegistry both fail with the same code. The file's
// bytes and mode stay as written, and LastErrorText names the path.
TEST(KxcomRegistryFile, RefusedFilesAreNeverOverwritten) {
    const ScopedRegistry reg;
    const std::string good = "kxcom-registry 1\nk\t@\tv\n";
    const struct {
        const char* what;
        std::string bytes;
        mode_t mode;
        HRESULT hr;
    } rows[] = {
        {"group-writable", good, 0620, E_ACCESSDENIED},
        {"world-writable", good, 0602, E_ACCESSDENIED},
        {"wrong first line", "kxcom-registry 9\nk\t@\tv\n", 0600, REGDB_E_READREGDB},
        {"line with one TAB", "kxcom-registry 1\nk\tv\n", 0600, REGDB_E_READREGDB},
        {"over 4 MiB", "kxcom-registry 1\nk\t@\t" + std::string(kRegistryMaxBytes, 'v') + "\n", 0600,
         REGDB_E_READREGDB},
    };
    for (const auto& row : rows) {
        WriteBytes(reg.Path(), row.bytes, row.mode);
        Registry r;
        EXPECT_EQ(ReadRegistry(r), row.hr) << row.what;
        EXPECT_EQ(UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "new"); }), row.hr)
            << row.what;
        // Compared with == inside EXPECT_TRUE so a failure does not print the row's bytes, which
        // run past kRegistryMaxBytes.
        EXPECT_TRUE(ReadBytes(reg.Path()) == row.bytes) << row.what << " was overwritten";
        EXPECT_EQ(kxcomtest::FileMode(reg.Path()), row.mode) << row.what;
        EXPECT_NE(LastErrorText().find(reg.Path()), std::string::npos) << row.what;
    }
    // A directory at the registry path is refused with E_ACCESSDENIED rather than read.
    std::filesystem::remove(reg.Path());
    std::filesystem::create_directory(reg.Path());
    Registry r;
    EXPECT_EQ(ReadRegistry(r), E_ACCESSDENIED);
}

TEST(KxcomRegistryFile, RefusesAFileOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    const ScopedRegistry reg;
    WriteBytes(reg.Path(), "kxcom-registry 1\n");
    // Changing the owner needs root; the file then belongs to another uid, and that alone makes
    // ReadRegistry refuse it.
    ASSERT_EQ(chown(reg.Path().c_str(), 65534, 65534), 0);
    Registry r;
    EXPECT_EQ(ReadRegistry(r), E_ACCESSDENIED);
}

TEST(KxcomRegistryFile, WaitsForTheLockAndGivesUpAfterTheTimeout) {
    const ScopedRegistry reg;
    ASSERT_EQ(UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "v"); }), S_OK);
    const std::string before = ReadBytes(reg.Path());
    // Held in a unique_ptr so the release thread below can drop the lock with reset.
    auto held = std::make_unique<kx::FileLock>(reg.Path(), 0);
    ASSERT_TRUE(held->Held());
    // With a wait of 100 the update gives up with E_FAIL and leaves the file as it was.
    EXPECT_EQ(UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "blocked"); }, 100), E_FAIL);
    EXPECT_EQ(ReadBytes(reg.Path()), before);

    // The lock is released about 300 ms later, while the update below is already waiting; the test
    // expects the default wait to outlast that.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.reset();
    });
    EXPECT_EQ(UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "after"); }), S_OK);
    // Joined only after the update returns, so the lock has been released and the new value saved
    // before the read below.
    release.join();
    Registry r;
    ASSERT_EQ(ReadRegistry(r), S_OK);
    EXPECT_EQ(r.Value("k"), "after");
}

TEST(KxcomRegistryFile, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    kxtest::FullFolder full;
    const std::string path = full.File("registry");
    const ScopedEnv env("KXCOM_REGISTRY", QByteArray::fromStdString(path));
    ASSERT_EQ(UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", "v"); }), S_OK);
    const std::string before = ReadBytes(path);
    HRESULT hr = S_OK;
    {
        // While filled lives, the 9000-byte value cannot be written into the folder.
        const kxtest::FullFolder::Full filled(full);
        hr = UpdateRegistry([](Registry& r) { return r.SetValue("k", "@", std::string(9000, 'w')); });
    }
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(ReadBytes(path), before);
    // A failed save leaves the old file intact and no temporary file beside it: the folder still
    // holds only "registry".
    EXPECT_EQ(full.Entries(), std::set<std::string>{"registry"});
    // The message joins a fixed prefix, the path and the reason text for the errno the full folder
    // produces.
    EXPECT_EQ(LastErrorText(), "无法写入注册表：" + path + "：" + kx::ErrnoReason(full.Errno()));
}

TEST(KxcomRegistryFuzz, SeedsReplayThroughTheHarness) {
    int count = 0;
    // Each seed file under KXCOM_REGISTRY_SEEDS is replayed through the harness, and a crash fails
    // the run. The count check fails the test if the seed folder is empty.
    for (const auto& entry : std::filesystem::directory_iterator(KXCOM_REGISTRY_SEEDS)) {
        const std::string bytes = ReadBytes(entry.path().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
