/*
 * Tests the two small text dialogs: their fixed layouts, how a list of code page 936 entries or
 * one block of text goes into the memo and comes back when OK is clicked, and the cancel paths. A
 * line the user left as it was keeps its original bytes, even bytes that do not decode. An edited
 * line is encoded again, joined with "\r\n". Text the code page cannot hold is refused with a
 * message through a scripted dialog service installed for the test's scope, and the dialog stays
 * open. After OK, result() is 1; after cancel, Esc or the close box it is 2.
 */
#include "ScriptedDialogService.h"

#include "untDropdownList.h"
#include "untInputText.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kxtest::ScriptedDialogService;

// The conversion's result is dereferenced unchecked, so only literals that code page 936 can hold
// belong here.
QByteArray B(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// An ASSERT inside a helper returns only from the helper, so a window that is never exposed fails
// the test, but the caller's remaining steps still run.
template <class Dialog> void Show(Dialog& dlg) {
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
}

TEST(SmallDialogs, Layouts) {
    TfrmDropdownList list;
    // Pixel sizes are exact, so any change to the form's geometry breaks this check.
    EXPECT_EQ(list.size(), QSize(329, 334));
    EXPECT_EQ(list.mmDropdownList->size(), QSize(313, 281));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("下拉列表"));
    EXPECT_EQ(list.btnOk->text(), QStringLiteral("确定"));
    EXPECT_EQ(list.btnCancel->text(), QStringLiteral("取消"));

    TfrmInputText input;
    EXPECT_EQ(input.size(), QSize(445, 219));
    // The input dialog has no title of its own; callers set one, as RunThroughTheService does.
    EXPECT_EQ(input.windowTitle(), QString());
    EXPECT_EQ(input.mmInput->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(input.mmInput->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(input.mmInput->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(input.btnOk->text(), QStringLiteral("确定(&O)"));
    EXPECT_TRUE(input.btnOk->isDefault());
    EXPECT_EQ(input.btnCancel->text(), QStringLiteral("取消(&C)"));
}

TEST(SmallDialogs, DropdownEntriesAndLines) {
    struct Case {
        QList<QByteArray> in;
        QString memo;
        QList<QByteArray> out;
    };
    const Case cases[] = {
        {{}, QString(), {}},
        {{"a", "b"}, QStringLiteral("a\nb"), {"a", "b"}},
        {{"a", "", "b"}, QStringLiteral("a\n\nb"), {"a", "", "b"}},
        {{B("现金支票"), "\x80"}, QStringLiteral("现金支票\n€"), {B("现金支票"), "\x80"}},
        // An untouched list comes back as it came: breaks inside entries, bytes that do not
        // decode and a last empty entry kept.
        {{"x\r\ny", "z\rw\n"}, QStringLiteral("x\ny\nz\nw"), {"x\r\ny", "z\rw\n"}},
        {{"a\xFF", "\xFF"}, QStringLiteral("a\uFFFD\n\uFFFD"), {"a\xFF", "\xFF"}},
        {{"a", ""}, QStringLiteral("a\n"), {"a", ""}},
    };
    for (const Case& c : cases) {
        TfrmDropdownList dlg;
        dlg.SetEntries(c.in);
        // The memo shows each entry on its own line, joined with "\n", whatever breaks the entries
        // held.
        EXPECT_EQ(dlg.mmDropdownList->toPlainText(), c.memo);
        Show(dlg);
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), 1);
        EXPECT_FALSE(dlg.isVisible());
        // The memo text is streamed so that a failing case can be told apart from the others.
        EXPECT_EQ(dlg.Entries(), c.out) << c.memo.toStdString();
    }
    // What the user types: a final break adds no entry.
    TfrmDropdownList dlg;
    // This is set after SetEntries would have run, so no original bytes are remembered and every
    // line is encoded from the text.
    dlg.mmDropdownList->setPlainText(QStringLiteral("a\n\nb\n"));
    Show(dlg);
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg.Entries(), (QList<QByteArray>{"a", "", "b"}));

    // An edited list: the lines left as they were keep their bytes, entries holding breaks
    // become one entry a line.
    TfrmDropdownList edited;
    edited.SetEntries({"x\r\ny", "a\xFF"});
    // This prepends one new line to the memo that SetEntries filled, so the remaining lines are
    // still the untouched ones.
    edited.mmDropdownList->setPlainText(QStringLiteral("新\n") + edited.mmDropdownList->toPlainText());
    Show(edited);
    QTest::mouseClick(edited.btnOk, Qt::LeftButton);
    EXPECT_EQ(edited.result(), 1);
    // The entry "x\r\ny" showed as two memo lines and comes back as two entries, "x" and "y".
    // "a\xFF" is still matched to its original line and keeps the 0xFF byte rather than U+FFFD.
    EXPECT_EQ(edited.Entries(), (QList<QByteArray>{B("新"), "x", "y", "a\xFF"}));
}

