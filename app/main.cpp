// prjQuillet: makes the application, starts up and runs the main window until it closes.
#include "untMain.h"
#include "untUtilityDb.h"

#include "kx/AtomicFile.h"

int main(int argc, char** argv) {
    // A save over the file-size limit then fails with its message instead of ending the program.
    kx::IgnoreFileSizeSignal();
    KxApplication app(argc, argv);
    std::unique_ptr<TfrmMain> window;
    if (const std::optional<int> code = StartUp(QCoreApplication::arguments(), window))
        return *code;
    KxApplication::exec();
    // The window writes its settings as it goes.
    window.reset();
    CloseDataConnection();
    return 0;
}
