#pragma once
// Opening documents and starting outside programs goes through the current shell launcher, so
// that tests can record what would have been opened or started instead of doing it.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kx {

class KxShellLauncher {
public:
    // Told when the desktop's opener ends without having opened: the reason in Chinese, empty
    // when none is known.
    using OpenFailed = std::function<void(const QString& reason)>;

    virtual ~KxShellLauncher() = default;

    // Opens a local file, a web page or a mail address with the desktop's opener. False when it
    // could not be asked (ErrorString() then says why); an opener that fails afterwards calls
    // `failed` from the event loop.
    virtual bool OpenUrl(const QUrl& url, OpenFailed failed) = 0;
    // Starts program detached with args as a list (never through a shell) and the given environment.
    // False when it could not be started; ErrorString() then says why.
    virtual bool StartDetached(const QString& program, const QStringList& args,
                               const QProcessEnvironment& environment) = 0;
    // Why the last OpenUrl or StartDetached failed.
    virtual QString ErrorString() const = 0;
};

// xdg-open (run without a shell, its exit status read) and QProcess; QDesktopServices where there is
// no xdg-open.
class QtShellLauncher final : public KxShellLauncher {
public:
    bool OpenUrl(const QUrl& url, OpenFailed failed) override;
    bool StartDetached(const QString& program, const QStringList& args,
                       const QProcessEnvironment& environment) override;
    QString ErrorString() const override { return error_; }

private:
    QString error_;
};

// Why xdg-open failed, from its exit status (1 bad arguments, 2 no such file, 3 no program for
// it, 4 the program failed) or a crash.
QString OpenerFailure(int exitCode, bool crashed);

// The innermost ScopedShellLauncher, else the Qt implementation.
KxShellLauncher& Shell();

// Installs a launcher for the lifetime of this object and puts the previous one back.
class ScopedShellLauncher {
public:
    explicit ScopedShellLauncher(KxShellLauncher& launcher);
    ~ScopedShellLauncher();
    ScopedShellLauncher(const ScopedShellLauncher&) = delete;
    ScopedShellLauncher& operator=(const ScopedShellLauncher&) = delete;

private:
    KxShellLauncher* previous_;
};

} // namespace kx
