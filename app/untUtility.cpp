#include "untUtility.h"

#include "untMessage.h"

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

#include <sys/stat.h>

#include <stdexcept>

namespace {

QString g_appRoot;
QString g_dataDir;
QString g_exeDir;

QString CleanDir(const QString& dir) {
    QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    return d;
}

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
    if (shell.OpenUrl(url, [target](const QString& reason) { TellCannotOpen(target, reason); }))
        return true;
    TellCannotOpen(target, shell.ErrorString());
    return false;
}

QString DefaultDataDir() {
    QString root = GetAppRoot();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/Data/");
}

} // namespace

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
    return root.endsWith(QLatin1Char('/')) ? root + QStringLiteral("config.ini")
                                           : root + QStringLiteral("/config.ini");
}

bool MakePrivateFolder(const QString& dir) {
    const QString path = QDir::cleanPath(dir);
    const QFileInfo info(path);
    if (info.exists())
        return info.isDir();
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700); // the umask may have taken bits of the owner's
    return QFileInfo(path).isDir();
}

void SetDataDir() {
    const QString dir = DefaultDataDir();
    if (!MakePrivateFolder(dir))
        throw std::runtime_error("无法创建数据目录：" + dir.toStdString());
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
        default:
            break;
        }
    });
}

bool EscClosesOnlyWithoutChanges(QDialog& window, QKeyEvent& event, const std::function<bool()>& unsaved) {
    if (!event.matches(QKeySequence::Cancel))
        return false;
    event.accept();
    if (!unsaved())
        window.done(2);
    return true;
}
