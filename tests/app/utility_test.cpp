// The program's constants, the executable's folder, the shell commands and the shell launcher.
#include "RecordingShellLauncher.h"
#include "ScriptedDialogService.h"

#include "untUtility.h"

#include "kx/KxDialogService.h"
#include "kx/KxShellLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kxtest::ScriptedDialogService;

// Each program constant is compared with its exact text, so any change to a title, version or
// contact string fails here.
TEST(Utility, Constants) {
    EXPECT_EQ(GetAppVersion(), QStringLiteral("Ver1.1"));
    EXPECT_EQ(GetAppTitle(), QStringLiteral("墨岚羽笺大师Ver1.1"));
    EXPECT_EQ(GetBuildDate(), QStringLiteral("2007年12月22日"));
    EXPECT_EQ(GetHomePage(), QStringLiteral("https://www.example.com/"));
    EXPECT_EQ(GetSupportMail(), QStringLiteral("support@example.com"));
    EXPECT_EQ(GetCopyright(), QStringLiteral("Copyright (C) 2007 墨岚. 保留所有权利。"));
    // The rulers' face.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("MS Serif"))).family(), QStringLiteral("Liberation Serif"));
}

// Only constructing the recording launcher is needed for the open calls below to reach it;
// Opened() then lists the URLs it received, in call order.
TEST(Utility, ShellCommandsGoThroughTheLauncher) {
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    kxtest::RecordingShellLauncher shell;
    QTemporaryDir dir;

    // Before any SetExeDir the folder is the application's own directory, cleaned.
    EXPECT_EQ(GetExeDir(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    // The trailing slash is given on purpose: the next check shows GetExeDir hands the folder back
    // without it.
    SetExeDir(dir.path() + QStringLiteral("/"));
    EXPECT_EQ(GetExeDir(), dir.path());

    // No help file: the user is told and nothing is opened.
    const QString help = dir.filePath(QStringLiteral("help_z.chm"));
    // ExpectExec(1) lets the scripted service answer one dialog; the failed open must show exactly
    // one, whose memo is the fixed prefix followed by the full help path.
    dialogs.ExpectExec(1);
    EXPECT_FALSE(OpenHelpFile());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].memoText, QStringLiteral("无法打开：") + help);
    EXPECT_TRUE(shell.Opened().empty());

    // An empty file is enough for OpenHelpFile to go ahead; its content is never read here.
    QFile(help).open(QIODevice::WriteOnly);
    EXPECT_TRUE(OpenHelpFile());
    EXPECT_TRUE(OpenHomePage());
    EXPECT_TRUE(OpenSupportMail());
    // The three opens arrive in call order: the help file as a local-file URL, the home page as
    // given, and the support address with the mailto: scheme added.
    ASSERT_EQ(shell.Opened().size(), 3u);
    EXPECT_EQ(shell.Opened()[0], QUrl::fromLocalFile(help));
    EXPECT_EQ(shell.Opened()[1], QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_EQ(shell.Opened()[2], QUrl(QStringLiteral("mailto:support@example.com")));

    // FailNextOpen makes only the next open fail; the memo then carries just the prefix and
    // address, with no reason line.
    shell.FailNextOpen();
    dialogs.ExpectExec(1);
    EXPECT_FALSE(OpenHomePage());
    EXPECT_EQ(dialogs.Calls().back().memoText, QStringLiteral("无法打开：https://www.example.com/"));

    // An empty folder resets GetExeDir to the application directory.
    SetExeDir({});
    EXPECT_EQ(GetExeDir(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

// The real launcher: arguments arrive as a list (a blank stays inside its argument) with the
// environment given, and a program that is not there is a failure with a reason.
TEST(Utility, QtShellLauncherStartsWithoutAShell) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    // The program name holds a blank, so starting it through a command line split on blanks would
    // not find it.
    const QString program = dir.filePath(QStringLiteral("stub prog"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The stub writes each argument on its own line, then KX_ROOT, into a temporary file and
        // renames it at the end, so OUT only ever appears complete.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT.tmp\"\n"
                "printf '%s\\n' \"$KX_ROOT\" >> \"$OUT.tmp\"\nmv \"$OUT.tmp\" \"$OUT\"\n");
        // The owner execute bit lets the script be started directly, through its #! line.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OUT"), out);
    env.insert(QStringLiteral("KX_ROOT"), QStringLiteral("/data root"));
    kx::QtShellLauncher shell;
    // If the start fails, the launcher's reason is added to the assertion message.
    ASSERT_TRUE(shell.StartDetached(
        program, {QStringLiteral("MORLAN"), QStringLiteral("/tmp/kx app/prjQuillet; x")}, env))
        << shell.ErrorString().toStdString();
    // StartDetached does not wait for the child, so the test polls for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The semicolon and blank stayed inside the second argument, and the inserted variable reached
    // the child.
    EXPECT_EQ(f.readAll(), QByteArray("MORLAN\n/tmp/kx app/prjQuillet; x\n/data root\n"));

    EXPECT_FALSE(shell.StartDetached(dir.filePath(QStringLiteral("missing")), {}, env));
    EXPECT_FALSE(shell.ErrorString().isEmpty());
}

// The real launcher asks xdg-open (a stand-in on PATH here) with the address as its one argument
// and tells a failure when the opener ends, its exit status as the reason (the memo shows the
// CR LF as one line break). Without xdg-open it asks Qt, which has no opener here either.
TEST(Utility, OpenersThatFailAreTold) {
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    QTemporaryDir dir;
    const QString args = dir.filePath(QStringLiteral("args"));
    {
        QFile f(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$KX_ARGS\"\n"
                "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit \"$KX_EXIT\"\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The stub's folder goes first on PATH, so it is found ahead of any xdg-open on the system.
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + path);
    // KX_ARGS tells the stub where to write its argument count and first argument.
    qputenv("KX_ARGS", args.toLocal8Bit());
    kx::QtShellLauncher qt;
    kx::ScopedShellLauncher shell(qt);
    // The folder name holds a blank; the help file is created there beforehand so OpenHelpFile
    // reaches the launcher.
    SetExeDir(dir.path() + QStringLiteral("/help files"));
    QDir().mkpath(GetExeDir());
    const QString help = GetExeDir() + QStringLiteral("/help_z.chm");
    QFile(help).open(QIODevice::WriteOnly);

    // Each row gives the stub's exit status, the opener to call, the single argument expected and
    // the reason expected; exits 1 to 4 each have a fixed reason, 9 a general one naming the code,
    // and 0 none.
    const struct {
        int exit;
        bool (*open)();
        QString target, reason;
    } rows[] = {
        {3, OpenHomePage, QStringLiteral("https://www.example.com/"),
         QStringLiteral("系统中没有可以打开它的程序")},
        {4, OpenSupportMail, QStringLiteral("mailto:support@example.com"),
         QStringLiteral("打开它的程序运行失败")},
        {2, OpenHelpFile, help, QStringLiteral("要打开的文件不存在")},
        {1, OpenHomePage, QStringLiteral("https://www.example.com/"), QStringLiteral("打开命令的参数不正确")},
        {9, OpenHomePage, QStringLiteral("https://www.example.com/"),
         QStringLiteral("打开它的程序 xdg-open 出错（退出代码 9）")},
        {0, OpenHomePage, QStringLiteral("https://www.example.com/"), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exit);
        // Removing the file makes the wait below see this row's call, not the one before.
        QFile::remove(args);
        // qputenv changes this process's environment, which the stub inherits as its exit status.
        qputenv("KX_EXIT", QByteArray::number(row.exit));
        const std::size_t before = dialogs.Calls().size();
        if (!row.reason.isEmpty())
            dialogs.ExpectExec(1);
        // The open returns true even for a failing exit: the failure is told later, once the
        // opener has ended.
        EXPECT_TRUE(row.open());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 10000);
        QFile f(args);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // An argument count of 1 shows the target, blanks and all, was passed as one argument.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("1\n") + row.target + QStringLiteral("\n"));
        if (row.reason.isEmpty()) {
            QTest::qWait(300); // the opener has ended: nothing is told
            EXPECT_EQ(dialogs.Calls().size(), before);
        } else {
            // The message comes asynchronously, so the count is polled until it grows by one.
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.Calls().size(), before + 1, 10000);
            EXPECT_EQ(dialogs.Calls().back().memoText,
                      QStringLiteral("无法打开：") + row.target + QStringLiteral("\n") + row.reason);
        }
    }

    // PATH now names only the help folder, which holds no xdg-open; this failure is immediate, so
    // the call returns false.
    qputenv("PATH", QDir(dir.filePath(QStringLiteral("help files"))).path().toLocal8Bit());
    dialogs.ExpectExec(1);
    EXPECT_FALSE(OpenHomePage());
    EXPECT_EQ(dialogs.Calls().back().memoText,
              QStringLiteral("无法打开：https://www.example.com/\n系统中没有可以打开它的程序"));
    // PATH and the folder are restored; KX_ARGS and KX_EXIT stay set.
    qputenv("PATH", path);
    SetExeDir({});
}

} // namespace
