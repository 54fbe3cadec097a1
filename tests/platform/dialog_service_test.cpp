/*
 * Checks the dialog indirection: kx::Dialogs() returns the current service, a ScopedDialogService
 * makes another service current for its lifetime, and a ScriptedDialogService hands out queued
 * answers in order while recording every call. A call with nothing queued, or with an answer of
 * another kind, records a non-fatal gtest failure that names the dialog and returns a refusing
 * result. Answers left over fail the test when the fake is destroyed. The filter and suffix
 * helpers are checked as pure functions. The last test drives the real QtDialogService message
 * box, which needs an application object and Qt's Chinese translations.
 */
#include "ScriptedDialogService.h"

#include "kx/KxDialogService.h"
#include "kx/KxTranslations.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::ScriptedDialogService;

// Scopes nest like a stack: each one puts back whatever was current when it was built, so leaving
// sb makes a current again and leaving sa gives back the service the test started with.
TEST(DialogService, ScopedServiceIsCurrentAndPutsThePreviousBack) {
    kx::KxDialogService* outer = &kx::Dialogs();
    ScriptedDialogService a;
    {
        kx::ScopedDialogService sa(a);
        EXPECT_EQ(&kx::Dialogs(), &a);
        ScriptedDialogService b;
        {
            kx::ScopedDialogService sb(b);
            EXPECT_EQ(&kx::Dialogs(), &b);
        }
        EXPECT_EQ(&kx::Dialogs(), &a);
    }
    EXPECT_EQ(&kx::Dialogs(), outer);
}

TEST(DialogService, TestsRunUnderAStrictService) {
    // The widget-test start-up installed a scripted service: nothing can reach a real dialog.
    EXPECT_NE(dynamic_cast<ScriptedDialogService*>(&kx::Dialogs()), nullptr);
}

// Each call below has no queued answer. Each must add one non-fatal failure whose text holds what
// identifies the call (object name, message text, caption and text as "c": t, file dialog title,
// or the call kind), and must return a refusal rather than block.
TEST(DialogService, UnansweredDialogFailsAtOnceWithARefusal) {
    QElapsedTimer clock;
    clock.start();
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("frmX"));
    dlg.setWindowTitle(QStringLiteral("标题"));
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = kx::Dialogs().Exec(dlg), "frmX");
    EXPECT_EQ(result, 0);
    QMessageBox::StandardButton b = QMessageBox::Ok;
    EXPECT_NONFATAL_FAILURE(b = kx::Dialogs().Message(nullptr, QMessageBox::Question, QStringLiteral("提示"),
                                                      QStringLiteral("确实要退出本系统吗？"),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                            "确实要退出本系统吗？");
    // The refusal is not simply the default button: here No is both, but below Cancel comes back
    // although Ok is the default, so the answer follows the buttons offered.
    EXPECT_EQ(b, QMessageBox::No);
    EXPECT_NONFATAL_FAILURE(b = kx::Dialogs().Message(nullptr, QMessageBox::Warning, QStringLiteral("c"),
                                                      QStringLiteral("t"),
                                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok),
                            "\"c\": t");
    EXPECT_EQ(b, QMessageBox::Cancel);
    QString path = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(path = kx::Dialogs().OpenFileName(nullptr, QStringLiteral("打开"), {}, {}, 1),
                            "打开");
    EXPECT_TRUE(path.isEmpty());
    EXPECT_NONFATAL_FAILURE(path = kx::Dialogs().SaveFileName(nullptr, QStringLiteral("保存"), {}, {}, 1),
                            "保存");
    EXPECT_TRUE(path.isEmpty());
    std::optional<QColor> c = QColor(Qt::red);
    EXPECT_NONFATAL_FAILURE(c = kx::Dialogs().Color(nullptr, Qt::blue), "Color");
    // Color and Font refuse with an empty optional, whatever start value was passed.
    EXPECT_FALSE(c);
    std::optional<QFont> f = QFont();
    EXPECT_NONFATAL_FAILURE(f = kx::Dialogs().Font(nullptr, QFont()), "Font");
    EXPECT_FALSE(f);
    // An answer of the wrong kind is a failure as well.
    fake.ExpectMessage(QMessageBox::Ok);
    // The mismatched Message answer is used up by this call; if it stayed queued, the fake's
    // destructor would fail the test with an unused answer.
    EXPECT_NONFATAL_FAILURE(result = kx::Dialogs().Exec(dlg), "got the answer of a Message call");
    // There are eight calls: Exec, two Messages, the two file dialogs, Color, Font and the
    // mismatched Exec, so failed calls are recorded too.
    EXPECT_EQ(fake.Calls().size(), 8u);
    // Ten seconds is far more than queued answers need; a call that reached a real modal dialog
    // would wait for input instead.
    EXPECT_LT(clock.elapsed(), 10000);
}

