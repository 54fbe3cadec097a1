#include "kx/KxShellLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace kx {

namespace {

KxShellLauncher* g_current = nullptr;

const QString kNoOpener = QStringLiteral("系统中没有可以打开它的程序");

} // namespace

QString OpenerFailure(int exitCode, bool crashed) {
    if (crashed)
        return QStringLiteral("打开它的程序 xdg-open 异常结束");
    switch (exitCode) {
    case 1:
        return QStringLiteral("打开命令的参数不正确");
    case 2:
        return QStringLiteral("要打开的文件不存在");
    case 3:
        return kNoOpener;
    case 4:
        return QStringLiteral("打开它的程序运行失败");
    default:
        return QStringLiteral("打开它的程序 xdg-open 出错（退出代码 %1）").arg(exitCode);
    }
}

bool QtShellLauncher::OpenUrl(const QUrl& url, OpenFailed failed) {
    error_.clear();
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QCoreApplication* app = QCoreApplication::instance();
    if (opener.isEmpty() || !app) {
        // Qt's own search for a browser or mail program; it says nothing of how that ends.
        if (QDesktopServices::openUrl(url))
            return true;
        error_ = kNoOpener;
        return false;
    }
    // The opener answers whether it found a program and started it; the program itself may run
    // on (a browser's first window), so the opener is waited for from the event loop. The
    // application owns it until it ends.
    auto* process = new QProcess(app);
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : QString::fromUtf8(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Its own message goes where ours go; no pipe that a program it starts could outlive.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool crashed = status == QProcess::CrashExit;
                         if ((crashed || code != 0) && failed)
                             failed(OpenerFailure(code, crashed));
                     });
    process->start();
    if (!process->waitForStarted()) {
        error_ = QStringLiteral("无法启动 xdg-open：") + process->errorString();
        delete process;
        return false;
    }
    return true;
}

bool QtShellLauncher::StartDetached(const QString& program, const QStringList& args,
                                    const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(environment);
    if (process.startDetached()) {
        error_.clear();
        return true;
    }
    error_ = process.errorString();
    return false;
}

KxShellLauncher& Shell() {
    static QtShellLauncher qt;
    return g_current ? *g_current : qt;
}

ScopedShellLauncher::ScopedShellLauncher(KxShellLauncher& launcher)
    : previous_(g_current) {
    g_current = &launcher;
}

ScopedShellLauncher::~ScopedShellLauncher() {
    g_current = previous_;
}

} // namespace kx
