#pragma once
// A dialog service for tools, drivers and fuzz targets: nothing waits for a user. Our dialogs run
// through OnExec (by default they are cancelled with 2), every message box answers its default
// button (OK when it has none) and is kept in Messages (and written to stderr when Echo is set),
// file choosers answer OpenPath and SavePath, colour and font choosers cancel.
// Tests use ScriptedDialogService instead, which fails on any dialog they did not expect.
#include "kx/KxDialogService.h"

#include <QStringList>

#include <cstdio>
#include <functional>

namespace kxtest {

class AnsweringDialogService : public kx::KxDialogService {
public:
    std::function<int(QDialog&)> OnExec;
    QStringList Messages;
    bool Echo = false;
    QString OpenPath;
    QString SavePath;

    int Exec(QDialog& dlg) override { return OnExec ? OnExec(dlg) : 2; }
    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                        QMessageBox::StandardButtons,
                                        QMessageBox::StandardButton defaultButton) override {
        Messages << text;
        if (Echo)
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&, int) override {
        return OpenPath;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, int,
                         const QString&) override {
        return SavePath;
    }
    std::optional<QColor> Color(QWidget*, const QColor&) override { return std::nullopt; }
    std::optional<QFont> Font(QWidget*, const QFont&) override { return std::nullopt; }
};

} // namespace kxtest
