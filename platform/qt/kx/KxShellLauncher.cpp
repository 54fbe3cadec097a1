#include "kx/KxShellLauncher.h"

#include <QDesktopServices>
#include <QProcess>

namespace kx {

namespace {

KxShellLauncher* g_current = nullptr;

} // namespace

bool QtShellLauncher::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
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
