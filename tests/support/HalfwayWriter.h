#pragma once
// A program killed in the middle of a save, or still in it: tests/tools/atomic-writer, stopped
// after its first write. Test programs that use it define ATOMIC_WRITER (the tool's path).
#include <QProcess>
#include <QString>

#include <string>

namespace kxtest {

class HalfwayWriter {
public:
    explicit HalfwayWriter(const std::string& target) {
        process_.start(QStringLiteral(ATOMIC_WRITER), {QString::fromStdString(target)});
        ready_ = process_.waitForReadyRead(30000) && process_.readAll().startsWith("ready");
    }
    ~HalfwayWriter() { Kill(); }
    HalfwayWriter(const HalfwayWriter&) = delete;
    HalfwayWriter& operator=(const HalfwayWriter&) = delete;

    // Its temporary file is beside the target, its save not done.
    bool Ready() const { return ready_; }
    qint64 Pid() const { return process_.processId(); }
    // As a crash would: the temporary file stays.
    void Kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    // Writes the rest and commits.
    bool Finish() {
        process_.closeWriteChannel();
        return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace kxtest
