// The designer window and its page setup, offscreen with scripted dialogs.
#include "LibraryRig.h"
#include "ScopedEnv.h"
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "untInspFrame.h"
#include "untKxWnd.h"
#include "untTempDesign.h"
#include "untTempSet.h"

#include "kx/KxDialogService.h"
#include "kx/kxcom.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <numeric>
#include <span>
#include <tuple>

namespace {

using kxtest::ScriptedDialogService;
using namespace libtest;

// A pixel counts as dark when its grey value is below 100; the ruler checks use this to find drawn
// tick lines.
bool Dark(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 100;
}

// Matches a strong red channel with weak green and blue; the ruler labels are expected in such a
// colour.
bool Reddish(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// Scans the rectangle with its edges included and skips points outside the image, so a box that
// runs partly off the ruler can be passed without going out of bounds.
bool AnyRed(const QImage& img, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && Reddish(img.pixel(x, y)))
                return true;
    return false;
}

// Builds a T at the given bounds, makes the canvas its owner and hands the item to the canvas. The
// returned reference points at the canvas's item, so it stays usable only while the canvas keeps
// it.
template <class T> T& AddItem(TKxWnd& canvas, int left, int top, int width, int height) {
    auto item = std::make_unique<T>();
    item->SetBounds(QPoint(left, top), width, height);
    item->Owner = &canvas;
    return static_cast<T&>(canvas.AddItem(std::move(item)));
}

// A dispatch object answering from a handler; counts the live ones.
int g_liveFakes = 0;
// Instances come only from Create, because the constructor is private. Each live instance adds one
// to g_liveFakes, so a test can check that every object handed to the code under test was
// released.
class FakeDispatch final : public kxcom::Object<FakeDispatch, kxcom::IDispatch> {
public:
    using Handler =
        std::function<kxcom::Variant(kxcom::DISPID, std::uint16_t, std::span<const kxcom::Variant>)>;
    static kxcom::ComPtr<FakeDispatch> Create(Handler handler) {
        return kxcom::ComPtr<FakeDispatch>::Adopt(new FakeDispatch(std::move(handler)));
    }
    // Name lookup always fails, so callers must use numeric dispatch ids, which FakeGrid's
    // handlers switch on.
    kxcom::HRESULT GetIDsOfNames(const kxcom::Bstr&, kxcom::DISPID*) noexcept override {
        return kxcom::DISP_E_UNKNOWNNAME;
    }
    // Hands the id, flags and arguments to the handler as a span; FakeGrid's handlers ignore the
    // flags.
    kxcom::HRESULT Invoke(kxcom::DISPID dispid, std::uint16_t flags, const kxcom::Variant* args,
                          std::uint32_t argc, kxcom::Variant* result, kxcom::ExcepInfo*,
                          std::uint32_t*) noexcept override {
        // Any exception from the handler, including the invalid_argument thrown for an unknown id,
        // becomes DISP_E_MEMBERNOTFOUND. Unexpected calls therefore surface as failed calls
        // instead of escaping a noexcept function.
        try {
            kxcom::Variant v = handler_(dispid, flags, std::span<const kxcom::Variant>(args, argc));
            // A caller may pass no result slot, and the value is then dropped.
            if (result)
                *result = std::move(v);
            return kxcom::S_OK;
        } catch (...) {
            return kxcom::DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Lets the base template reach the private constructor and destructor.
    friend class kxcom::Object<FakeDispatch, kxcom::IDispatch>;
    explicit FakeDispatch(Handler handler)
        : handler_(std::move(handler)) {
        ++g_liveFakes;
    }
    ~FakeDispatch() override { --g_liveFakes; }
    Handler handler_;
};

// One sheet: its name and the texts of its row 0, one per column.
struct FakeSheet {
    QString name;
    std::vector<QString> row0;
};

// The grid's members the designer calls, over sheets of row-0 texts.
kxcom::ComPtr<FakeDispatch> FakeGrid(std::vector<FakeSheet> sheets, bool loads, QString* loadedPath) {
    using kxcom::Variant;
    // The lambda copies sheets, loads and loadedPath. loadedPath is a pointer, so the string it
    // points at must outlive any call with id 208.
    return FakeDispatch::Create([=](kxcom::DISPID id, std::uint16_t,
                                    std::span<const Variant> args) -> Variant {
        switch (id) {
        // Stores the first argument as the loaded path and answers with loads, which lets a test
        // make loading fail.
        case 208:
            *loadedPath = QString::fromStdU16String(args[0].bstr());
            return Variant::Bool(loads);
        // Answers the sheet count as a 16-bit integer.
        case 4:
            return Variant::I2(static_cast<std::int16_t>(sheets.size()));
        case 5: {
            // at() throws out_of_range for a bad index, which Invoke turns into
            // DISP_E_MEMBERNOTFOUND. The sheet is copied into the nested handler.
            const FakeSheet sheet = sheets.at(static_cast<std::size_t>(args[0].i2()));
            auto s =
                FakeDispatch::Create([sheet](kxcom::DISPID sid, std::uint16_t, std::span<const Variant> a) {
                    switch (sid) {
                    case 25:
                        return Variant::Str(sheet.name.toStdU16String());
                    case 7:
                        // The number of row-0 texts, as a 32-bit integer.
                        return Variant::I4(static_cast<std::int32_t>(sheet.row0.size()));
                    case 18: {
                        // The column comes in the first argument and the row in the second. Any
                        // row other than 0 fails the test, because only row 0 is modelled.
                        EXPECT_EQ(a[1].i4(), 0); // row 0
                        const QString text = sheet.row0.at(static_cast<std::size_t>(a[0].i4()));
                        // Each call makes a fresh cell that answers only member 1, with its text.
                        auto cell = FakeDispatch::Create([text](kxcom::DISPID cid, std::uint16_t, auto) {
                            if (cid != 1)
                                throw std::invalid_argument("member");
                            return Variant::Str(text.toStdU16String());
                        });
                        // The local ComPtr goes out of scope here; the preset-sheet test uses
                        // g_liveFakes to check that nothing handed out stays alive.
                        return Variant::Dispatch(cell.Get());
                    }
                    default:
                        throw std::invalid_argument("member");
                    }
                });
            return Variant::Dispatch(s.Get());
        }
        default:
            throw std::invalid_argument("member");
        }
    });
}

// Gives each test a fresh designer window and a scripted dialog service. Message boxes, file, font
// and colour choices and modal dialogs are answered from the expectations a test queues on
// dialogs, in order.
class DesignerWindow : public LibraryRoot {
protected:
    void SetUp() override {
        LibraryRoot::SetUp();
        form = std::make_unique<TfrmTempDesign>();
    }
    // The form is destroyed before VerifyAllUsed, so whatever it asks of the dialog service while
    // going away happens before the check that every queued answer was used.
    void TearDown() override {
        form.reset();
        dialogs.VerifyAllUsed();
        LibraryRoot::TearDown();
    }
    // Pixel and mouse checks need an exposed window. A failed wait records a failure, but the
    // calling test goes on.
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Renders the ruler to an image, so pixel checks do not depend on the screen.
    QImage Ruler(QWidget* box) { return box->grab().toImage(); }

    ScriptedDialogService dialogs;
    // Declared after dialogs, so it is constructed after the service it is given and destroyed
    // before it.
    kx::ScopedDialogService scope{dialogs};
    // Declared last, so it is destroyed before scope and dialogs even without the reset in
    // TearDown.
    std::unique_ptr<TfrmTempDesign> form;
};

// Pure arithmetic with no window: 794 units give 106 ticks and 1123 give 150. Width 0 still counts
// one tick, yet RulerTicks(0) returns none.
TEST_F(DesignerWindow, RulerArithmetic) {
    EXPECT_EQ(HorzRulerTickCount(794), 106);
    EXPECT_EQ(VertRulerTickCount(1123), 150);
    EXPECT_EQ(HorzRulerTickCount(0), 1);
    EXPECT_TRUE(RulerTicks(0).empty());
    const std::vector<TRulerTick> ticks = RulerTicks(106);
    ASSERT_EQ(ticks.size(), 106u);
    std::vector<int> labels;
    for (const TRulerTick& t : ticks) {
        // Long ticks are the multiples of 5 from 5 upwards; index 0 is short.
        EXPECT_EQ(t.Long, t.Index >= 5 && t.Index % 5 == 0) << t.Index;
        if (t.Label)
            labels.push_back(t.Label);
    }
    // Of 106 ticks, indices 5, 10, … 105 are long. That makes 21, and they must carry labels 1 to
    // 21 in order.
    std::vector<int> expected(21);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(labels, expected);
    // Positions are rounded: ticks 0, 1, 2 and 5 sit at 0, 8, 15 and 38, and tick 105 lands on
    // 794, the page width.
    EXPECT_EQ(ticks[0].Pos, 0);
    EXPECT_EQ(ticks[1].Pos, 8);
    EXPECT_EQ(ticks[2].Pos, 15);
    EXPECT_EQ(ticks[5].Pos, 38);
    EXPECT_EQ(ticks[105].Pos, 794);
    // A short tick ends at 15 and a long one at 10, measured from the ruler's far edge at 19.
    EXPECT_EQ(RulerTickEnd(ticks[1]), 15);
    EXPECT_EQ(RulerTickEnd(ticks[5]), 10);
    EXPECT_EQ(HorzRulerLabelPos(ticks[5]), QPoint(39, 4)); // round(37.795 + 1)
    // The vertical label swaps the axes: 7 across and 39 along.
    EXPECT_EQ(VertRulerLabelPos(ticks[5]), QPoint(7, 39));
}

// Checks the drawn rulers pixel by pixel against the same arithmetic. It then scrolls the canvas
// and checks that the horizontal ruler shifts with it.
TEST_F(DesignerWindow, RulersAreDrawnAndFollowTheScrolling) {
    Show();
    ASSERT_EQ(form->PageWidth, 794);
    const QImage h = Ruler(form->pboxHorzRuler);
    EXPECT_EQ(form->pboxHorzRuler->height(), 20);
    EXPECT_EQ(form->pnlHorzRuler->width(), form->pnlDesign->width() - 2);
    // RulerTicks(i + 1).back() is tick i. Short ticks must be dark from row 19 up to row 15 and
    // stop before row 14.
    for (int i : {1, 2, 4, 6}) {
        const int p = RulerTicks(i + 1).back().Pos;
        EXPECT_TRUE(Dark(h, p, 19) && Dark(h, p, 15)) << i;
        EXPECT_FALSE(Dark(h, p, 14)) << i;
    }
    // Long ticks reach row 10 but not row 9, and each has red label pixels in a 10 by 11 box at
    // its label position.
    for (int i : {5, 10}) {
        const int p = RulerTicks(i + 1).back().Pos;
        EXPECT_TRUE(Dark(h, p, 10)) << i;
        EXPECT_FALSE(Dark(h, p, 9)) << i;
        EXPECT_TRUE(AnyRed(h, QRect(HorzRulerLabelPos(RulerTicks(i + 1).back()), QSize(10, 11)))) << i;
    }
    // No red before x 38, where tick 5, the first long tick, stands.
    EXPECT_FALSE(AnyRed(h, QRect(0, 0, 38, 20)));
    const QImage v = Ruler(form->pboxVertRuler);
    // On the vertical ruler, tick 1 at y 8 starts at x 15 and tick 5 at y 38 starts at x 10; the
    // label of tick 5 sits at (7, 39).
    EXPECT_TRUE(Dark(v, 15, 8) && !Dark(v, 14, 8));
    EXPECT_TRUE(Dark(v, 10, 38) && !Dark(v, 9, 38));
    EXPECT_TRUE(AnyRed(v, QRect(7, 39, 10, 11)));

    // The canvas scrolls: the rulers take its position from OnLeftTopChanged.
    QScrollBar* bar = form->kxWnd1->horizontalScrollBar();
    // The canvas must be wider than its viewport, or there is nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    for (int i = 0; i < 3; ++i)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_GT(form->kxWnd1->ScrollX(), 0);
    // The form keeps its own copy of the canvas's scroll offset.
    EXPECT_EQ(form->ScrollX, form->kxWnd1->ScrollX());
    const QImage scrolled = Ruler(form->pboxHorzRuler);
    // Tick 10 must now appear shifted left by the scroll offset.
    const int p10 = RulerTicks(11).back().Pos - form->ScrollX;
    EXPECT_TRUE(Dark(scrolled, p10, 10));
    EXPECT_FALSE(Dark(scrolled, p10, 9));
}

// The arrow is the starting tool and the tool actions are exclusive. Each of the 13 item kinds is
// drawn once by dragging on the viewport.
TEST_F(DesignerWindow, EachToolDrawsOneItemThenSelectingIsBack) {
    Show();
    EXPECT_TRUE(form->biArrow->isChecked());
    EXPECT_TRUE(form->agTools->isExclusive());
    QWidget* viewport = form->kxWnd1->viewport();
    for (int kind = 0; kind < 13; ++kind) {
        SCOPED_TRACE(kind);
        form->biTools[kind]->trigger();
        EXPECT_TRUE(form->biTools[kind]->isChecked());
        EXPECT_TRUE(form->kxWnd1->IsCreate);
        EXPECT_EQ(form->kxWnd1->CreateKind(), kind);
        // Drags are 20 pixels tall on rows 30 pixels apart, so no press lands on an item drawn
        // before it.
        const int y = 10 + kind * 30;
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, y));
        QTest::mouseMove(viewport, QPoint(120, y + 20));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, y + 20));
        EXPECT_EQ(form->kxWnd1->ItemCount(), kind + 1);
        EXPECT_EQ(form->kxWnd1->Items(kind)->Kind(), kind);
        // After one item the tool falls back to the arrow and creation mode ends, so a second item
        // needs the tool again.
        EXPECT_TRUE(form->biArrow->isChecked());
        EXPECT_FALSE(form->kxWnd1->IsCreate);
    }
    // Picking a tool and then the arrow, without drawing, also leaves creation mode.
    form->biTools[3]->trigger();
    form->biArrow->trigger();
    EXPECT_FALSE(form->kxWnd1->IsCreate);
}

