/*
 * Builds the fixed-size error form and the helpers that show messages, and runs event-handler work
 * so that any exception ends up in that form. TfrmMessage lays out a read-only scrolling memo, a
 * centred underlined note under it and a toolbar with one default OK button that accepts the
 * dialog. SetText turns every line-break style into a newline before filling the memo. ShowError
 * runs the form modally through the dialog service. ShowInfo and ShowPlainMessage use that
 * service's message box. RunGuarded catches whatever its work throws and passes it to ShowError.
 */
#include "untMessage.h"

#include "kx/KxDialogService.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The form's fixed client size in pixels. Every child's geometry below is worked out from these
// two numbers, so changing either one moves all of them.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 185;

} // namespace

TfrmMessage::TfrmMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("出现错误"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(kClientWidth, kClientHeight);

    // A border width of 1 keeps everything one pixel inside the form.
    pnlMsg = new QWidget(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setGeometry(0, 0, kClientWidth, kClientHeight);
    // The one-pixel border on each side leaves 395 - 2 = 393 pixels of usable width.
    const int inner = kClientWidth - 2;

    mmMsg = new QPlainTextEdit(pnlMsg);
    mmMsg->setObjectName(QStringLiteral("mmMsg"));
    // The memo gets the height left over after both one-pixel borders, the 26-pixel note and the
    // 39-pixel toolbar: 185 - 2 - 26 - 39 = 118.
    mmMsg->setGeometry(1, 1, inner, kClientHeight - 2 - 26 - 39);
    mmMsg->setReadOnly(true);
    mmMsg->setFrameShape(QFrame::NoFrame);
    mmMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = mmMsg->palette();
    // The memo's Base colour is set to the palette's Button colour.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    mmMsg->setPalette(memoPalette);

    pnlConSoftDeve = new QLabel(QStringLiteral(" 如果问题总是出现,请联系软件开发商! "), pnlMsg);
    pnlConSoftDeve->setObjectName(QStringLiteral("pnlConSoftDeve"));
    // The note sits directly under the memo: y = 185 - 1 - 39 - 26 = 119, which is where the memo
    // ends (1 + 118).
    pnlConSoftDeve->setGeometry(1, kClientHeight - 1 - 39 - 26, inner, 26);
    pnlConSoftDeve->setTextFormat(Qt::PlainText);
    pnlConSoftDeve->setAlignment(Qt::AlignCenter);
    QFont noteFont = f;
    noteFont.setUnderline(true);
    pnlConSoftDeve->setFont(noteFont);
    QPalette notePalette = pnlConSoftDeve->palette();
    notePalette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    pnlConSoftDeve->setPalette(notePalette);

    pnlToolbar = new QWidget(pnlMsg);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setGeometry(1, kClientHeight - 1 - 39, inner, 39);

    btnOk = new QPushButton(QStringLiteral("&OK"), pnlToolbar);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // The 75 x 23 button is centred in the toolbar: x = (393 - 75) / 2 = 159 and y = (39 - 23) / 2
    // = 8.
    btnOk->setGeometry((inner - 75) / 2, (39 - 23) / 2, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmMessage::SetText(const QString& text) {
    QString t = text;
    // CR LF pairs are replaced first so that each pair becomes one newline. A lone CR is replaced
    // next. Doing it the other way round would turn each pair into two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    mmMsg->setPlainText(t);
}

void TfrmMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base class handles the show first, then the focus moves to OK each time the form
    // appears.
    btnOk->setFocus(Qt::OtherFocusReason);
}

void ShowError(const QString& text) {
    // The form lives on the stack and is parented to the active window, which may be null when no
    // window of the application is active.
    TfrmMessage frm(QApplication::activeWindow());
    frm.SetText(text);
    kx::Dialogs().Exec(frm);
}

void ShowInfo(const QString& text) {
    kx::Dialogs().Message(QApplication::activeWindow(), QMessageBox::Information, QStringLiteral("提示"),
                          text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    kx::Dialogs().Message(parent, QMessageBox::NoIcon, kx::AppCaption(), text, QMessageBox::Ok,
                          QMessageBox::Ok);
}

// The function returns as soon as the work succeeds. The what() text of a std::exception is read
// as UTF-8, and any other exception gets a fixed text. Showing the error is wrapped in its own try
// because the function is noexcept: an exception escaping from ShowError would terminate the
// program.
void RunGuarded(const std::function<void()>& work) noexcept {
    QString message;
    try {
        work();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    try {
        ShowError(QStringLiteral("出现错误！\r\n") + message);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}
