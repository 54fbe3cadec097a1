/*
 * Runs the multi-line text dialog for code page 936 text. SetText decodes the incoming bytes into
 * the memo and remembers both the bytes and the memo text it produced. On OK, btnOkClick returns
 * the original bytes unchanged when the memo is untouched; otherwise it rebuilds the bytes line by
 * line through EncodeMemoLines. The dialog ends with 1 on OK and 2 on cancel, and Text holds a
 * result only after OK.
 */
#include "untInputText.h"

#include "kx/EnteredText.h"
#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QPushButton>

QString MemoTextFromCp936(const QByteArray& text) {
    QStringList lines;
    // Each line is decoded on its own, so the line breaks never pass through the decoder.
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
    // The split drops a final break, so it is put back as a trailing LF; the memo then shows an
    // empty last line.
    if (text.endsWith('\r') || text.endsWith('\n'))
        memo += QLatin1Char('\n');
    mmInput->setPlainText(memo);
    // shown_ is read back from the widget, so btnOkClick compares the widget's text with the
    // widget's own earlier text.
    shown_ = mmInput->toPlainText();
}

void TfrmInputText::reject() {
    done(2);
}

void TfrmInputText::btnOkClick() {
    const QString memo = mmInput->toPlainText();
    // An untouched memo keeps the original bytes exactly, including CR-only or LF-only breaks that
    // the rebuilt text would turn into CR LF.
    if (memo == shown_) {
        text_ = original_;
        done(1);
        return;
    }
    QList<QByteArray> originalLines;
    for (std::string_view line : kx::SplitLines(kx::View(original_)))
        originalLines << kx::ToQByteArray(line);
    // Splitting at LF matches how MemoTextFromCp936 joined the lines, and a trailing empty line
    // becomes a trailing CR LF after the join.
    const std::optional<QList<QByteArray>> encoded =
        EncodeMemoLines(memo.split(QLatin1Char('\n')), originalLines);
    if (!encoded)
        return; // stays open
    text_ = encoded->join("\r\n");
    done(1);
}

std::optional<QList<QByteArray>> EncodeMemoLines(const QStringList& lines,
                                                 const QList<QByteArray>& originalLines) {
    QStringList shown;
    // kept maps each decoded line to its bytes; when two originals decode alike the later one
    // wins, which is why the same-position test runs first.
    QHash<QString, QByteArray> kept;
    for (const QByteArray& bytes : originalLines) {
        shown << kx::FromCp936(bytes);
        kept.insert(shown.last(), bytes);
    }
    QList<QByteArray> encoded;
    // Each memo line tries, in turn: its original at the same index, any original that decodes to
    // the same text, then fresh encoding. One failure rejects the whole text.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The same place first: two lines whose bytes do not decode may show alike.
        if (i < shown.size() && lines[i] == shown[i])
            encoded << originalLines[i];
        else if (const auto it = kept.constFind(lines[i]); it != kept.cend())
            encoded << *it;
        else if (std::optional<QByteArray> bytes = kx::EncodeEnteredText(lines[i]))
            encoded << *bytes;
        else
            return std::nullopt;
    }
    return encoded;
}
