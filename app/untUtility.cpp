/*
 * Works out the program's folders: an override first, then KX_ROOT, then the executable's folder.
 * It creates the private data folder, opens the help file, home page and mail targets through the
 * shell with an error notice on failure, and applies the close and Esc rules for dialogs with
 * unsaved work. The save helpers pair a timed file lock with a stamp check: TSaveLock raises
 * TChangedElsewhere before anything is written, and SaveAskingOverOtherChanges catches it, asks,
 * and saves again over the stamp found.
 */
#include "untUtility.h"

#include "untMessage.h"

#include "kx/AtomicSave.h"
#include "kx/FailureReason.h"
#include "kx/KxDialogService.h"
#include "kx/KxShellLauncher.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <sys/stat.h>

#include <stdexcept>

namespace {

QString g_appRoot;
QString g_dataDir;
QString g_exeDir;

// Made absolute and cleaned, then trailing slashes are chopped except when the whole path is "/",
// so the filesystem root stays "/" rather than becoming empty.
QString CleanDir(const QString& dir) {
    QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    return d;
}

// The reason goes on a line of its own after CR LF only when there is one; an empty reason leaves
// just "无法打开：" + target.
void TellCannotOpen(const QString& target, const QString& reason) {
    ShowError(QStringLiteral("无法打开：") + target +
              (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
}

// An invalid url (a missing file) is refused like a desktop that cannot open it.
bool OpenInShell(const QString& target, const QUrl& url) {
    if (!url.isValid()) {
        TellCannotOpen(target, {});
        return false;
    }
    kx::KxShellLauncher& shell = kx::Shell();
    // The callback reports a failure the opener learns of later; a false answer here is reported
    // at once with the opener's ErrorString.
    if (shell.OpenUrl(url, [target](const QString& reason) { TellCannotOpen(target, reason); }))
        return true;
    TellCannotOpen(target, shell.ErrorString());
    return false;
}

QString DefaultDataDir() {
    QString root = GetAppRoot();
    // Guards the root "/" case, the only one CleanDir leaves with a trailing slash: it chops to
    // empty, giving "/Data/" instead of "//Data/".
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/Data/");
}

} // namespace

// The environment variable and the executable's folder are looked up again at each call; only the
// override is stored.
QString GetAppRoot() {
    if (!g_appRoot.isEmpty())
        return g_appRoot;
    const QString env = qEnvironmentVariable("KX_ROOT");
    if (!env.isEmpty())
        return CleanDir(env);
    return CleanDir(QCoreApplication::applicationDirPath());
}

void SetAppRoot(const QString& dir) {
    g_appRoot = dir.isEmpty() ? QString() : CleanDir(dir);
}

QString GetConfigFile() {
    const QString root = GetAppRoot();
    // Root "/" is the one root ending in "/", so it gives "/config.ini"; any other root gets
    // "/config.ini" appended.
    return root.endsWith(QLatin1Char('/')) ? root + QStringLiteral("config.ini")
                                           : root + QStringLiteral("/config.ini");
}

bool MakePrivateFolder(const QString& dir) {
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QFileInfo info(path);
    // An existing folder is accepted with its mode untouched; an existing non-folder fails with
    // ENOTDIR.
    if (info.exists()) {
        if (info.isDir())
            return true;
        errno = ENOTDIR;
        return false;
    }
    // The missing folders above it (the root of a new --root) are the program's too.
    const QString parent = info.absolutePath();
    // The recursion stops at the filesystem root, whose absolutePath is itself.
    if (parent != path && !MakePrivateFolder(parent))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0) {
        ::chmod(name.constData(), 0700); // the umask may have taken bits of the owner's
        return true;
    }
    // errno is saved because the QFileInfo check below may change it, and it is restored so the
    // caller sees mkdir's reason.
    const int error = errno;
    if (QFileInfo(path).isDir()) // made meanwhile by another program
        return true;
    errno = error;
    return false;
}

void SetDataDir() {
    const QString dir = DefaultDataDir();
    // g_dataDir is set only after the folder exists, so after a failure GetDataDir still answers
    // the default path.
    if (!MakePrivateFolder(dir))
        throw std::runtime_error("无法创建数据目录：" + dir.toStdString() + "\r\n" + kx::ErrnoReason(errno));
    g_dataDir = dir;
}

QString GetDataDir() {
    return g_dataDir.isEmpty() ? DefaultDataDir() : g_dataDir;
}

QString GetExeDir() {
    return g_exeDir.isEmpty() ? CleanDir(QCoreApplication::applicationDirPath()) : g_exeDir;
}

void SetExeDir(const QString& dir) {
    g_exeDir = dir.isEmpty() ? QString() : CleanDir(dir);
}

QString GetAppVersion() {
    return QStringLiteral("Ver1.1");
}

QString GetAppTitle() {
    return QStringLiteral("墨岚羽笺大师") + GetAppVersion();
}

QString GetBuildDate() {
    return QStringLiteral("2007年12月22日");
}

QString GetHomePage() {
    return QStringLiteral("https://www.example.com/");
}

QString GetSupportMail() {
    return QStringLiteral("support@example.com");
}

QString GetCopyright() {
    return QStringLiteral("Copyright (C) 2007 墨岚. 保留所有权利。");
}

bool OpenHelpFile() {
    const QString path = GetExeDir() + QStringLiteral("/help_z.chm");
    return OpenInShell(path, QFileInfo(path).isFile() ? QUrl::fromLocalFile(path) : QUrl());
}

bool OpenHomePage() {
    return OpenInShell(GetHomePage(), QUrl(GetHomePage()));
}

bool OpenSupportMail() {
    const QString target = QStringLiteral("mailto:") + GetSupportMail();
    return OpenInShell(target, QUrl(target));
}

void SetFormFont(QWidget& form) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    form.setFont(f);
}

