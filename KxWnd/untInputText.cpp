#include "untInputText.h"

#include "kx/EnteredText.h"
#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QPushButton>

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
    original_ = text;
    QString memo = MemoTextFromCp936(text);
    if (text.endsWith('\r') || text.endsWith('\n'))
        memo += QLatin1Char('\n');
    mmInput->setPlainText(memo);
    shown_ = mmInput->toPlainText();
}

void TfrmInputText::reject() {
    done(2);
}

void TfrmInputText::btnOkClick() {
    const QString memo = mmInput->toPlainText();
    if (memo == shown_) {
        text_ = original_;
        done(1);
        return;
    }
    // Lines the user left as they were keep their bytes, wherever they now stand.
    QList<QByteArray> originalBytes;
    QStringList originalLines;
    QHash<QString, QByteArray> kept;
    for (std::string_view line : kx::SplitLines(kx::View(original_))) {
        originalBytes << kx::ToQByteArray(line);
        originalLines << kx::FromCp936(originalBytes.last());
        kept.insert(originalLines.last(), originalBytes.last());
    }
    const QStringList lines = memo.split(QLatin1Char('\n'));
    QList<QByteArray> encoded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i < originalLines.size() && lines[i] == originalLines[i]) {
            encoded << originalBytes[i];
        } else if (const auto it = kept.constFind(lines[i]); it != kept.cend()) {
            encoded << *it;
        } else if (std::optional<QByteArray> bytes = kx::EncodeEnteredText(lines[i])) {
            encoded << *bytes;
        } else {
            return; // stays open
        }
    }
    text_ = encoded.join("\r\n");
    done(1);
}