TEST_F(DesignerWindow, ButtonsFollowTheSelection) {
    Show();
    TKxWnd& canvas = *form->kxWnd1;
    TKxItem& a = AddItem<TKxLabel>(canvas, 10, 10, 100, 20);
    TKxItem& b = AddItem<TKxEdit>(canvas, 10, 40, 100, 20);
    QAction* const copyCutDelete[] = {form->biCopy, form->biCut, form->biDelete};
    QAction* const layout[] = {form->biLeft,     form->biRight,     form->biTop,
                               form->biBottom,   form->biSameWidth, form->biSameHeight,
                               form->biSameSize, form->biFont,      form->biPrintSelf};
    QAction* const order[] = {form->biToTop, form->biToBottom};
    struct Case {
        std::vector<TKxItem*> selection;
        bool copy, layout, order;
    };
    // Nothing selected disables all three groups. One item enables copy, cut, delete and ordering.
    // Two items enable copy and the layout group but not ordering. The final empty case checks
    // that the buttons turn back off.
    for (const Case& c : {Case{{}, false, false, false}, Case{{&a}, true, false, true},
                          Case{{&a, &b}, true, true, false}, Case{{}, false, false, false}}) {
        SCOPED_TRACE(c.selection.size());
        canvas.SelectItems(c.selection);
        for (QAction* x : copyCutDelete)
            EXPECT_EQ(x->isEnabled(), c.copy) << x->objectName().toStdString();
        for (QAction* x : layout)
            EXPECT_EQ(x->isEnabled(), c.layout) << x->objectName().toStdString();
        for (QAction* x : order)
            EXPECT_EQ(x->isEnabled(), c.order) << x->objectName().toStdString();
        // A current item and inspector rows exist only for a single selection.
        EXPECT_EQ(form->CurrentItem, c.selection.size() == 1 ? c.selection[0] : nullptr);
        EXPECT_EQ(form->frameInsp1->RowCount() > 0, c.selection.size() == 1);
    }
    // These three stay enabled whatever is selected.
    for (QAction* x : {form->biInputOrder, form->biDefineExp, form->biLock})
        EXPECT_TRUE(x->isEnabled());

    // The lock button locks and unlocks the canvas, which the window unlocked when it opened.
    EXPECT_TRUE(canvas.CanEdit);
    form->biLock->trigger();
    EXPECT_FALSE(canvas.CanEdit);
    form->biLock->trigger();
    EXPECT_TRUE(canvas.CanEdit);

    canvas.SelectOnly(&a);
    kxtest::SaveShot(*form, "designer");
}

