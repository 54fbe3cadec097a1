#pragma once
// Opening documents and starting outside programs goes through the current shell launcher, so
// that tests can record what would have been opened or started instead of doing it.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kx {

class KxShellLauncher {
public:
    virtual ~KxShellLauncher() = default;

    // Opens a local file, a web page or a mail address with the desktop's handler. False when the
    // desktop has none or refused.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Starts program detached with args as a list (never through a shell) and the given environment.
    // False when it could not be started; ErrorString() then says why.
    virtual bool StartDetached(const QString& program, const QStringList& args,
                               const QProcessEnvironment& environment) = 0;
    // Why the last StartDetached failed.
    virtual QString ErrorString() const = 0;
};

// QDesktopServices and QProcess.
class QtShellLauncher final : public KxShellLauncher {
public:
    bool OpenUrl(const QUrl& url) override;
    bool StartDetached(const QString& program, const QStringList& args,
                       const QProcessEnvironment& environment) override;
    QString ErrorString() const override { return error_; }

private:
    QString error_;
};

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
