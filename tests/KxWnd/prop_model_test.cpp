// The property model: every class against the hand-transcribed table, the groups of every
// kind, and the value conventions, refusals and dialogs case by case.
#include "prop_rig.h"

#include "untAssociateDataSource.h"
#include "untDropdownList.h"
#include "untInputText.h"
#include "untKxFillInDoc.h"
#include "untProp.h"

#include "kx/Base64.h"

#include <QBuffer>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <variant>

namespace {

using namespace proptest;

using FieldRef =
    std::variant<std::monostate, std::int32_t*, std::uint8_t*, std::uint32_t*, QByteArray*, kx::Ext80*>;

// The item fields the table names, found on the item's own class.
#define KX_FIELD(name)                                                                                       \
    {                                                                                                        \
        QStringLiteral(#name), [](TKxItem& item) {                                                           \
            return VisitItem(item, [](auto& it) -> FieldRef {                                                \
                if constexpr (requires { it.name; })                                                         \
                    return &it.name;                                                                         \
                else                                                                                         \
                    return std::monostate{};                                                                 \
            });                                                                                              \
        }                                                                                                    \
    }

FieldRef FieldOf(TKxItem& item, const QString& name) {
    static const std::map<QString, FieldRef (*)(TKxItem&)> fields = {
        KX_FIELD(Left),
        KX_FIELD(Top),
        KX_FIELD(Width),
        KX_FIELD(Height),
        KX_FIELD(LineWidth),
        KX_FIELD(PrintSelf),
        KX_FIELD(LeftBorderWidth),
        KX_FIELD(TopBorderWidth),
        KX_FIELD(RightBorderWidth),
        KX_FIELD(BottomBorderWidth),
        KX_FIELD(BGColor),
        KX_FIELD(Transparent),
        KX_FIELD(TextColor),
        KX_FIELD(HorzAlign),
        KX_FIELD(VertAlign),
        KX_FIELD(TextSpace),
        KX_FIELD(LineSpace),
        KX_FIELD(FontSize),
        KX_FIELD(TextOrie),
        KX_FIELD(Caption),
        KX_FIELD(AutoFit),
        KX_FIELD(Prefix),
        KX_FIELD(Suffix),
        KX_FIELD(ReadOnly),
        KX_FIELD(OnlyDigit),
        KX_FIELD(CurrencySymbol),
        KX_FIELD(AutoUpper),
        KX_FIELD(Decimal),
        KX_FIELD(ThousandSplit),
        KX_FIELD(Name),
        KX_FIELD(SaveToPrtRec),
        KX_FIELD(DataSourceTable),
        KX_FIELD(Group),
        KX_FIELD(Type),
        KX_FIELD(Format),
        KX_FIELD(ShowCurrencyColumn),
        KX_FIELD(ShowCurrencySign),
        KX_FIELD(CurrencySign),
        KX_FIELD(High),
        KX_FIELD(Low),
        KX_FIELD(ShowLimitation),
        KX_FIELD(Limitation),
        KX_FIELD(Data),
        KX_FIELD(Typ),
        KX_FIELD(Stretch),
        KX_FIELD(SignStyle),
        KX_FIELD(Checked),
        KX_FIELD(CellCount),
        KX_FIELD(SpaceWidth),
    };
    const auto it = fields.find(name);
    return it == fields.end() ? FieldRef() : it->second(item);
}
#undef KX_FIELD

QString Cell(const QString& text) {
    return text == QLatin1String("<empty>") ? QString() : text;
}

void Store(const FieldRef& field, const QString& text) {
    if (auto* i = std::get_if<std::int32_t*>(&field))
        **i = text.toInt();
    else if (auto* b = std::get_if<std::uint8_t*>(&field))
        **b = static_cast<std::uint8_t>(text.toInt());
    else if (auto* c = std::get_if<std::uint32_t*>(&field))
        **c = text.toUInt();
    else if (auto* s = std::get_if<QByteArray*>(&field))
        **s = *kx::ToCp936(Cell(text));
    else if (auto* e = std::get_if<kx::Ext80*>(&field))
        **e = kx::Ext80::fromDouble(text.toDouble());
    else
        ADD_FAILURE() << "no such field";
}

QString Stored(const FieldRef& field) {
    if (auto* i = std::get_if<std::int32_t*>(&field))
        return QString::number(**i);
    if (auto* b = std::get_if<std::uint8_t*>(&field))
        return QString::number(**b);
    if (auto* c = std::get_if<std::uint32_t*>(&field))
        return QString::number(**c);
    if (auto* s = std::get_if<QByteArray*>(&field))
        return kx::FromCp936(**s);
    if (auto* e = std::get_if<kx::Ext80*>(&field))
        return QString::number((**e).toDouble());
    return QStringLiteral("?");
}

std::optional<TPropClass> ClassNamed(const QString& name) {
    for (int i = 0; i < kPropClassCount; ++i)
        if (QLatin1String(PropClassName(TPropClass(i))) == name)
            return TPropClass(i);
    return std::nullopt;
}

// The family the font dialog is preset with for 宋体.
QString SongFamily() {
    return QFontInfo(QFont(QStringLiteral("宋体"))).family();
}

class PropModel : public testing::Test {
protected:
    void TearDown() override { dialogs.VerifyAllUsed(); }

