// Start-up of the widget tests, linked into a test program next to the shared test main:
// before the first test it loads Qt's Chinese texts and installs a strict scripted dialog
// service, so a dialog that a test forgot to answer fails that test instead of blocking it.
#include "ScriptedDialogService.h"

#include "kx/KxTranslations.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class StrictDialogsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        kx::LoadQtChineseTranslation();
        strict_ = std::make_unique<kxtest::ScriptedDialogService>();
        scope_ = std::make_unique<kx::ScopedDialogService>(*strict_);
    }
    void TearDown() override {
        scope_.reset();
        strict_.reset();
    }

private:
    std::unique_ptr<kxtest::ScriptedDialogService> strict_;
    std::unique_ptr<kx::ScopedDialogService> scope_;
};

// gtest owns registered environments.
[[maybe_unused]] testing::Environment* const g_strictDialogs =
    testing::AddGlobalTestEnvironment(new StrictDialogsEnvironment);

} // namespace