// The fake is created and destroyed inside the checked block, so the failure expected is its
// destructor's report on the two untouched answers, listed in queue order.
TEST(DialogService, UnusedAnswersFailTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogService fake;
            fake.ExpectExec(1);
            fake.ExpectColor(QColor(Qt::red));
        },
        "2 queued answer(s) never used: Exec, Color");
}

TEST(DialogService, AnswersComeBackAndCallsAreRecorded) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    // Answers are taken first in, first out: the fixed 5 serves the first Exec and the function
    // serves the second.
    fake.ExpectExec(5);
    // A function answer gets the dialog itself, and its return value becomes Exec's result, so it
    // can show, inspect and close the dialog.
    fake.ExpectExec([](QDialog& dlg) {
        dlg.show();
        EXPECT_TRUE(dlg.isVisible());
        dlg.done(4);
        return dlg.result();
    });
    fake.ExpectMessage(QMessageBox::Yes);
    fake.ExpectOpenFile(QStringLiteral("/tmp/a.jpg"));
    fake.ExpectSaveFile(QStringLiteral("/tmp/b.xls"));
    fake.ExpectColor(QColor(1, 2, 3));
    fake.ExpectFont(QFont(QStringLiteral("宋体")));

    QDialog dlg;
    dlg.setObjectName(QStringLiteral("frmMessage"));
    dlg.setWindowTitle(QStringLiteral("出现错误"));
    // The dialog takes ownership of the editor; its text is recorded as the call's memoText, which
    // the check of calls[0] reads back.
    auto* memo = new QPlainTextEdit(QStringLiteral("正文"), &dlg);
    Q_UNUSED(memo);
    EXPECT_EQ(kx::Dialogs().Exec(dlg), 5);
    // A fixed answer is also set as the dialog's result.
    EXPECT_EQ(dlg.result(), 5);
    EXPECT_EQ(kx::Dialogs().Exec(dlg), 4);
    // done() hides the dialog that the function answer showed.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(kx::Dialogs().Message(nullptr, QMessageBox::Question, QStringLiteral("提示"),
                                    QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(kx::Dialogs().OpenFileName(nullptr, QStringLiteral("o"), QStringLiteral("jpg 文件|*.jpg"),
                                         QStringLiteral("*.jpg"), 1),
              QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(kx::Dialogs().SaveFileName(nullptr, QStringLiteral("s"), {}, {}, 0),
              QStringLiteral("/tmp/b.xls"));
    EXPECT_EQ(kx::Dialogs().Color(nullptr, Qt::white), QColor(1, 2, 3));
    EXPECT_EQ(kx::Dialogs().Font(nullptr, QFont())->family(), QStringLiteral("宋体"));

    const auto& calls = fake.Calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].kind, ScriptedDialogService::Kind::Exec);
    EXPECT_EQ(calls[0].objectName, QStringLiteral("frmMessage"));
    EXPECT_EQ(calls[0].title, QStringLiteral("出现错误"));
    EXPECT_EQ(calls[0].memoText, QStringLiteral("正文"));
    EXPECT_EQ(calls[2].kind, ScriptedDialogService::Kind::Message);
    EXPECT_EQ(calls[2].icon, QMessageBox::Question);
    EXPECT_EQ(calls[2].caption, QStringLiteral("提示"));
    EXPECT_EQ(calls[2].text, QStringLiteral("q"));
    EXPECT_EQ(calls[2].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(calls[2].defaultButton, QMessageBox::No);
    // calls[3] is the OpenFileName call; its filter is recorded as it was passed, before any
    // conversion.
    EXPECT_EQ(calls[3].filter, QStringLiteral("jpg 文件|*.jpg"));
    EXPECT_EQ(calls[3].defaultExt, QStringLiteral("*.jpg"));
    EXPECT_EQ(calls[3].filterIndex, 1);
}

