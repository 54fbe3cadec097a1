// libFuzzer entry of the clipboard block harness: an offscreen application, and a dialog
// service under which any dialog or message box is a finding (nothing may wait for a user).
#include "fuzz_clipboard.h"

#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

class NoDialogs final : public kx::KxDialogService {
public:
    int Exec(QDialog&) override { std::abort(); }
    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        std::abort();
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&, int) override {
        std::abort();
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, int,
                         const QString&) override {
        std::abort();
    }
    std::optional<QColor> Color(QWidget*, const QColor&) override { std::abort(); }
    std::optional<QFont> Font(QWidget*, const QFont&) override { std::abort(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives for the whole run and is never destroyed: at exit it would outlive the statics its
    // destructor reaches (libFuzzer ends the run with exit()).
    static QApplication* const app = new QApplication(*argc, *argv);
    kx::InstallFontSubstitutes();
    static NoDialogs dialogs;
    static kx::ScopedDialogService scope(dialogs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzClipboardOne(data, size);
    return 0;
}