void CloseAskingToSave(QDialog& window, bool unsaved, const std::function<void()>& save) {
    if (!unsaved) {
        // Every close in this helper ends the dialog with result 2, whether no changes were made
        // or the user answered 否.
        window.done(2);
        return;
    }
    RunGuarded([&] {
        switch (kx::Dialogs().Message(
            &window, QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否保存所做的修改？"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            save();
            break;
        case QMessageBox::No:
            window.done(2);
            break;
        // 取消, or dismissing the box, leaves the window open with its changes.
        default:
            break;
        }
    });
}

bool EscClosesOnlyWithoutChanges(QDialog& window, QKeyEvent& event, const std::function<bool()>& unsaved) {
    if (!event.matches(QKeySequence::Cancel))
        return false;
    // The Esc key is accepted and true is answered even when work is unsaved, so the key counts as
    // handled and the window stays open.
    event.accept();
    if (!unsaved())
        window.done(2);
    return true;
}

TChangedElsewhere::TChangedElsewhere(const QString& path, kx::FileStamp found)
    : std::runtime_error((QStringLiteral("文件已被其他程序修改：") + path).toStdString())
    , found_(std::move(found)) {}

namespace {

constexpr int kSaveLockTimeoutMs = 5000;

} // namespace

TSaveLock::TSaveLock(const QString& path, const QString& failure, const kx::FileStamp* read)
    : lock_(kx::NativePath(path), kSaveLockTimeoutMs) {
    // The message joins the caller's failure text, the path and the lock's own error reason on a
    // second line.
    if (!lock_.Held())
        throw std::runtime_error(
            (failure + path + QStringLiteral("\r\n") + kx::ErrnoReasonString(lock_.Error())).toStdString());
    // Without read only the lock is taken, and there is no check for changes.
    if (!read)
        return;
    // A file that cannot be read now tells nothing: the save says why it fails.
    kx::FileStamp now = kx::FileStamp::Of(path);
    if (now.Readable() && now != *read)
        throw TChangedElsewhere(path, std::move(now));
}

bool SaveAskingOverOtherChanges(QWidget* parent, const QString& question, kx::FileStamp& read,
                                const std::function<void(kx::FileStamp& read)>& save,
                                const QString& removed) {
    // Each 是 replaces read with the stamp found and tries again, so the next check passes unless
    // the file changed once more. The loop ends on success, 否, the removal notice, or any other
    // exception, which passes through.
    for (;;) {
        try {
            save(read);
            return true;
        } catch (const TChangedElsewhere& changed) {
            // With no removed text, a removed file is asked about like a change, and 是 then saves
            // the file anew.
            if (changed.Removed() && !removed.isEmpty()) {
                ShowInfo(removed);
                return false;
            }
            // The lock is let go while the user thinks: the other program may save meanwhile,
            // and is then asked about again.
            if (kx::Dialogs().Message(parent, QMessageBox::Question, QStringLiteral("提示"), question,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
                return false;
            read = changed.Found();
        }
    }
}