// Four runs on the same two items. 否 clears the flag, 取消 keeps it, 是 sets it, and 取消 again keeps
// 1, so the flag reads 0, 0, 1, 1 after each run.
TEST_F(DesignerWindow, PrintFlagQuestionHasThreeAnswers) {
    Show();
    TKxWnd& canvas = *form->kxWnd1;
    TKxItem& a = AddItem<TKxLabel>(canvas, 10, 10, 100, 20);
    TKxItem& b = AddItem<TKxEdit>(canvas, 10, 40, 100, 20);
    canvas.SelectItems({&a, &b});
    for (const auto& [answer, flag] : {std::pair{QMessageBox::No, 0}, std::pair{QMessageBox::Cancel, 0},
                                       std::pair{QMessageBox::Yes, 1}, std::pair{QMessageBox::Cancel, 1}}) {
        dialogs.ExpectMessage(answer);
        form->biPrintSelf->trigger();
        EXPECT_EQ(a.PrintSelf, flag);
        EXPECT_EQ(b.PrintSelf, flag);
    }
    // Only the last question is inspected; each run queued one answer, and TearDown's
    // VerifyAllUsed shows all four were consumed.
    const auto& call = dialogs.Calls().back();
    EXPECT_EQ(call.caption, QStringLiteral("提示"));
    EXPECT_EQ(call.text, QStringLiteral("打印时是否输出当前选择的这些打印项？"));
    EXPECT_EQ(call.icon, QMessageBox::Question);
    EXPECT_EQ(call.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

TEST_F(DesignerWindow, FontDialogStartsOnTheFirstSelectedItemWithAFont) {
    Show();
    TKxWnd& canvas = *form->kxWnd1;
    TKxItem& line = AddItem<TKxLine>(canvas, 10, 5, 100, 0);
    auto& label = AddItem<TKxLabel>(canvas, 10, 10, 100, 20);
    label.FontName = Cp("宋体");
    label.FontSize = kx::Ext80::fromDouble(14);
    label.Bold = 1;
    auto& edit = AddItem<TKxEdit>(canvas, 10, 40, 100, 20);
    // Selection order is not item order: the label comes first in the items.
    canvas.SelectItems({&edit, &line, &label});
    QFont chosen(QStringLiteral("Liberation Sans"));
    chosen.setPointSize(20);
    chosen.setItalic(true);
    dialogs.ExpectFont(chosen);
    form->biFont->trigger();
    const QFont preset = dialogs.Calls().back().initialFont;
    // Compared through QFontInfo, so the check holds whichever family the system matches for the
    // name.
    EXPECT_EQ(preset.family(), QFontInfo(QFont(QStringLiteral("宋体"))).family());
    EXPECT_EQ(preset.pointSize(), 14);
    EXPECT_TRUE(preset.bold());
    EXPECT_FALSE(preset.italic());
    // The chosen font replaces the style fields, so Bold drops to 0, and the edit takes the family
    // too.
    EXPECT_EQ(label.FontName, "Liberation Sans");
    EXPECT_EQ(label.FontSize.toDouble(), 20);
    EXPECT_EQ(label.Italic, 1);
    EXPECT_EQ(label.Bold, 0);
    EXPECT_EQ(edit.FontName, "Liberation Sans");
}

TEST_F(DesignerWindow, SaveAsProposesNewTemplateAndOpenReadsItBack) {
    // No Show here: saving and opening go only through the dialog service and the canvas.
    TKxItem& edit = AddItem<TKxEdit>(*form->kxWnd1, 10, 40, 100, 20);
    const QString path = root_.filePath(QStringLiteral("saved.tpl"));
    dialogs.ExpectSaveFile(path);
    form->biSave->trigger();
    const auto& save = dialogs.Calls().back();
    // The save dialog proposes 新模板 as the name, with *.tpl as the default extension.
    EXPECT_EQ(save.fileName, QStringLiteral("新模板"));
    EXPECT_EQ(save.defaultExt, QStringLiteral("*.tpl"));

    // Emptying the canvas first shows that the count after opening comes from the file.
    form->kxWnd1->SelectOnly(&edit);
    form->kxWnd1->DeleteSelection();
    ASSERT_EQ(form->kxWnd1->ItemCount(), 0);
    dialogs.ExpectOpenFile(path);
    form->biOpen->trigger();
    EXPECT_EQ(form->kxWnd1->ItemCount(), 1);
}

TEST_F(DesignerWindow, PageSetupConvertsMillimetresAndRefusesBadSizes) {
    // 210 by 297 mm maps to 794 by 1123 units and back, and kMaxPageMm maps to 32765 units.
    EXPECT_EQ(PageMmToUnits(210), 794);
    EXPECT_EQ(PageMmToUnits(297), 1123);
    EXPECT_EQ(PageUnitsToMm(794), 210);
    EXPECT_EQ(PageUnitsToMm(1123), 297);
    EXPECT_EQ(PageMmToUnits(kMaxPageMm), 32765);
    struct Case {
        const char* width;
        const char* height;
        TPageSizeCheck result;
    };
    for (const Case& c :
         {Case{"12a", "297", TPageSizeCheck::NotInteger}, Case{"", "297", TPageSizeCheck::NotInteger},
          Case{"210", "1.5", TPageSizeCheck::NotInteger},
          Case{"99999999999", "1", TPageSizeCheck::NotInteger}, Case{"0", "297", TPageSizeCheck::OutOfRange},
          Case{"-5", "297", TPageSizeCheck::OutOfRange}, Case{"8670", "1", TPageSizeCheck::OutOfRange},
          Case{"+210", " 297 ", TPageSizeCheck::Ok}, Case{"8669", "1", TPageSizeCheck::Ok}}) {
        // Text that is not a whole number is NotInteger; that includes an empty field, 1.5 and a
        // value too big for int. 0, negatives and 8670 are OutOfRange. A plus sign and surrounding
        // spaces are accepted, and 8669 is the largest size that passes.
        EXPECT_EQ(CheckPageSize(QString::fromUtf8(c.width), QString::fromUtf8(c.height)), c.result)
            << c.width;
    }

    Show();
    const QString notInteger = QStringLiteral("模板的宽度和高度必须是整数类型！");
    const QString outOfRange = QStringLiteral("模板的宽度和高度必须在1到8669毫米之间！");
    // A real 40 by 30 red PNG, plus a .jpg that holds no picture, for the two background attempts.
    const QString picture = root_.filePath(QStringLiteral("bk.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    WriteBytes(root_.filePath(QStringLiteral("bad.jpg")), "not a picture");

    // Drives the page setup dialog. The answers queued after this lambda are consumed in the order
    // its clicks ask for them.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmTempSet&>(dlg);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("模板设置"));
        EXPECT_EQ(d.edtTempWidth->text(), QStringLiteral("210"));
        EXPECT_EQ(d.edtTempHeight->text(), QStringLiteral("297"));
        EXPECT_FALSE(d.imgBkPic->isVisible());
        // Each refused size shows its message, empties both fields, returns focus to the width and
        // keeps the dialog open; the four messages take the four Ok answers queued below.
        for (const auto& [w, h, message] :
             {std::tuple{"12a", "297", notInteger}, std::tuple{"", "297", notInteger},
              std::tuple{"0", "297", outOfRange}, std::tuple{"-5", "297", outOfRange}}) {
            d.edtTempWidth->setText(QString::fromUtf8(w));
            d.edtTempHeight->setText(QString::fromUtf8(h));
            d.bbtnOK->click();
            EXPECT_EQ(dialogs.Calls().back().text, message);
            EXPECT_TRUE(d.edtTempWidth->text().isEmpty());
            EXPECT_TRUE(d.edtTempHeight->text().isEmpty());
            EXPECT_TRUE(d.edtTempWidth->hasFocus());
            EXPECT_TRUE(d.isVisible());
        }
        // The first pick is bad.jpg, and the error form shows its path with the reason on a second
        // line.
        d.btnSetBkPic->click(); // an unreadable picture
        EXPECT_EQ(dialogs.Calls().back().memoText, QStringLiteral("无法读取图片文件：") +
                                                       root_.filePath(QStringLiteral("bad.jpg")) +
                                                       QStringLiteral("\n不是可用的图片，或文件已损坏"));
        // The second pick gets the PNG, and the preview becomes visible.
        d.btnSetBkPic->click();
        EXPECT_TRUE(d.imgBkPic->isVisible());
        d.btnSetBkColor->click();
        d.edtTempWidth->setText(QStringLiteral("100"));
        d.edtTempHeight->setText(QStringLiteral("50"));
        kxtest::SaveShot(d, "page-setup");
        d.bbtnOK->click();
        return d.result();
    });
    // The queue follows the lambda's order: four size messages, bad.jpg, the error form, the PNG,
    // then the colour.
    for (int i = 0; i < 4; ++i)
        dialogs.ExpectMessage(QMessageBox::Ok);
    dialogs.ExpectOpenFile(root_.filePath(QStringLiteral("bad.jpg")));
    dialogs.ExpectExec(1); // the error form
    dialogs.ExpectOpenFile(picture);
    // The colour 0x11, 0x22, 0x33 comes back from BkColor as 0x332211, with red in the low byte
    // and blue in the high byte.
    dialogs.ExpectColor(QColor(0x11, 0x22, 0x33));
    form->biTempSet->trigger();
    TKxWnd& canvas = *form->kxWnd1;
    // The last sizes entered, 100 by 50 mm, reach the canvas.
    EXPECT_EQ(canvas.PageWidth(), PageMmToUnits(100));
    EXPECT_EQ(canvas.PageHeight(), PageMmToUnits(50));
    EXPECT_EQ(canvas.BkColor(), 0x332211u);
    EXPECT_TRUE(canvas.HasPicture());

    // A page the picture cannot cover is refused by the canvas and stays as it was.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmTempSet&>(dlg);
        // The dialog opens with the background picture already set.
        EXPECT_FALSE(d.Picture().isNull());
        // 8669 mm passes CheckPageSize, yet the canvas refuses this page with the picture set. It
        // shows one message, answered by the Ok queued below, and keeps its width.
        d.edtTempWidth->setText(QStringLiteral("8669"));
        d.edtTempHeight->setText(QStringLiteral("8669"));
        d.bbtnOK->click();
        return d.result();
    });
    dialogs.ExpectMessage(QMessageBox::Ok);
    form->biTempSet->trigger();
    EXPECT_EQ(dialogs.Calls().back().text, QStringLiteral("背景图片过大，无法设置！"));
    EXPECT_EQ(canvas.PageWidth(), PageMmToUnits(100));
}

