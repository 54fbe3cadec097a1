#pragma once
// A dialog service for tests: each expected call is queued with its answer, every call is
// recorded, and a call nobody expected fails the test at once instead of blocking on a dialog.
#include "kx/KxDialogService.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kxtest {

class ScriptedDialogService : public kx::KxDialogService {
public:
    enum class Kind { Exec, Message, OpenFile, SaveFile, Color, Font };

    struct Call {
        Kind kind = Kind::Exec;
        QString caption; // message caption, file-dialog title
        QString text;    // message text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString objectName; // Exec: the dialog's object name, window title and first QPlainTextEdit's text
        QString title;
        QString memoText;
        QString filter; // file dialogs
        QString defaultExt;
        int filterIndex = 0;
        QString fileName;    // the name a save chooser proposes
        QColor initialColor; // the colour and font choosers' presets
        QFont initialFont;
    };

    using ExecHandler = std::function<int(QDialog&)>;

    ScriptedDialogService() = default;
    // Answers left unused fail the test.
    ~ScriptedDialogService() override;
    ScriptedDialogService(const ScriptedDialogService&) = delete;
    ScriptedDialogService& operator=(const ScriptedDialogService&) = delete;

    // Queue the answer of the next call of that kind.
    void ExpectExec(int result);
    // The handler gets the dialog, may show() it and drive it, and returns dlg.result().
    void ExpectExec(ExecHandler handler);
    void ExpectMessage(QMessageBox::StandardButton answer);
    void ExpectOpenFile(QString path);
    void ExpectSaveFile(QString path);
    void ExpectColor(std::optional<QColor> answer);
    void ExpectFont(std::optional<QFont> answer);

    const std::vector<Call>& Calls() const { return calls_; }
    // The text of the last error form (frmMessage) shown, or also of the last plain message when
    // withMessages; empty when there was none.
    QString LastShown(bool withMessages = true) const;
    std::size_t Pending() const { return answers_.size(); }
    // Fails the test for every answer still queued, and forgets them.
    void VerifyAllUsed();

    int Exec(QDialog& dlg) override;
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultExt, int filterIndex) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultExt, int filterIndex, const QString& fileName) override;
    std::optional<QColor> Color(QWidget* parent, const QColor& initial) override;
    std::optional<QFont> Font(QWidget* parent, const QFont& initial) override;

    static const char* KindName(Kind kind);

private:
    struct Answer {
        Kind kind = Kind::Exec;
        int result = 0;
        ExecHandler handler;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString path;
        std::optional<QColor> color;
        std::optional<QFont> font;
    };

    // The next answer when it is of this kind; otherwise the test fails and the caller refuses.
    std::optional<Answer> Take(const Call& call);

    std::deque<Answer> answers_;
    std::vector<Call> calls_;
};

} // namespace kxtest
