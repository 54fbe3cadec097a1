#pragma once
// What the command-line tools over the design canvas share (kxcanvas, kxprops): exit codes,
// failures, output, item indexes, loading and saving templates, and a dialog service for a
// program that has no user.
#include "untKxWnd.h"

#include "AnsweringDialogService.h"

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

// Dialogs of the tools: a message is written to stderr, our dialogs run through OnExec.
class ToolDialogs final : public kxtest::AnsweringDialogService {
public:
    ToolDialogs() { Echo = true; }
};

} // namespace kxtool