    template <class T = TKxItem> T& Add(TKxItemKind kind, const char* name = nullptr) {
        return AddItem<T>(canvas, kind, name);
    }
    std::unique_ptr<TProp> Make(TPropClass cls, TKxItem& item) { return CreateProp(cls, item, &editor); }
    // The item's first property of that caption, built as the inspector builds it.
    TProp& Prop(TKxItem& item, const char* caption) {
        groups = BuildGroups(item, &editor);
        for (const auto& group : groups)
            for (const auto& p : group->Props)
                if (p->Caption == QString::fromUtf8(caption))
                    return *p;
        throw std::runtime_error(std::string("no property ") + caption);
    }
    // Runs the call and expects a refusal with the message, the value and the edit box showing
    // the field again and no repaint.
    template <class F> void ExpectRefused(TProp& p, F call, const char* message, const QString& shown) {
        const int before = canvas.Repaints;
        try {
            call();
            ADD_FAILURE() << "not refused: " << message;
        } catch (const TPropRefused& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(message));
        }
        EXPECT_EQ(p.Value, shown);
        EXPECT_EQ(editor.text(), shown);
        EXPECT_EQ(canvas.Repaints, before);
    }

    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    CountingCanvas canvas;
    QLineEdit editor;
    std::vector<std::unique_ptr<TPropGroup>> groups;
};

TEST_F(PropModel, EveryClassAsTranscribed) {
    const std::vector<QStringList> rows = ReadTable(PROP_CLASSES_TSV);
    ASSERT_EQ(rows.size(), std::size_t(kPropClassCount));
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const QStringList& r = rows[n];
        ASSERT_EQ(r.size(), 14) << n;
        SCOPED_TRACE(r[0].toStdString());
        const std::optional<TPropClass> cls = ClassNamed(r[0]);
        ASSERT_TRUE(cls);
        EXPECT_EQ(int(*cls), int(n)) << "class order";

        CountingCanvas owner;
        TKxItem& item = owner.AddItem(CreateItem(TKxItemKind(r[1].toInt())));
        item.Owner = &owner;
        const QString conv = r[6];
        const FieldRef field = FieldOf(item, r[8]);
        if (r[10] != QLatin1String("-"))
            Store(field, r[10]);
        editor.clear();
        std::unique_ptr<TProp> p = CreateProp(*cls, item, &editor);
        EXPECT_EQ(p->Class(), *cls);
        EXPECT_EQ(p->Caption, r[3]);
        EXPECT_EQ(int(p->EditorKind), r[4].toInt());
        EXPECT_EQ(p->ReadOnly, r[5] == QLatin1String("1"));
        EXPECT_EQ(p->Item, &item);
        EXPECT_EQ(p->Value, Cell(r[11]));

        QStringList choices;
        p->GetValues(choices);
        if (r[9] == QLatin1String("-")) {
            EXPECT_TRUE(choices.isEmpty());
        } else {
            const QStringList c = r[9].split(QLatin1Char('|'));
            ASSERT_EQ(choices.size(), c[0].toInt());
            EXPECT_EQ(choices.first(), Cell(c[1]));
            EXPECT_EQ(choices.last(), Cell(c[2]));
        }

        if (r[12] == QLatin1String("-"))
            continue;
        if (conv == QLatin1String("colour")) {
            dialogs.ExpectColor(QColor(r[12]));
            p->Edit();
            EXPECT_EQ(editor.text(), p->Value);
        } else if (conv == QLatin1String("font")) {
            QFont answer(SongFamily());
            answer.setPointSize(r[12].toInt());
            dialogs.ExpectFont(answer);
            p->Edit();
            EXPECT_EQ(p->Value, QStringLiteral("宋体(%1pt)").arg(r[12]));
        } else if (conv == QLatin1String("caption")) {
            dialogs.ExpectExec([&](QDialog& d) {
                auto& dlg = dynamic_cast<TfrmInputText&>(d);
                EXPECT_EQ(dlg.windowTitle(), QStringLiteral("输入标签内容"));
                dlg.mmInput->setPlainText(r[12]);
                dlg.btnOk->click();
                return dlg.result();
            });
            p->Edit();
        } else {
            p->SetValue(Cell(r[12]));
        }
        EXPECT_EQ(Stored(field), Cell(r[13]));
        EXPECT_EQ(owner.Repaints, r[7] == QLatin1String("1") ? 1 : 0);
    }
}

