/*
 * Each OpenUrl and StartDetached call is recorded, then answered from that method's own FIFO of
 * queued failures. A queued reason is popped and returned as false with that ErrorString(); an
 * empty queue gives true and clears the error.
 */
#include "RecordingShellLauncher.h"

namespace kxtest {

RecordingShellLauncher::RecordingShellLauncher()
    : scope_(*this) {}

bool RecordingShellLauncher::OpenUrl(const QUrl& url, OpenFailed) {
    opened_.push_back(url);
    if (openErrors_.empty()) {
        error_.clear();
        return true;
    }
    error_ = openErrors_.front();
    openErrors_.pop_front();
    return false;
}

bool RecordingShellLauncher::StartDetached(const QString& program, const QStringList& args,
                                           const QProcessEnvironment& environment) {
    started_.push_back({program, args, environment});
    if (startErrors_.empty()) {
        error_.clear();
        return true;
    }
    error_ = startErrors_.front();
    startErrors_.pop_front();
    return false;
}

} // namespace kxtest