TEST_F(DesignerWindow, ConfirmGivesTheCanvasBackAndAbandonKeepsTheStream) {
    // DesignTemplate runs the window over a template stream. TBXItem2 returns 1 and writes the
    // edited template back; TBXItem1 returns 2.
    const QByteArray start = Stream({{ikEdit, "A"}});
    for (const auto& [button, result] : {std::pair{"TBXItem2", 1}, std::pair{"TBXItem1", 2}}) {
        SCOPED_TRACE(button);
        QByteArray stream = start;
        // button is a structured binding, so it is copied into name for the lambda.
        dialogs.ExpectExec([&, name = button](QDialog& dlg) {
            auto& d = static_cast<TfrmTempDesign&>(dlg);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("模板设计"));
            // The window opens maximised, holding the one item from the stream.
            EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
            EXPECT_EQ(d.kxWnd1->ItemCount(), 1);
            AddItem<TKxLabel>(*d.kxWnd1, 5, 5, 50, 20);
            d.findChild<QAction*>(QString::fromLatin1(name))->trigger();
            return d.result();
        });
        EXPECT_EQ(DesignTemplate(nullptr, stream), result);
        TKxTemplate tpl;
        ASSERT_TRUE(ReadTemplateStream(stream, tpl).ok);
        // The added label is in the stream only after result 1, which gives 2 items; otherwise the
        // original 1 remains.
        EXPECT_EQ(tpl.ItemList.size(), result == 1 ? 2u : 1u);
    }
    // The close box is 放弃.
    QByteArray stream = start;
    // Rejecting the dialog directly also returns 2.
    dialogs.ExpectExec([](QDialog& dlg) {
        dlg.reject();
        return dlg.result();
    });
    EXPECT_EQ(DesignTemplate(nullptr, stream), 2);
}