TEST(SmallDialogs, InputTextLines) {
    struct Case {
        QByteArray in;
        QString memo;
        QByteArray out;
    };
    // Untouched text comes back byte for byte: breaks as they were, a final break kept, bytes
    // that do not decode kept.
    const QByteArray cases[] = {
        "", "a\r\nb", "a\nb\rc", "a\r\n\r\nb\r\n", B("中国工商银行") + "\x80", "x\r\n\xFFy\r\n\x81"};
    // This array runs parallel to cases, so both must keep the same length and order.
    const QString memos[] = {QString(),
                             QStringLiteral("a\nb"),
                             QStringLiteral("a\nb\nc"),
                             QStringLiteral("a\n\nb\n"),
                             QStringLiteral("中国工商银行€"),
                             QStringLiteral("x\n\uFFFDy\n\uFFFD")};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TfrmInputText dlg;
        dlg.SetText(cases[i]);
        EXPECT_EQ(dlg.mmInput->toPlainText(), memos[i]);
        Show(dlg);
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), 1);
        // Each untouched case must return its input exactly, e.g. "a\nb\rc" comes back with its
        // lone "\n" and "\r", not "\r\n".
        EXPECT_EQ(dlg.Text(), cases[i]) << memos[i].toStdString();
    }
}

TEST(SmallDialogs, InputTextEditedKeepsTheLinesLeftAsTheyWere) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    struct Case {
        QByteArray in;
        QString typed;
        QByteArray out;
    };
    // An edited text is rejoined with "\r\n" (e.g. "a\nb\rc" typed as "a\nB\nc" gives
    // "a\r\nB\r\nc"), and a final break appears only if the typed text ends with one.
    const Case cases[] = {
        {"a\nb\rc", QStringLiteral("a\nB\nc"), "a\r\nB\r\nc"},
        {"a\r\n", QStringLiteral("b\n"), "b\r\n"},
        {"a\r\n", QStringLiteral("b"), "b"},
        // A line that does not decode keeps its bytes while the user edits other lines, also
        // where it moved to.
        {"x\r\n\xFFy", QStringLiteral("X\n\uFFFDy"), "X\r\n\xFFy"},
        {"x\r\n\xFFy", QStringLiteral("top\nx\n\uFFFDy"), "top\r\nx\r\n\xFFy"},
    };
    for (const Case& c : cases) {
        TfrmInputText dlg;
        dlg.SetText(c.in);
        Show(dlg);
        dlg.mmInput->setPlainText(c.typed);
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), 1);
        EXPECT_EQ(dlg.Text(), c.out) << c.typed.toStdString();
    }
    // Editing that line makes its replacement characters text the code page cannot hold.
    TfrmInputText dlg;
    // The second line holds a byte that does not decode, so the memo shows it as U+FFFD followed
    // by "y".
    dlg.SetText("x\r\n\xFFy");
    Show(dlg);
    dlg.mmInput->setPlainText(QStringLiteral("x\n\uFFFDz"));
    // The -1 marker shows that the refused OK click leaves the result untouched.
    dlg.setResult(-1);
    fake.ExpectMessage(QMessageBox::Ok);
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), -1);
    EXPECT_EQ(fake.Calls().back().text, QStringLiteral("输入的内容含有无法保存的字符：\uFFFD"));
}

