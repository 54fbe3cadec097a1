/*
 * The Expect methods push Answers onto one FIFO shared by all dialog kinds. Each override records
 * a Call describing the dialog and asks Take for the front answer, which must be of the same kind.
 * Otherwise the test fails and the override refuses: 0, a cancelling button, an empty path or
 * nullopt. The destructor reports unconsumed answers, and LastShown reads the recorded calls.
 */
#include "ScriptedDialogService.h"

#include <QDialog>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace kxtest {

ScriptedDialogService::~ScriptedDialogService() {
    VerifyAllUsed();
}

// Used in failure messages; gives "?" for a value outside the enum.
const char* ScriptedDialogService::KindName(Kind kind) {
    switch (kind) {
    case Kind::Exec:
        return "Exec";
    case Kind::Message:
        return "Message";
    case Kind::OpenFile:
        return "OpenFileName";
    case Kind::SaveFile:
        return "SaveFileName";
    case Kind::Color:
        return "Color";
    case Kind::Font:
        return "Font";
    }
    return "?";
}

void ScriptedDialogService::ExpectExec(int result) {
    Answer a;
    a.kind = Kind::Exec;
    a.result = result;
    answers_.push_back(std::move(a));
}

// Exec runs this handler instead of using a fixed result.
void ScriptedDialogService::ExpectExec(ExecHandler handler) {
    Answer a;
    a.kind = Kind::Exec;
    a.handler = std::move(handler);
    answers_.push_back(std::move(a));
}

void ScriptedDialogService::ExpectMessage(QMessageBox::StandardButton answer) {
    Answer a;
    a.kind = Kind::Message;
    a.button = answer;
    answers_.push_back(std::move(a));
}

void ScriptedDialogService::ExpectOpenFile(QString path) {
    Answer a;
    a.kind = Kind::OpenFile;
    a.path = std::move(path);
    answers_.push_back(std::move(a));
}

void ScriptedDialogService::ExpectSaveFile(QString path) {
    Answer a;
    a.kind = Kind::SaveFile;
    a.path = std::move(path);
    answers_.push_back(std::move(a));
}

void ScriptedDialogService::ExpectColor(std::optional<QColor> answer) {
    Answer a;
    a.kind = Kind::Color;
    a.color = std::move(answer);
    answers_.push_back(std::move(a));
}

void ScriptedDialogService::ExpectFont(std::optional<QFont> answer) {
    Answer a;
    a.kind = Kind::Font;
    a.font = std::move(answer);
    answers_.push_back(std::move(a));
}

// Lists the leftover kinds in queue order, e.g. "2 queued answer(s) never used: Exec, Message". It
// then clears them so the destructor does not report them again.
void ScriptedDialogService::VerifyAllUsed() {
    if (answers_.empty())
        return;
    std::string unused;
    for (const Answer& a : answers_)
        unused += std::string(unused.empty() ? "" : ", ") + KindName(a.kind);
    ADD_FAILURE() << answers_.size() << " queued answer(s) never used: " << unused;
    answers_.clear();
}

// The call is recorded before any check, so Calls() also holds unexpected ones. A mismatched
// answer is still popped, so every later call sees the queue one step on.
std::optional<ScriptedDialogService::Answer> ScriptedDialogService::Take(const Call& call) {
    calls_.push_back(call);
    const QString what = call.kind == Kind::Exec
                             ? call.objectName + QStringLiteral(" \"") + call.title + '"'
                             : QStringLiteral("\"") + call.caption + QStringLiteral("\": ") + call.text;
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected dialog, no answer queued: " << KindName(call.kind) << ' '
                      << what.toStdString();
        return std::nullopt;
    }
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    if (a.kind != call.kind) {
        ADD_FAILURE() << "dialog call " << KindName(call.kind) << ' ' << what.toStdString()
                      << " got the answer of a " << KindName(a.kind) << " call";
        return std::nullopt;
    }
    return a;
}

int ScriptedDialogService::Exec(QDialog& dlg) {
    Call call;
    call.kind = Kind::Exec;
    call.objectName = dlg.objectName();
    call.title = dlg.windowTitle();
    // Captured before answering, so LastShown can return what an frmMessage form displayed.
    if (auto* memo = dlg.findChild<QPlainTextEdit*>())
        call.memoText = memo->toPlainText();
    std::optional<Answer> a = Take(call);
    // Returns 0, the value of QDialog::Rejected, as if the user had closed the dialog.
    if (!a)
        return 0;
    if (a->handler) {
        const int result = a->handler(dlg);
        // The handler may have shown the dialog; hiding it leaves no window open after the call.
        dlg.hide();
        return result;
    }
    // Also set on the dialog, so code that reads dlg.result() sees the scripted answer.
    dlg.setResult(a->result);
    return a->result;
}

QMessageBox::StandardButton ScriptedDialogService::Message(QWidget*, QMessageBox::Icon icon,
                                                           const QString& caption, const QString& text,
                                                           QMessageBox::StandardButtons buttons,
                                                           QMessageBox::StandardButton defaultButton) {
    Call call;
    call.kind = Kind::Message;
    call.caption = caption;
    call.text = text;
    call.icon = icon;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    std::optional<Answer> a = Take(call);
    if (!a) {
        // The refusing answer among the buttons offered.
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort})
            if (buttons.testFlag(b))
                return b;
        // Cancel wins over No, and No over Abort; e.g. Yes|No returns No. With none of them, Ok is
        // returned if offered, else NoButton.
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    }
    return a->button;
}

QString ScriptedDialogService::OpenFileName(QWidget*, const QString& title, const QString& filter,
                                            const QString& defaultExt, int filterIndex) {
    Call call;
    call.kind = Kind::OpenFile;
    call.caption = title;
    call.filter = filter;
    call.defaultExt = defaultExt;
    call.filterIndex = filterIndex;
    std::optional<Answer> a = Take(call);
    // An empty path, as if the chooser was cancelled.
    return a ? a->path : QString();
}

QString ScriptedDialogService::SaveFileName(QWidget*, const QString& title, const QString& filter,
                                            const QString& defaultExt, int filterIndex,
                                            const QString& fileName) {
    Call call;
    call.kind = Kind::SaveFile;
    call.fileName = fileName;
    call.caption = title;
    call.filter = filter;
    call.defaultExt = defaultExt;
    call.filterIndex = filterIndex;
    std::optional<Answer> a = Take(call);
    return a ? a->path : QString();
}

std::optional<QColor> ScriptedDialogService::Color(QWidget*, const QColor& initial) {
    Call call;
    call.kind = Kind::Color;
    call.initialColor = initial;
    std::optional<Answer> a = Take(call);
    // nullopt reads as a cancelled chooser.
    return a ? a->color : std::nullopt;
}

std::optional<QFont> ScriptedDialogService::Font(QWidget*, const QFont& initial) {
    Call call;
    call.kind = Kind::Font;
    call.initialFont = initial;
    std::optional<Answer> a = Take(call);
    return a ? a->font : std::nullopt;
}

// Walks newest first. With withMessages, the newest Message or frmMessage form wins; without it,
// plain messages are skipped. E.g. after frmMessage then a Message, true gives the message text
// and false gives the form's memo.
QString ScriptedDialogService::LastShown(bool withMessages) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (withMessages && it->kind == Kind::Message)
            return it->text;
        if (it->kind == Kind::Exec && it->objectName == QLatin1String("frmMessage"))
            return it->memoText;
    }
    return {};
}

} // namespace kxtest