TEST_F(PropModel, GroupsOfEveryKindAsTranscribed) {
    std::vector<QStringList> expected[kKxItemKindCount];
    for (const QStringList& r : ReadTable(INSPECTOR_ROWS_TSV))
        expected[r[0].toInt()].push_back(r);
    int headers = 0, props = 0;
    for (int kind = 0; kind < kKxItemKindCount; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<TKxItem> item = CreateItem(TKxItemKind(kind));
        std::vector<QString> rows;
        for (const auto& group : BuildGroups(*item, nullptr)) {
            EXPECT_TRUE(group->Expanded);
            rows.push_back(QStringLiteral("== ") + group->Caption);
            ++headers;
            for (int i = 0; i < group->PropCount(); ++i) {
                rows.push_back(QLatin1String(PropClassName(group->GetProp(i)->Class())));
                ++props;
            }
            EXPECT_EQ(group->GetProp(group->PropCount()), nullptr);
            EXPECT_EQ(group->GetProp(-1), nullptr);
        }
        ASSERT_EQ(rows.size(), expected[kind].size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], expected[kind][i][1]) << i;
    }
    EXPECT_EQ(headers, 53);
    EXPECT_EQ(props, 184);
}

TEST_F(PropModel, AClassOfAnotherKindIsRefusedAtConstruction) {
    TKxItem& line = Add(ikLine);
    EXPECT_THROW(Make(TPropClass::TProp_Edit_Name, line), std::bad_cast);
    EXPECT_THROW(Make(TPropClass::TProp_Rect_BGColor, line), std::bad_cast);
}

