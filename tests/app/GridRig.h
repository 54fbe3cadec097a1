#pragma once
// What the preset-data and batch suites share: the grid control module registered with kxregsvr
// into a private registry (as a host installs it), a temporary root with its data folder, and
// the strict dialog service.
#include "ScriptedDialogService.h"

#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/KxDialogService.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gridrig {

// KXCOM_REGISTRY names a file of a folder that lives as long as the test program, with
// libKXGrid.so registered in it. Once per program.
inline bool RegisterGridModule() {
    static QTemporaryDir dir;
    static const bool registered = [] {
        qputenv("KXCOM_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        QProcess p;
        p.start(QStringLiteral(KXREGSVR), {QStringLiteral(KXGRID_MODULE)});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return registered;
}

class GridTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterGridModule());
        ASSERT_TRUE(root_.isValid());
        CloseDataConnection();
        SetAppRoot(root_.path());
        SetDataDir();
    }
    void TearDown() override {
        dialogs_.VerifyAllUsed();
        SetStatementHook(nullptr);
        CloseDataConnection();
        SetAppRoot({});
    }
    QString Root(const QString& name) const { return root_.filePath(name); }
    // The text of the last error form or message shown.
    QString LastShown() const { return dialogs_.LastShown(); }

    QTemporaryDir root_;
    kxtest::ScriptedDialogService dialogs_;
    kx::ScopedDialogService scope_{dialogs_};
};

} // namespace gridrig