// ---- Esc and the close box: nothing unsaved is lost

// The window DesignTemplate runs, shown as a clerk sees it.
TfrmTempDesign& Shown(QDialog& dlg) {
    // Shows the dialog and waits until it is exposed, so keys and clicks reach it. The cast relies
    // on DesignTemplate running a TfrmTempDesign.
    dlg.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    return static_cast<TfrmTempDesign&>(dlg);
}

// One edit box drawn with its tool.
void DrawEditBox(TfrmTempDesign& d) {
    // Picks the edit tool by its kind and drags a 120 by 30 box well below the stream's item.
    d.biTools[ikEdit]->trigger();
    QWidget* viewport = d.kxWnd1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(40, 200));
    QTest::mouseMove(viewport, QPoint(160, 230));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(160, 230));
}

std::size_t ItemsOf(const QByteArray& stream) {
    TKxTemplate tpl;
    // A stream that does not parse records a failure, but a count is still returned.
    EXPECT_TRUE(ReadTemplateStream(stream, tpl).ok);
    return tpl.ItemList.size();
}

TEST_F(DesignerWindow, EscClosesOnlyWithoutChangesAndTheCloseBoxAsks) {
    const QByteArray start = Stream({{ikEdit, "A"}});
    // Untouched, or only selected and looked at: Esc closes with 2.
    QByteArray stream = start;
    // Selecting an item and zooming are not edits, so HasUnsavedChanges stays false and Esc closes
    // with 2.
    dialogs.ExpectExec([&](QDialog& dlg) {
        TfrmTempDesign& d = Shown(dlg);
        d.kxWnd1->SelectOnly(d.kxWnd1->Items(0));
        d.kxWnd1->SetZoom(0.5);
        EXPECT_FALSE(d.HasUnsavedChanges());
        QTest::keyClick(d.kxWnd1, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_EQ(DesignTemplate(nullptr, stream), 2);

    // A drawn item survives Esc; the close box asks; 取消 stays, then 否 discards and 是 is 确认.
    for (const auto& [answer, result, items] :
         {std::tuple{QMessageBox::No, 2, std::size_t{1}}, std::tuple{QMessageBox::Yes, 1, std::size_t{2}}}) {
        SCOPED_TRACE(result);
        stream = start;
        // With a drawn item, Esc leaves the window open. The first close is answered 取消 and stays
        // open, and the second gets the tuple's answer: 否 returns 2 with the single original item,
        // and 是 returns 1 with both items saved.
        dialogs.ExpectExec([&, answer = answer](QDialog& dlg) {
            TfrmTempDesign& d = Shown(dlg);
            DrawEditBox(d);
            EXPECT_EQ(d.kxWnd1->ItemCount(), 2);
            QTest::keyClick(d.kxWnd1, Qt::Key_Escape);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.kxWnd1->ItemCount(), 2);
            // Queued right before each close, because each close asks once.
            dialogs.ExpectMessage(QMessageBox::Cancel);
            d.close();
            const auto& asked = dialogs.Calls().back();
            EXPECT_EQ(asked.caption, QStringLiteral("提示"));
            EXPECT_EQ(asked.text, QStringLiteral("是否保存所做的修改？"));
            EXPECT_EQ(asked.icon, QMessageBox::Question);
            EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            EXPECT_TRUE(d.isVisible());
            dialogs.ExpectMessage(answer);
            d.close();
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        EXPECT_EQ(DesignTemplate(nullptr, stream), result);
        EXPECT_EQ(ItemsOf(stream), items);
    }
    // 放弃 discards without a question, as before.
    stream = start;
    // 放弃 after a drawn item still returns 2, and the stream must match byte for byte.
    dialogs.ExpectExec([](QDialog& dlg) {
        TfrmTempDesign& d = Shown(dlg);
        DrawEditBox(d);
        d.TBXItem1->trigger();
        return d.result();
    });
    EXPECT_EQ(DesignTemplate(nullptr, stream), 2);
    EXPECT_EQ(stream, start);
}

TEST_F(DesignerWindow, TextTypedIntoTheInspectorCountsAndConfirmTakesIt) {
    QByteArray stream = Stream({{ikEdit, "A"}});
    dialogs.ExpectExec([](QDialog& dlg) {
        TfrmTempDesign& d = Shown(dlg);
        d.kxWnd1->SelectOnly(d.kxWnd1->Items(0));
        TframeInsp& insp = *d.frameInsp1;
        // Row 25 of an edit box is its name.
        QTest::mouseClick(insp.PB, Qt::LeftButton, {},
                          QPoint(insp.SplitterX + 20, 25 * insp.RowHeight + insp.RowHeight / 2));
        // A click in the value column of row 25, past the splitter and halfway down the row, opens
        // the inline editor.
        EXPECT_TRUE(insp.Edit1->hasFocus());
        EXPECT_FALSE(d.HasUnsavedChanges());
        // Typing alone counts as a change, before the editor commits anything.
        QTest::keyClicks(insp.Edit1, QStringLiteral("BC"));
        EXPECT_TRUE(d.HasUnsavedChanges());
        // Esc only leaves the editor and the window stays open; 确认 then writes the name as A
        // followed by BC.
        QTest::keyClick(insp.Edit1, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        d.TBXItem2->trigger();
        return d.result();
    });
    EXPECT_EQ(DesignTemplate(nullptr, stream), 1);
    TKxTemplate tpl;
    ASSERT_TRUE(ReadTemplateStream(stream, tpl).ok);
    EXPECT_EQ(static_cast<const TKxEdit&>(*tpl.ItemList.at(0)).Name, QByteArray("ABC"));
}

TEST_F(DesignerWindow, AFailedSaveOfConfirmKeepsTheWindowOpen) {
    const QByteArray start = Stream({{ikEdit, "A"}});
    QByteArray stream = start;
    std::vector<std::size_t> offered; // items of each stream handed to the writer
    // The writer stands in for the stream write: it records each offered stream's item count, and
    // returning false means the save failed.
    const auto write = [&](const QByteArray& s) {
        offered.push_back(ItemsOf(s));
        return offered.size() > 1; // the first save fails
    };
    dialogs.ExpectExec([&](QDialog& dlg) {
        TfrmTempDesign& d = Shown(dlg);
        DrawEditBox(d);
        // 确认 with a failing write leaves the window open with result 0.
        d.TBXItem2->trigger();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), 0);
        // 是 of the close box is 确认 again, which now succeeds.
        dialogs.ExpectMessage(QMessageBox::Yes);
        d.close();
        return d.result();
    });
    EXPECT_EQ(DesignTemplate(nullptr, stream, write), 1);
    // Both attempts offered the two-item template, and only the second was kept.
    EXPECT_EQ(offered, (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(ItemsOf(stream), 2u);
}

// FillDataSourcesFromGrid loads the preset file into the grid. Each sheet then becomes a data
// source named after it, whose columns are the trimmed row-0 texts with empty ones dropped.
TEST_F(DesignerWindow, PresetSheetsBecomeDataSourcesOfTrimmedTitles) {
    QString loaded;
    const QString file = Data(QStringLiteral("predata.pd"));
    {
        // The inner scope holds the grids, so their release can be checked at the end.
        auto grid =
            FakeGrid({{QStringLiteral("客户"), {QStringLiteral(" 户名 "), QString(), QStringLiteral("账号")}},
                      {QStringLiteral("空表"), {}}},
                     true, &loaded);
        TKxDataSources sources;
        FillDataSourcesFromGrid(grid.Get(), file, sources);
        EXPECT_EQ(loaded, file);
        ASSERT_EQ(sources.Count(), 2);
        EXPECT_EQ(sources.Items(0).Name, Cp("客户"));
        // " 户名 " is trimmed and the empty second text is skipped, which leaves two columns.
        EXPECT_EQ(sources.Items(0).Columns, (QList<QByteArray>{Cp("户名"), Cp("账号")}));
        EXPECT_EQ(sources.Items(1).Name, Cp("空表"));
        EXPECT_EQ(sources.Items(1).ColumnCount(), 0);
        // Every sheet and cell object handed out was released.
        EXPECT_EQ(g_liveFakes, 1);

        // A grid that refuses the file must make the call throw runtime_error naming that file;
        // ADD_FAILURE catches a missing throw.
        auto refusing = FakeGrid({}, false, &loaded);
        TKxDataSources none;
        try {
            FillDataSourcesFromGrid(refusing.Get(), file, none);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("无法读取预置数据文件：") + file);
        }
    }
    // With both grids gone, no fake object remains.
    EXPECT_EQ(g_liveFakes, 0);
}

TEST_F(DesignerWindow, PreparedWithoutPresetDataOrRaisingWhenTheGridCannotBeMade) {
    // Without a preset data file, Prepare adds no data sources and creates no grid.
    form->Prepare();
    EXPECT_EQ(form->kxWnd1->DataSources().Count(), 0);
    EXPECT_TRUE(form->KXGrid1.isNull());

    // With preset data but no grid module registered, the error reaches the caller.
    const kxtest::ScopedEnv noModule("KXCOM_REGISTRY",
                                     QFile::encodeName(root_.filePath(QStringLiteral("registry"))));
    // With the registry variable set to root_/registry and a preset file present, Prepare must
    // throw an error naming KXGRID.KXGridCtrl.1, and it adds no sources.
    WriteBytes(Data(QStringLiteral("predata.pd")), "KXGRID1.0");
    auto fresh = std::make_unique<TfrmTempDesign>();
    std::string error;
    try {
        fresh->Prepare();
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("KXGRID.KXGridCtrl.1"), std::string::npos) << error;
    EXPECT_EQ(fresh->kxWnd1->DataSources().Count(), 0);

    QByteArray stream = Stream({});
    // DesignTemplate lets the same error reach its caller.
    EXPECT_THROW(DesignTemplate(nullptr, stream), std::runtime_error);
}

} // namespace