TEST_F(PropModel, DefaultValueTexts) {
    struct Case {
        TKxItemKind kind;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Case cases[] = {
        {ikLabel,
         {{"背景色", "#FFFFFF"},
          {"背景透明", "否"},
          {"文本色", "#000000"},
          {"水平对齐", "居中"},
          {"垂直对齐", "居中"},
          {"字间距", "0"},
          {"行间距", "0"},
          {"字体", "宋体(10pt)"},
          {"文字方向", "水平"},
          {"内容", "标签"},
          {"左边框", "1"},
          {"上边框", "1"},
          {"右边框", "1"},
          {"下边框", "1"},
          {"是否打印", "是"}}},
        {ikEdit,
         {{"水平对齐", "居左"},
          {"字体缩小", "是"},
          {"仅数字", "是"},
          {"货币符号", ""},
          {"金额大写", "中文"},
          {"小数位", "2"},
          {"千分位分隔", "是"},
          {"只读", "否"},
          {"保存打印记录", "是"}}},
        {ikCurrency, {{"最高位", "亿"}, {"最低位", "分"}, {"货币符号", "人民币￥"}, {"限额", ""}}},
        // The stored code wins over the caption "千万" some texts give it.
        {ikUpperCurrency, {{"最高位", "百万"}, {"最低位", "分"}}},
    };
    for (const Case& c : cases) {
        TKxItem& item = Add(c.kind);
        for (const auto& [caption, value] : c.values)
            EXPECT_EQ(Prop(item, caption).Value, QString::fromUtf8(value)) << caption;
    }
}

TEST_F(PropModel, Lengths) {
    TKxLine& line = Add<TKxLine>(ikLine);
    line.SetBounds(QPoint(0, 100), -30, 0);
    EXPECT_EQ(Prop(line, "左边距").Value, QStringLiteral("0.00(mm)"));
    EXPECT_EQ(Prop(line, "上边距").Value, QStringLiteral("26.46(mm)"));
    TProp& width = Prop(line, "宽度");
    EXPECT_EQ(width.Value, QStringLiteral("-7.94(mm)"));
    EXPECT_EQ(width.EditorKind, ekInPlace);
    EXPECT_TRUE(width.ReadOnly);
    width.SetValue(QStringLiteral("5"));
    EXPECT_EQ(line.Width, -30); // never written
    EXPECT_EQ(canvas.Repaints, 0);
}

TEST_F(PropModel, IntegersTakeSignsAndBlanksAndRestoreBadText) {
    TKxLine& line = Add<TKxLine>(ikLine);
    TProp& p = Prop(line, "粗细");
    for (const auto& [text, stored] : {std::pair("7", 7), std::pair(" -3 ", -3), std::pair("\t+4", 4),
                                       std::pair("0", 0), std::pair("-2147483648", INT32_MIN)}) {
        p.SetValue(QString::fromUtf8(text));
        EXPECT_EQ(line.LineWidth, stored) << text;
    }
    line.LineWidth = 1;
    for (const char* bad : {"12abc", "", "2147483648", "-2147483649", "- 3", "1 2", "１２", "0x10", "3.0"}) {
        editor.setText(QStringLiteral("typed"));
        p.SetValue(QString::fromUtf8(bad));
        EXPECT_EQ(line.LineWidth, 1) << bad;
        EXPECT_EQ(p.Value, QStringLiteral("1")) << bad;
        EXPECT_EQ(editor.text(), QStringLiteral("1")) << bad;
    }
}

TEST_F(PropModel, CellSpacingInMillimetres) {
    auto& postal = Add<TKxPostalCode>(ikPostalCode);
    TProp& p = Prop(postal, "单元格间距");
    EXPECT_EQ(p.Value, QStringLiteral("0.00(mm)"));
    p.SetValue(QStringLiteral("3"));
    EXPECT_EQ(postal.SpaceWidth, 11);
    EXPECT_EQ(p.Value, QStringLiteral("2.91(mm)"));
    EXPECT_EQ(editor.text(), QStringLiteral("2.91(mm)"));
    p.SetValue(p.Value); // committing the shown text again keeps the units
    EXPECT_EQ(postal.SpaceWidth, 11);
    p.SetValue(QStringLiteral("2"));
    EXPECT_EQ(postal.SpaceWidth, 8);
    EXPECT_EQ(p.Value, QStringLiteral("2.12(mm)"));
    p.SetValue(QStringLiteral(" -1.5(mm"));
    EXPECT_EQ(postal.SpaceWidth, -6);
    postal.SpaceWidth = 8;
    // Beyond 32 bits (1e12 mm) is as bad as no number: nothing converts out of range.
    for (const char* bad : {"1e12", "-6e8", "abc", "1,5", "", "(mm)", "inf", "nan"}) {
        editor.setText(QStringLiteral("typed"));
        p.SetValue(QString::fromUtf8(bad));
        EXPECT_EQ(postal.SpaceWidth, 8) << bad;
        EXPECT_EQ(p.Value, QStringLiteral("2.12(mm)")) << bad;
        EXPECT_EQ(editor.text(), QStringLiteral("2.12(mm)")) << bad;
    }
}

TEST_F(PropModel, Colours) {
    auto& label = Add<TKxLabel>(ikLabel);
    for (const auto& [stored, shown] : {std::pair(0x0000FFu, "#0000FF"), std::pair(0xFF0000u, "#FF0000"),
                                        std::pair(0u, "#000000"), std::pair(0x12345678u, "#345678")}) {
        label.BGColor = stored;
        EXPECT_EQ(Prop(label, "背景色").Value, QString::fromUtf8(shown));
    }
    // The chooser is preset with the stored colour and speaks RGB; the item stores BGR.
    label.TextColor = 0x00336699;
    TProp& p = Prop(label, "文本色");
    dialogs.ExpectColor(QColor(0x11, 0x22, 0x33));
    p.Edit();
    EXPECT_EQ(dialogs.Calls().back().initialColor, QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(label.TextColor, 0x00332211u);
    EXPECT_EQ(p.Value, QStringLiteral("#332211"));
    EXPECT_EQ(editor.text(), QStringLiteral("#332211"));
    EXPECT_EQ(canvas.Repaints, 1);
    dialogs.ExpectColor(std::nullopt); // Cancel
    p.Edit();
    EXPECT_EQ(label.TextColor, 0x00332211u);
    EXPECT_EQ(canvas.Repaints, 1);
}

TEST_F(PropModel, Fonts) {
    auto& label = Add<TKxLabel>(ikLabel);
    EXPECT_EQ(Prop(label, "字体").Value, QStringLiteral("宋体(10pt)"));
    label.FontSize = kx::Ext80::fromDouble(10.5);
    EXPECT_EQ(Prop(label, "字体").Value, QStringLiteral("宋体(10.5pt)"));
    label.FontSize = kx::Ext80::fromDouble(-10.0);
    label.Bold = 1;
    TProp& p = Prop(label, "字体");
    QFont answer(SongFamily());
    answer.setPointSize(9);
    answer.setUnderline(true); // effects are not stored
    dialogs.ExpectFont(answer);
    p.Edit();
    const QFont preset = dialogs.Calls().back().initialFont;
    EXPECT_EQ(preset.family(), SongFamily());
    EXPECT_EQ(preset.pointSize(), 10);
    EXPECT_TRUE(preset.bold());
    EXPECT_FALSE(preset.italic());
    EXPECT_EQ(p.Value, QStringLiteral("宋体(9pt)"));
    EXPECT_EQ(editor.text(), QStringLiteral("宋体(9pt)"));
    EXPECT_EQ(label.FontSize.toDouble(), 9.0);
    EXPECT_EQ(label.FontName, QByteArray("\xCB\xCE\xCC\xE5"));
    EXPECT_EQ(label.Bold, 0);
    EXPECT_EQ(canvas.Repaints, 1);

    // Another family is taken by its name; a cancel changes nothing.
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setPointSize(12);
    mono.setItalic(true);
    dialogs.ExpectFont(mono);
    p.Edit();
    EXPECT_EQ(label.FontName, QByteArray("Liberation Mono"));
    EXPECT_EQ(label.Italic, 1);
    EXPECT_EQ(p.Value, QStringLiteral("Liberation Mono(12pt)"));
    dialogs.ExpectFont(std::nullopt);
    p.Edit();
    EXPECT_EQ(label.FontSize.toDouble(), 12.0);
    EXPECT_EQ(canvas.Repaints, 2);
}

TEST_F(PropModel, YesNoAndEnumerations) {
    auto& edit = Add<TKxEdit>(ikEdit);
    edit.AutoFit = 2;
    TProp& yes = Prop(edit, "字体缩小");
    EXPECT_EQ(yes.Value, QStringLiteral("是"));
    for (const auto& [text, stored] :
         {std::pair("否", 0), std::pair("是", 1), std::pair("x", 0), std::pair("", 0)}) {
        yes.SetValue(QString::fromUtf8(text));
        EXPECT_EQ(edit.AutoFit, stored) << text;
    }

    edit.HorzAlign = 5;
    TProp& horz = Prop(edit, "水平对齐");
    EXPECT_EQ(horz.Value, QString());
    horz.SetValue(QStringLiteral("居右"));
    EXPECT_EQ(edit.HorzAlign, 1);
    const int before = canvas.Repaints;
    horz.SetValue(QStringLiteral("xyz"));
    EXPECT_EQ(edit.HorzAlign, 1);
    EXPECT_EQ(horz.Value, QStringLiteral("xyz"));
    EXPECT_EQ(canvas.Repaints, before + 1); // a list repaints, matched or not

    edit.VertAlign = 5;
    TProp& vert = Prop(edit, "垂直对齐");
    EXPECT_EQ(vert.Value, QStringLiteral("居下"));
    edit.VertAlign = 0;
    vert.SetValue(QStringLiteral("xyz"));
    EXPECT_EQ(edit.VertAlign, 2);

    TProp& orie = Prop(edit, "文字方向");
    orie.SetValue(QStringLiteral("垂直"));
    EXPECT_EQ(edit.TextOrie, 1);
    edit.TextOrie = 0;
    orie.SetValue(QStringLiteral("abc"));
    EXPECT_EQ(edit.TextOrie, 1);
    EXPECT_EQ(orie.Value, QStringLiteral("垂直"));
    EXPECT_EQ(editor.text(), QStringLiteral("垂直"));
    orie.SetValue(QStringLiteral("水平"));
    EXPECT_EQ(edit.TextOrie, 0);

    for (TKxItemKind kind : {ikPassword, ikCheck}) {
        TKxItem& item = Add(kind);
        std::uint8_t& field = kind == ikPassword ? dynamic_cast<TKxPassword&>(item).Type
                                                 : dynamic_cast<TKxCheck&>(item).SignStyle;
        field = 5;
        TProp& p = Prop(item, kind == ikPassword ? "类型" : "标记类型");
        EXPECT_EQ(p.Value, QStringLiteral("类型2"));
        p.SetValue(QStringLiteral("类型1"));
        EXPECT_EQ(field, 0);
        p.SetValue(QStringLiteral("x"));
        EXPECT_EQ(field, 1);
    }

    auto& date = Add<TKxDate>(ikDate);
    date.Format = 4;
    EXPECT_EQ(Prop(date, "格式").Value, QStringLiteral("二○○四-○二-一十○"));
    date.Format = 12;
    EXPECT_EQ(Prop(date, "格式").Value, QString());
    edit.Decimal = 9;
    EXPECT_EQ(Prop(edit, "小数位").Value, QStringLiteral("9"));
}

TEST_F(PropModel, BarcodeTypes) {
    auto& barcode = Add<TKxBarcode>(ikBarcode);
    TProp& p = Prop(barcode, "类型");
    EXPECT_EQ(p.Value, QStringLiteral("CodeEAN13"));
    p.SetValue(QStringLiteral("Code39"));
    EXPECT_EQ(barcode.Typ, 3);
    EXPECT_EQ(canvas.Repaints, 1);
    p.SetValue(QStringLiteral("code39")); // case matters; no repaint for a text no type has
    EXPECT_EQ(barcode.Typ, 3);
    EXPECT_EQ(canvas.Repaints, 1);
    barcode.Typ = 23;
    EXPECT_EQ(Prop(barcode, "类型").Value, QString());
}

TEST_F(PropModel, CurrencySymbolsAndSigns) {
    auto& edit = Add<TKxEdit>(ikEdit);
    edit.CurrencySymbol = "$";
    TProp& symbol = Prop(edit, "货币符号");
    symbol.SetValue(QStringLiteral("(无)"));
    EXPECT_TRUE(edit.CurrencySymbol.isEmpty());
    EXPECT_EQ(Prop(edit, "货币符号").Value, QString()); // rebuilt: empty, not "(无)"
    TProp& again = Prop(edit, "货币符号");
    again.SetValue(QStringLiteral("€"));
    EXPECT_EQ(edit.CurrencySymbol, QByteArray("\x80"));
    again.SetValue(QStringLiteral("GPY"));
    EXPECT_EQ(edit.CurrencySymbol, QByteArray("GPY"));
    again.SetValue(QStringLiteral("人民币"));
    EXPECT_EQ(edit.CurrencySymbol, Gbk("人民币"));

    auto& amount = Add<TKxCurrency>(ikCurrency);
    amount.CurrencySign = "\x80";
    EXPECT_EQ(Prop(amount, "货币符号").Value, QStringLiteral("欧元€"));
    amount.CurrencySign = "XYZ";
    TProp& sign = Prop(amount, "货币符号");
    EXPECT_EQ(sign.Value, QString());
    sign.SetValue(QStringLiteral("XYZ"));
    EXPECT_EQ(amount.CurrencySign, QByteArray("XYZ")); // kept until a choice is made
    sign.SetValue(QStringLiteral("人民币￥"));
    EXPECT_EQ(amount.CurrencySign, QByteArray("\xA3\xA4"));
    for (const auto& [choice, stored] :
         {std::pair("英镑￡", "\xA1\xEA"), std::pair("法郎￠", "\xA1\xE9"), std::pair("澳元$A", "$A")}) {
        sign.SetValue(QString::fromUtf8(choice));
        EXPECT_EQ(amount.CurrencySign, QByteArray(stored)) << choice;
    }
    Prop(amount, "限额").SetValue(QStringLiteral("十万"));
    EXPECT_EQ(amount.Limitation, QByteArray("\xCA\xAE\xCD\xF2"));
}

TEST_F(PropModel, PlacesOfAmounts) {
    auto& amount = Add<TKxCurrency>(ikCurrency);
    amount.High = 12;
    amount.Low = 3;
    EXPECT_EQ(Prop(amount, "最高位").Value, QString());
    EXPECT_EQ(Prop(amount, "最低位").Value, QStringLiteral("十"));

    // A highest place below the lowest shows no column: refused both ways, on both amount kinds.
    for (TKxItemKind kind : {ikCurrency, ikUpperCurrency}) {
        SCOPED_TRACE(int(kind));
        TKxItem& item = Add(kind);
        TProp& low = Prop(item, "最低位");
        low.SetValue(QStringLiteral("万"));
        TProp& high = Prop(item, "最高位");
        const QString shown = high.Value;
        ExpectRefused(
            high, [&] { high.SetValue(QStringLiteral("十")); }, "最高位不能低于最低位！", shown);
        high.SetValue(QStringLiteral("万")); // equal places are one column
        TProp& low2 = Prop(item, "最低位");
        low2.SetValue(QStringLiteral("十"));
        Prop(item, "最高位").SetValue(QStringLiteral("千"));
        TProp& low3 = Prop(item, "最低位");
        ExpectRefused(
            low3, [&] { low3.SetValue(QStringLiteral("万")); }, "最高位不能低于最低位！",
            QStringLiteral("十"));
        low3.SetValue(QStringLiteral("十万")); // no such lowest place: nothing stored, nothing refused
        EXPECT_EQ(low3.Value, QStringLiteral("十万"));
    }
}

TEST_F(PropModel, NamesMustBeFilledAndUnique) {
    auto& edit = Add<TKxEdit>(ikEdit, "Edit1");
    Add(ikComboBox, "ComboBox1");
    TProp& name = Prop(edit, "名称");
    ExpectRefused(
        name, [&] { name.SetValue(QString()); }, "名称不能为空！", QStringLiteral("Edit1"));
    ExpectRefused(
        name, [&] { name.SetValue(QStringLiteral("combobox1")); }, "名称已被其他部件使用！",
        QStringLiteral("Edit1"));
    ExpectRefused(
        name, [&] { name.SetValue(QString::fromUtf8("\xF0\x9F\x98\x80")); },
        "输入的内容含有无法保存的字符：\xF0\x9F\x98\x80", QStringLiteral("Edit1"));
    EXPECT_EQ(edit.Name, QByteArray("Edit1"));
    name.SetValue(QStringLiteral("EDIT1")); // its own name in other letters
    EXPECT_EQ(edit.Name, QByteArray("EDIT1"));
    name.SetValue(QStringLiteral("金额(小写)"));
    EXPECT_EQ(edit.Name, Gbk("金额(小写)"));
    EXPECT_EQ(canvas.Repaints, 0);

    // Without a canvas only the empty name is refused.
    auto loose = CreateItem(ikDate);
    std::unique_ptr<TProp> free = Make(TPropClass::TProp_Date_Name, *loose);
    free->SetValue(QStringLiteral("ComboBox1"));
    EXPECT_EQ(dynamic_cast<TKxDate&>(*loose).Name, QByteArray("ComboBox1"));
    EXPECT_THROW(free->SetValue(QString()), TPropRefused);

    // Other texts take any name but refuse what the code page cannot hold.
    TProp& prefix = Prop(edit, "前缀");
    ExpectRefused(
        prefix, [&] { prefix.SetValue(QStringLiteral("a\u20A9")); }, "输入的内容含有无法保存的字符：\u20A9",
        QString());
}

TEST_F(PropModel, CellCountMustBePositive) {
    auto& postal = Add<TKxPostalCode>(ikPostalCode);
    TProp& p = Prop(postal, "单元格个数");
    for (const char* refused : {"0", "-2", " -0 "})
        ExpectRefused(
            p, [&] { p.SetValue(QString::fromUtf8(refused)); }, "单元格个数必须大于0！", QStringLiteral("6"));
    EXPECT_EQ(postal.CellCount, 6);
    p.SetValue(QStringLiteral("abc")); // bad text restores without a message
    EXPECT_EQ(p.Value, QStringLiteral("6"));
    p.SetValue(QStringLiteral("1"));
    EXPECT_EQ(postal.CellCount, 1);
}

TEST_F(PropModel, DataSourceBinding) {
    TKxDataSource& customers = canvas.DataSources().Add(Gbk("客户"));
    customers.AddColumn(Gbk("名称"));
    customers.AddColumn(Gbk("账号"));
    auto& combo = Add<TKxComboBox>(ikComboBox);
    combo.DataSourceTable = Gbk("客户");
    combo.DataSourceColumn = Gbk("名称");
    TProp& p = Prop(combo, "关联数据源");
    EXPECT_EQ(p.Value, QStringLiteral("客户|名称"));

    dialogs.ExpectExec([&](QDialog& d) {
        auto& dlg = dynamic_cast<TfrmAssociateDataSource&>(d);
        EXPECT_EQ(dlg.DataSources, &canvas.DataSources());
        EXPECT_EQ(dlg.TableName, Gbk("客户"));
        EXPECT_EQ(dlg.ColumnName, Gbk("名称"));
        dlg.show();
        EXPECT_EQ(dlg.lboxField->currentRow(), 0); // preselected
        dlg.lboxField->setCurrentRow(1);
        dlg.btnOk->click();
        return dlg.result();
    });
    p.Edit();
    EXPECT_EQ(combo.DataSourceColumn, Gbk("账号"));
    EXPECT_EQ(p.Value, QStringLiteral("客户|账号"));
    EXPECT_EQ(editor.text(), QStringLiteral("客户|账号"));

    dialogs.ExpectExec(TfrmAssociateDataSource::mrClose);
    p.Edit();
    EXPECT_EQ(combo.DataSourceTable, Gbk("客户"));
    EXPECT_EQ(p.Value, QStringLiteral("客户|账号"));

    dialogs.ExpectExec(2);
    p.Edit();
    EXPECT_TRUE(combo.DataSourceTable.isEmpty());
    EXPECT_TRUE(combo.DataSourceColumn.isEmpty());
    EXPECT_EQ(p.Value, QStringLiteral("(未关联数据源)"));
    EXPECT_EQ(editor.text(), QStringLiteral("(未关联数据源)"));
    EXPECT_EQ(canvas.Repaints, 0);
}

TEST_F(PropModel, EntriesAndLabelText) {
    auto& combo = Add<TKxComboBox>(ikComboBox);
    combo.Items = {"old"};
    TProp& items = Prop(combo, "下拉列表");
    dialogs.ExpectExec([](QDialog& d) {
        auto& dlg = dynamic_cast<TfrmDropdownList&>(d);
        EXPECT_EQ(dlg.mmDropdownList->toPlainText(), QStringLiteral("old"));
        dlg.mmDropdownList->setPlainText(QStringLiteral("a\n\nb"));
        dlg.btnOk->click();
        return dlg.result();
    });
    items.Edit();
    EXPECT_EQ(combo.Items, (QList<QByteArray>{"a", "", "b"}));
    EXPECT_EQ(items.Value, QString());
    dialogs.ExpectExec(2);
    items.Edit();
    EXPECT_EQ(combo.Items.size(), 3);
    EXPECT_EQ(canvas.Repaints, 0);

    // The label's text keeps what the dialog leaves untouched, byte for byte.
    auto& label = Add<TKxLabel>(ikLabel);
    label.Caption = QByteArray("\xB8\xB6\xBF\xEE\r\n\x81");
    TProp& caption = Prop(label, "内容");
    dialogs.ExpectExec([](QDialog& d) {
        auto& dlg = dynamic_cast<TfrmInputText&>(d);
        dlg.btnOk->click();
        return dlg.result();
    });
    caption.Edit();
    EXPECT_EQ(label.Caption, QByteArray("\xB8\xB6\xBF\xEE\r\n\x81"));
    EXPECT_EQ(canvas.Repaints, 1);
    dialogs.ExpectExec(2);
    caption.Edit();
    EXPECT_EQ(canvas.Repaints, 1);
    caption.SetValue(QStringLiteral("收款"));
    EXPECT_EQ(label.Caption, Gbk("收款"));
}

TEST_F(PropModel, PictureFile) {
    auto& picture = Add<TKxPicture>(ikPicture);
    TProp& p = Prop(picture, "文件");
    EXPECT_EQ(p.Value, QStringLiteral("JPEG图片"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seal.jpg"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(path, "JPEG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();

    dialogs.ExpectOpenFile(path);
    p.Edit();
    const auto& call = dialogs.Calls().back();
    EXPECT_EQ(call.filter, QStringLiteral("jpg 文件|*.jpg|jpeg 文件|*.jpeg"));
    EXPECT_EQ(call.defaultExt, QStringLiteral("*.jpg"));
    EXPECT_EQ(call.filterIndex, 0);
    EXPECT_EQ(picture.Data, kx::ToQByteArray(kx::Base64Encode(kx::View(jpeg))));
    EXPECT_EQ(picture.Data.split('\n').first().size(), 77); // 76 characters and CR
    EXPECT_EQ(picture.Image.size(), QSize(40, 30));
    EXPECT_EQ(canvas.Repaints, 1);

    dialogs.ExpectOpenFile(dir.filePath(QStringLiteral("missing.jpg")));
    try {
        p.Edit();
        ADD_FAILURE() << "a missing file was read";
    } catch (const TPropRefused& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("打开文件失败：\r\n")));
    }
    dialogs.ExpectOpenFile(QString()); // cancel
    p.Edit();
    EXPECT_EQ(picture.Image.size(), QSize(40, 30));
    EXPECT_EQ(canvas.Repaints, 1);
    EXPECT_EQ(p.Value, QStringLiteral("JPEG图片"));
}

TEST_F(PropModel, LineSpaceAndStretchAreNotStored) {
    auto& label = Add<TKxLabel>(ikLabel);
    auto& picture = Add<TKxPicture>(ikPicture);
    Prop(label, "行间距").SetValue(QStringLiteral("20"));
    Prop(picture, "缩放").SetValue(QStringLiteral("是"));
    EXPECT_EQ(label.LineSpace, 20);
    EXPECT_EQ(picture.Stretch, 1);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    canvas.SaveToStream(buffer);
    buffer.seek(0);
    ASSERT_TRUE(canvas.LoadFromStream(buffer));
    EXPECT_EQ(dynamic_cast<TKxLabel&>(*canvas.Items(0)).LineSpace, 0);
    EXPECT_EQ(dynamic_cast<TKxPicture&>(*canvas.Items(1)).Stretch, 0);
}

TEST_F(PropModel, KindsFixtureHoldsTheDefaultsOfNewItems) {
    ASSERT_TRUE(canvas.LoadFromFile(QStringLiteral(KX_FIXTURE_DIR "/kinds.tpl")));
    ASSERT_EQ(canvas.ItemCount(), 13);
    for (int kind = 0; kind < kKxItemKindCount; ++kind) {
        TKxItem& loaded = *canvas.Items(kind);
        ASSERT_EQ(loaded.Kind(), kind);
        std::unique_ptr<TKxItem> fresh = CreateItem(TKxItemKind(kind));
        fresh->SetBounds(QPoint(loaded.Left, loaded.Top), loaded.Width, loaded.Height);
        VisitItem(*fresh, [&](auto& it) {
            if constexpr (KxRecordedItem<decltype(it)>)
                it.Name = *ItemName(loaded);
            if constexpr (requires { it.PartWidth1; })
                it.Value = dynamic_cast<TKxDate&>(loaded).Value;
        });
        kx::ByteWriter a, b;
        loaded.SaveToStream(a);
        fresh->SaveToStream(b);
        EXPECT_EQ(a.data(), b.data()) << kind;
    }
}

} // namespace
