#include "untInputText.h"

#include "untMessage.h"

#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The first character (a whole surrogate pair included) that code page 936 cannot hold.
QString FirstUnencodable(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (!kx::ToCp936(ch))
            return ch;
        i += len;
    }
    return {};
}

} // namespace

std::optional<QByteArray> EncodeEnteredText(const QString& text) {
    if (std::optional<QByteArray> bytes = kx::ToCp936(text))
        return bytes;
    ShowInfo(QStringLiteral("输入的内容含有无法保存的字符：") + FirstUnencodable(text));
    return std::nullopt;
}

QString MemoTextFromCp936(const QByteArray& text) {
    QStringList lines;
    for (std::string_view line : kx::SplitLines(kx::View(text)))
        lines << kx::FromCp936(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    return lines.join(QLatin1Char('\n'));
}

TfrmInputText::TfrmInputText(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmInputText"));
    setFixedSize(445, 219);

    mmInput = new QPlainTextEdit(this);
    mmInput->setObjectName(QStringLiteral("mmInput"));
    mmInput->setGeometry(8, 8, 429, 170);
    mmInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(278, 188, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmInputText::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(362, 188, 75, 23);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInputText::reject);
}

void TfrmInputText::SetText(const QByteArray& text) {
    mmInput->setPlainText(MemoTextFromCp936(text));
}

void TfrmInputText::reject() {
    done(2);
}

void TfrmInputText::btnOkClick() {
    QString t = mmInput->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    std::optional<QByteArray> bytes = EncodeEnteredText(t);
    if (!bytes)
        return; // stays open
    text_ = std::move(*bytes);
    done(1);
}
