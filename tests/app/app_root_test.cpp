/*
 * Tests how the program picks its root folder and how it creates the data folder under it. The
 * AppRoot fixture clears KX_ROOT and any set root before each test, so the executable's folder is
 * the starting root. Afterwards it restores the variable's earlier value, or its absence. The
 * tests cover the order of precedence, the data folder's trailing slash, folder modes under
 * several umasks, and the error text when the data folder cannot be made.
 */
#include "untUtility.h"

#include "kx/AtomicSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

class AppRoot : public testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("KX_ROOT");
        // Both the value and whether the variable existed are kept, because qgetenv gives the same
        // empty bytes for an unset variable as for an empty one.
        hadEnv_ = qEnvironmentVariableIsSet("KX_ROOT");
        qunsetenv("KX_ROOT");
        SetAppRoot({});
    }
    void TearDown() override {
        SetAppRoot({});
        if (hadEnv_)
            qputenv("KX_ROOT", saved_);
        else
            qunsetenv("KX_ROOT");
    }

    QTemporaryDir tmp_;
    QByteArray saved_;
    bool hadEnv_ = false;
};

TEST_F(AppRoot, SetRootBeatsKxRootBeatsTheExecutableFolder) {
    const QString exeDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    EXPECT_EQ(GetAppRoot(), exeDir);
    // An empty KX_ROOT counts as unset: the executable's folder stays the root.
    qputenv("KX_ROOT", "");
    EXPECT_EQ(GetAppRoot(), exeDir);

    const QString envRoot = tmp_.filePath(QStringLiteral("env"));
    // A trailing slash on KX_ROOT is dropped, so "env/" yields "env".
    qputenv("KX_ROOT", envRoot.toLocal8Bit() + "/");
    EXPECT_EQ(GetAppRoot(), envRoot);
    EXPECT_EQ(GetConfigFile(), envRoot + QStringLiteral("/config.ini"));

    const QString setRoot = tmp_.filePath(QStringLiteral("set"));
    SetAppRoot(setRoot);
    EXPECT_EQ(GetAppRoot(), setRoot);
    // Built again at each use.
    EXPECT_EQ(GetConfigFile(), setRoot + QStringLiteral("/config.ini"));
    SetAppRoot({});
    EXPECT_EQ(GetConfigFile(), envRoot + QStringLiteral("/config.ini"));
}

TEST_F(AppRoot, DataDirIsCreatedAndEndsWithASlash) {
    SetAppRoot(tmp_.path());
    SetDataDir();
    EXPECT_EQ(GetDataDir(), tmp_.path() + QStringLiteral("/Data/"));
    EXPECT_TRUE(QFileInfo(GetDataDir()).isDir());
    SetDataDir(); // an existing folder is fine
    EXPECT_TRUE(GetDataDir().endsWith(QLatin1Char('/')));
}

// The folders the program makes hold config.ini and the records: no other user may replace them.
TEST_F(AppRoot, FoldersTheProgramMakesArePrivateWhateverTheUmask) {
    const auto modeOf = [](const QString& path) {
        // Only permission, setuid, setgid and sticky bits are kept (07777). A failed stat gives
        // 0xFFFF, which no real mode equals.
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        QTemporaryDir tmp;
        const QString above = tmp.filePath(QStringLiteral("shared"));
        const QString root = above + QStringLiteral("/root");
        // The umask is changed only around the folder creation and restored straight after. Under
        // masks 0, 022 and 0777 alike, the parent "shared" folder created along the way must also
        // end up 0700.
        const mode_t old = ::umask(mask);
        SetAppRoot(root);
        SetDataDir();
        ::umask(old);
        EXPECT_EQ(modeOf(above), 0700u);
        EXPECT_EQ(modeOf(root), 0700u);
        EXPECT_EQ(modeOf(root + QStringLiteral("/Data")), 0700u);

        // Folders that exist keep their modes.
        ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/Data")).constData(), 0750), 0);
        SetDataDir();
        EXPECT_EQ(modeOf(root), 0755u);
        EXPECT_EQ(modeOf(root + QStringLiteral("/Data")), 0750u);
    }
}

TEST_F(AppRoot, DataDirThatCannotBeCreatedIsAClearError) {
    // A file where the root folder should be: no one can create a folder under it.
    const QString notADir = tmp_.filePath(QStringLiteral("file"));
    QFile f(notADir);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SetAppRoot(notADir);
    try {
        SetDataDir();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The expected text is the Chinese prefix, the data folder path with its trailing slash,
        // CRLF, and then the reason text for ENOTDIR.
        EXPECT_EQ(QString::fromUtf8(e.what()), "无法创建数据目录：" + notADir + QStringLiteral("/Data/\r\n") +
                                                   kx::ErrnoReasonString(ENOTDIR));
    }
}

} // namespace
