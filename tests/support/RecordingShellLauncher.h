#pragma once
// A shell launcher for tests: records every URL opened and every program started, answers with
// the results queued (true when none is queued) and never opens or starts anything.
#include "kx/KxShellLauncher.h"

#include <deque>
#include <vector>

namespace kxtest {

class RecordingShellLauncher : public kx::KxShellLauncher {
public:
    struct Start {
        QString Program;
        QStringList Args;
        QProcessEnvironment Environment;
    };

    // Installs itself for its lifetime.
    RecordingShellLauncher();

    // The answer of the next OpenUrl or StartDetached call (error: the failure's reason).
    void FailNextOpen(QString error = {}) { openErrors_.push_back(std::move(error)); }
    void FailNextStart(QString error) { startErrors_.push_back(std::move(error)); }

    const std::vector<QUrl>& Opened() const { return opened_; }
    const std::vector<Start>& Started() const { return started_; }

    bool OpenUrl(const QUrl& url, OpenFailed failed) override;
    bool StartDetached(const QString& program, const QStringList& args,
                       const QProcessEnvironment& environment) override;
    QString ErrorString() const override { return error_; }

private:
    std::deque<QString> openErrors_;
    std::deque<QString> startErrors_;
    std::vector<QUrl> opened_;
    std::vector<Start> started_;
    QString error_;
    kx::ScopedShellLauncher scope_;
};

} // namespace kxtest