TEST(DialogService, DelphiFiltersBecomeQtFilters) {
    struct Case {
        const char* delphi;
        const char* qt;
    };
    // A filter is pairs of description and pattern joined by '|'. Each pair becomes "description
    // (patterns)", with the ';' between patterns turned into spaces, and pairs are joined with
    // ";;". A description with no pattern after it is dropped, so "dangling" alone gives an empty
    // filter.
    const Case cases[] = {
        {"jpg 文件|*.jpg|jpeg 文件|*.jpeg", "jpg 文件 (*.jpg);;jpeg 文件 (*.jpeg)"},
        {"图片文件|*.bmp;*.jpg", "图片文件 (*.bmp *.jpg)"},
        {"所有文件(*.*)|*.*", "所有文件(*.*) (*.*)"},
        {"", ""},
        {"dangling", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::DelphiFilterToQt(QString::fromUtf8(c.delphi)), QString::fromUtf8(c.qt)) << c.delphi;
    // The suffix loses a leading "*." or ".", and the wildcard "*.*" gives no suffix at all.
    EXPECT_EQ(kx::DefaultSuffixFromExt(QStringLiteral("*.jpg")), QStringLiteral("jpg"));
    EXPECT_EQ(kx::DefaultSuffixFromExt(QStringLiteral(".xls")), QStringLiteral("xls"));
    EXPECT_EQ(kx::DefaultSuffixFromExt(QStringLiteral("tpl")), QStringLiteral("tpl"));
    EXPECT_EQ(kx::DefaultSuffixFromExt(QStringLiteral("*.*")), QString());
}

TEST(DialogService, QtMessageBoxIsPlainTextWithChineseButtons) {
    // Fails at once, naming the package to install, when the Chinese Qt translation cannot be
    // loaded, since the button texts below depend on it.
    ASSERT_TRUE(kx::LoadQtChineseTranslation()) << "qt6-translations-l10n is not installed";
    kx::QtDialogService qt;
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttonTexts;
    // The box is modal: answer it from the event loop it runs; give up after a few seconds so
    // that a box that never shows cannot hang the test.
    QTimer poll;
    QElapsedTimer waited;
    // Arms a 10 ms poll. Once the service's modal message box is running its own event loop, the
    // poll stops itself and runs answer on that box; answer must close the box or Message never
    // returns.
    const auto answerNextBox = [&](std::function<void(QMessageBox&)> answer) {
        // Drops the previous round's handler so an earlier answer cannot run on the next box.
        poll.disconnect();
        // answer is captured by copy because the parameter is gone once answerNextBox returns,
        // long before the timer fires.
        QObject::connect(&poll, &QTimer::timeout, [&poll, &waited, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                // After five seconds with some other modal widget up and no message box, that
                // widget is closed so the test cannot wait forever.
                if (waited.elapsed() > 5000 && QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            poll.stop();
            answer(*box);
        });
        waited.start();
        poll.start(10);
    };
    answerNextBox([&](QMessageBox& box) {
        format = box.textFormat();
        shownText = box.text();
        for (QAbstractButton* b : box.buttons())
            buttonTexts << b->text();
        box.button(QMessageBox::No)->click();
    });
    // Rich text would take the "<b>" in the text as markup; the box must show it literally.
    const QString text = QStringLiteral("near \"<b>\": syntax error");
    EXPECT_EQ(qt.Message(nullptr, QMessageBox::Question, QStringLiteral("提示"), text,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
              QMessageBox::No);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shownText, text);
    // Sorted so only the set of labels is compared; in code point order 否 comes before 是.
    buttonTexts.sort();
    EXPECT_EQ(buttonTexts, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    // A short message keeps room for its whole caption in a window manager's title bar.
    int width = 0;
    QFont font;
    answerNextBox([&](QMessageBox& box) {
        width = box.width();
        font = box.font();
        box.button(QMessageBox::Ok)->click();
    });
    const QString caption = QStringLiteral("墨岚羽笺大师Ver1.1");
    qt.Message(nullptr, QMessageBox::NoIcon, caption, QStringLiteral("好"), QMessageBox::Ok, QMessageBox::Ok);
    // The caption is measured in the box's font made bold, and the box must be at least that wide
    // plus kTitleBarRoom.
    font.setBold(true);
    EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(caption) + kx::QtDialogService::kTitleBarRoom);

    // A box built straight from Qt, not through the service, shows that the loaded translation
    // reaches Qt's standard buttons as well.
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

} // namespace
