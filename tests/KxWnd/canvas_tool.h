#pragma once
// What the command-line tools over the design canvas share (kxcanvas, kxprops): exit codes,
// failures, output, item indexes, loading and saving templates, and a dialog service for a
// program that has no user.
#include "untKxWnd.h"

#include "kx/KxDialogService.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kxtool {

enum Exit : int { kOk = 0, kBadArguments = 1, kBadTemplate = 2, kRefused = 3 };

// A failure that ends the program with its exit code and message.
struct Failure {
    int code;
    QString message;
};

inline void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

inline int ParseIndex(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        throw Failure{kBadArguments, QStringLiteral("not an index: ") + text};
    return v;
}

inline TKxItem* ItemAt(TKxWnd& canvas, const QString& text) {
    TKxItem* item = canvas.Items(ParseIndex(text));
    if (!item)
        throw Failure{kBadArguments, QStringLiteral("no item ") + text};
    return item;
}

inline void Load(TKxWnd& canvas, const QString& path) {
    try {
        if (!canvas.LoadFromFile(path))
            throw Failure{kBadTemplate, QString()}; // the canvas has shown its message
    } catch (const std::runtime_error& e) {
        throw Failure{kBadTemplate, QString::fromUtf8(e.what())};
    }
}

inline void Save(const TKxWnd& canvas, const QString& path) {
    try {
        canvas.SaveToFile(path);
    } catch (const std::runtime_error& e) {
        throw Failure{kBadTemplate, QString::fromUtf8(e.what())};
    }
}

// Message boxes go to stderr; a dialog is answered by OnExec (Cancel without one); the
// choosers answer nothing. No dialog ever waits.
class ToolDialogs final : public kx::KxDialogService {
public:
    std::function<int(QDialog&)> OnExec;

    int Exec(QDialog& dlg) override { return OnExec ? OnExec(dlg) : 2; }
    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&, int) override {
        return {};
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, int) override {
        return {};
    }
    std::optional<QColor> Color(QWidget*, const QColor&) override { return std::nullopt; }
    std::optional<QFont> Font(QWidget*, const QFont&) override { return std::nullopt; }
};

} // namespace kxtool
