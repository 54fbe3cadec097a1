#pragma once
// The file-backed queues of the private CUPS daemon that scripts/test.sh starts, shared by the
// printer tests of every test program.
#include "support/ScopedEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kxtest {

// While alive: CUPS_SERVER points at the daemon, and the lock that keeps jobs on the shared
// queues of test programs running side by side apart is held.
class CupsTestQueues {
public:
    // The daemon's socket; empty when none runs.
    static QByteArray Server() { return qgetenv("KX_TEST_CUPS_SERVER"); }
    // Whether a missing daemon is a failure rather than a reason to skip: in CI, or as root
    // once the script has tried to start one.
    static bool Required() {
        return !qgetenv("CI").isEmpty() || (geteuid() == 0 && !qgetenv("KX_TEST_CUPS_ATTEMPTED").isEmpty());
    }

    explicit CupsTestQueues(const QByteArray& server)
        : env_("CUPS_SERVER", server) {
        out = QString::fromLocal8Bit(qgetenv("KX_TEST_CUPS_OUT"));
        const QString suffix = QString::fromLocal8Bit(qgetenv("KX_TEST_CUPS_SUFFIX"));
        test = "kxtest" + suffix;
        minus = "kxminus" + suffix;
        gone = "kxgone" + suffix;
        isPrivate = suffix.isEmpty();
        lock_ = ::open(QFile::encodeName(out + "/../kxtest.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                       0666);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0) {
            ::close(lock_);
            lock_ = -1;
        }
    }
    ~CupsTestQueues() {
        if (lock_ >= 0)
            ::close(lock_);
    }
    CupsTestQueues(const CupsTestQueues&) = delete;
    CupsTestQueues& operator=(const CupsTestQueues&) = delete;

    bool Locked() const { return lock_ >= 0; }

    QString out;               // folder of the queues' device files
    QString test, minus, gone; // queue names
    bool isPrivate = true;     // the script's own daemon, not the system's

private:
    ScopedEnv env_;
    int lock_ = -1;
};

} // namespace kxtest