TEST(SmallDialogs, TextOutsideCodePage936IsRefusedAndTheDialogStaysOpen) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    // The character lies outside the Basic Multilingual Plane, so it occupies two UTF-16 units in
    // the memo.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 😀, a surrogate pair

    TfrmInputText input;
    Show(input);
    input.mmInput->setPlainText(QStringLiteral("第一行\n") + emoji + QStringLiteral("x"));
    input.setResult(-1);
    fake.ExpectMessage(QMessageBox::Ok);
    QTest::mouseClick(input.btnOk, Qt::LeftButton);
    EXPECT_TRUE(input.isVisible());
    EXPECT_EQ(input.result(), -1);
    // A refused OK stores nothing: Text() stays empty instead of holding the part before the bad
    // character.
    EXPECT_TRUE(input.Text().isEmpty());

    TfrmDropdownList list;
    Show(list);
    list.mmDropdownList->setPlainText(QStringLiteral("a\n") + emoji);
    list.setResult(-1);
    fake.ExpectMessage(QMessageBox::Ok);
    QTest::mouseClick(list.btnOk, Qt::LeftButton);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.result(), -1);
    EXPECT_TRUE(list.Entries().isEmpty());

    // Exactly one message per dialog is expected, so refusing must not also show a second message
    // or retry.
    ASSERT_EQ(fake.Calls().size(), 2u);
    for (const auto& call : fake.Calls()) {
        EXPECT_EQ(call.icon, QMessageBox::Information);
        EXPECT_EQ(call.caption, QStringLiteral("提示"));
        // The message ends with the offending character itself, so the user sees what cannot be
        // saved.
        EXPECT_EQ(call.text, QStringLiteral("输入的内容含有无法保存的字符：") + emoji);
    }
}

TEST(SmallDialogs, CancelEscAndCloseBoxChangeNothing) {
    // Cases 0, 1 and 2 are the Cancel button, Esc in the memo, and close(), which stands in for
    // the close box.
    for (int way = 0; way < 3; ++way) {
        TfrmInputText input;
        input.SetText("old");
        Show(input);
        input.mmInput->setPlainText(QStringLiteral("new"));
        TfrmDropdownList list;
        list.SetEntries({"old"});
        Show(list);
        list.mmDropdownList->setPlainText(QStringLiteral("new"));
        switch (way) {
        case 0:
            QTest::mouseClick(input.btnCancel, Qt::LeftButton);
            QTest::mouseClick(list.btnCancel, Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(input.mmInput, Qt::Key_Escape);
            QTest::keyClick(list.mmDropdownList, Qt::Key_Escape);
            break;
        default:
            input.close();
            list.close();
        }
        EXPECT_FALSE(input.isVisible());
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(input.result(), 2) << way;
        EXPECT_EQ(list.result(), 2) << way;
        // Even the "old" value set before showing is not returned; Text() and Entries() are filled
        // only by an accepted OK.
        EXPECT_TRUE(input.Text().isEmpty());
        EXPECT_TRUE(list.Entries().isEmpty());
    }
}

TEST(SmallDialogs, RunThroughTheService) {
    ScriptedDialogService fake;
    kx::ScopedDialogService scope(fake);
    TfrmInputText input;
    input.setWindowTitle(QStringLiteral("输入标签内容"));
    input.SetText(B("旧内容"));
    // The service runs this script in place of a modal loop. The script shows the dialog, types,
    // clicks OK and returns the dialog's result as Exec's value.
    fake.ExpectExec([](QDialog& d) {
        auto& dlg = static_cast<TfrmInputText&>(d);
        d.show();
        dlg.mmInput->setPlainText(QStringLiteral("新\n内容"));
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(kx::Dialogs().Exec(input), 1);
    // The typed "\n" becomes "\r\n" in the saved bytes.
    EXPECT_EQ(input.Text(), B("新\r\n内容"));
    ASSERT_EQ(fake.Calls().size(), 1u);
    EXPECT_EQ(fake.Calls()[0].title, QStringLiteral("输入标签内容"));
    // The service records the memo as it was when Exec was called, before the script typed into
    // it.
    EXPECT_EQ(fake.Calls()[0].memoText, QStringLiteral("旧内容"));
}

} // namespace
