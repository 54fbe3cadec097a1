#include "untAbout.h"

#include "untUtility.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace {

void SetTextColor(QLabel& label, Qt::GlobalColor color) {
    // A copy of the label's own palette, so only WindowText changes and the other roles stay as
    // they were.
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, color);
    label.setPalette(p);
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    SetFormFont(*this);
    setFixedSize(380, 196);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(20, 20, 32, 32);
    // The logo is the current style's standard computer icon at 32 x 32.
    imgLogo->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));

    auto label = [this](const char* name, const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(72, y, 290, 18);
        return l;
    };
    lblName = label("lblName", GetAppTitle(), 20);
    QFont nameFont = lblName->font();
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    lblName->setFont(nameFont);
    // A taller row to fit the 16-pixel bold font.
    lblName->setFixedHeight(22);
    lblBuildDate = label("lblBuildDate", QStringLiteral("编译日期: ") + GetBuildDate(), 50);
    lblWEB = label("lblWEB", GetHomePage(), 74);
    lblEmail = label("lblEmail", GetSupportMail(), 96);
    lblCopyright = label("lblCopyright", GetCopyright(), 126);

    for (QLabel* link : {lblWEB, lblEmail}) {
        QFont lf = link->font();
        lf.setUnderline(true);
        link->setFont(lf);
        link->setCursor(Qt::PointingHandCursor);
        SetTextColor(*link, Qt::blue);
        link->adjustSize(); // only the text itself is the link
        // The dialog itself is the filter, so eventFilter receives these labels' events.
        link->installEventFilter(this);
    }

    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(287, 161, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // qobject_cast gives null for anything that is not a label, and null matches neither link.
    auto* link = qobject_cast<QLabel*>(watched);
    if (link != lblWEB && link != lblEmail)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        SetTextColor(*link, Qt::red);
        break;
    case QEvent::Leave:
        SetTextColor(*link, Qt::blue);
        break;
    case QEvent::MouseButtonRelease:
        // A click counts only if the left button is released inside the label, so pressing and
        // then dragging off opens nothing.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (link == lblWEB)
                OpenHomePage();
            else
                OpenSupportMail();
            // The release is consumed once the link has been opened.
            return true;
        }
        break;
    default:
        break;
    }
    // Enter and Leave still pass on after recolouring.
    return QDialog::eventFilter(watched, event);
}
