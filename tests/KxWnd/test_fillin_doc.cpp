// The headless fill-in document: loading, input order, values and formula recalculation.
#include "untKxFillInDoc.h"

#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QByteArray G(const char* utf8) {
    return kx::ToQByteArray(*kx::Utf8ToCp936(utf8));
}

// Base fixture plus formula lines, each ended by CR LF.
QByteArray WithLines(const char* fixture, std::initializer_list<const char*> lines) {
    QByteArray data = Fixture(fixture);
    for (const char* l : lines)
        data += G(l) + "\r\n";
    return data;
}

QByteArray Value(const TKxFillInDoc& doc, const QByteArray& name) {
    TKxPrintRecord list;
    doc.GetItemValues(list);
    for (const TKxItemValue& v : list)
        if (v.Name == name)
            return v.Value;
    ADD_FAILURE() << "no item " << name.toStdString();
    return {};
}

TKxPrintRecord Record(std::initializer_list<std::pair<const char*, const char*>> values) {
    TKxPrintRecord r;
    for (const auto& [n, v] : values)
        r.push_back({3, G(n), G(v), {}});
    return r;
}

QList<QByteArray> Names(const std::vector<TKxItem*>& items) {
    QList<QByteArray> names;
    for (const TKxItem* i : items)
        names.append(*ItemName(*i));
    return names;
}

class FillInDoc : public testing::Test {
protected:
    kx::FixedClock clock{kx::EncodeDateTime(2008, 1, 5, 10, 30)};
    TKxFillInDoc doc;
};

// Each bad file is loaded over a freshly loaded background template, so every case starts from the
// same page. The asserts show that a refused stream keeps that page's size and background colour,
// and the page stays non-empty, but its items, formulas, picture and input order are dropped.
TEST_F(FillInDoc, BadTemplatesLeaveAnEmptyPage) {
    for (const char* bad : {"bad_magic.tpl", "bad_kind13.tpl", "bad_count.tpl", "bad_picsize.tpl",
                            "bad_truncated.tpl", "bad_page0.tpl", "bad_bmp.tpl"}) {
        ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_bg.tpl")));
        ASSERT_EQ(doc.PageWidth(), 400);
        QString message;
        EXPECT_FALSE(doc.LoadFromStream(Fixture(bad), &message)) << bad;
        EXPECT_EQ(message, QStringLiteral("文件格式不正确!")) << bad;
        EXPECT_FALSE(doc.Empty()) << bad;
        EXPECT_EQ(doc.ItemCount(), 0) << bad;
        EXPECT_TRUE(doc.ExpList().isEmpty()) << bad;
        EXPECT_FALSE(doc.HasPicture()) << bad;
        EXPECT_TRUE(doc.InputOrderList().empty()) << bad;
        EXPECT_EQ(doc.PageWidth(), 400) << bad;
        EXPECT_EQ(doc.PageHeight(), 300) << bad;
        EXPECT_EQ(doc.BkColor(), 0x00C0FFC0u) << bad;
    }
}

// Unlike a refused stream, a file that cannot be read (a missing path, or a directory) leaves the
// document empty.
TEST_F(FillInDoc, UnreadableFilesCloseTheTemplate) {
    for (const QString& path : {QStringLiteral("/nonexistent.tpl"), QStringLiteral(KX_FIXTURE_DIR)}) {
        ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_keys.tpl")));
        QString message;
        EXPECT_FALSE(doc.LoadFromFile(path, &message));
        EXPECT_TRUE(message.startsWith(QStringLiteral("打开文件失败：\r\n"))) << message.toStdString();
        // The prefix 打开文件失败：\r\n is 9 characters (6 + 1 + 2), so a longer message means a reason
        // follows it.
        EXPECT_GT(message.size(), 9);
        EXPECT_TRUE(doc.Empty());
        EXPECT_EQ(doc.ItemCount(), 0);
    }
    // With no items left, even index 0 is out of range.
    EXPECT_THROW(doc.GetItem(0), std::out_of_range);
}

TEST_F(FillInDoc, LoadsTemplatesAndFormulaTails) {
    EXPECT_TRUE(doc.LoadFromStream(Fixture("fill_empty.tpl")));
    EXPECT_FALSE(doc.Empty());
    EXPECT_EQ(doc.ItemCount(), 0);

    // The two tails differ only in the CR LF after the last formula; both must yield the same two
    // formulas.
    QByteArray a = Fixture("fill_formulas_base.tpl") + "A=1\r\nB=2\r\n";
    QByteArray b = Fixture("fill_formulas_base.tpl") + "A=1\r\nB=2";
    ASSERT_TRUE(doc.LoadFromStream(a));
    const QList<QByteArray> withBreak = doc.ExpList();
    ASSERT_TRUE(doc.LoadFromStream(b));
    EXPECT_EQ(doc.ExpList(), withBreak);
    EXPECT_EQ(withBreak.size(), 2);

    // Every date shows today after a load, whatever the template holds.
    ASSERT_TRUE(doc.LoadFromFile(QStringLiteral(KX_FIXTURE_DIR "/fill_values.tpl")));
    EXPECT_EQ(Value(doc, "D"), "2008-01-05");
    EXPECT_THROW(doc.GetItem(doc.ItemCount()), std::out_of_range);
    EXPECT_THROW(doc.GetItem(-1), std::out_of_range);
}

TEST_F(FillInDoc, InputOrder) {
    ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_order.tpl")));
    // Orders A2, B1, C1; the read-only edit never enters, the check always does, the label
    // and the picture never do.
    EXPECT_EQ(Names(doc.InputOrderList()), (QList<QByteArray>{"C", "B", "A", "K"}));
    ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_minus1.tpl")));
    EXPECT_EQ(Names(doc.InputOrderList()), (QList<QByteArray>{"C", "B", "A", "K"}));

    // Equal orders come out in reverse of their input order. Here c (0) is first, then a, b and d
    // (all 1) come back as d, b, a. This matches the fixture order above, where B1 and C1 come out
    // as C, B.
    TKxEdit a, b, c, d;
    TTabOrdAr pairs{{&a, 1}, {&b, 1}, {&c, 0}, {&d, 1}};
    SortTabOrdAr(pairs);
    EXPECT_EQ(pairs[0].Item, &c);
    EXPECT_EQ(pairs[1].Item, &d);
    EXPECT_EQ(pairs[2].Item, &b);
    EXPECT_EQ(pairs[3].Item, &a);
}

TEST_F(FillInDoc, ValuesLeaveClearAndReturn) {
    ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_values.tpl")));
    TKxPrintRecord got;
    doc.GetItemValues(got);
    // The record holds one entry per value item, in the same order as the rows table below.
    ASSERT_EQ(got.size(), 10u);
    struct Row {
        std::uint8_t kind;
        const char* name;
        QByteArray value, extra, cleared;
    };
    // The picture's value is its base64 text. It is taken from the read record, so the table
    // compares it with itself.
    const QByteArray jpeg = got[5].Value;
    EXPECT_TRUE(jpeg.startsWith("/9j/"));
    // The cleared column: after ClearValues the barcode keeps its number and the check reads N.
    // Every other value is empty.
    const Row rows[] = {{3, "E", "hello", "", ""},
                        {4, "C", G("张三"), "", ""},
                        {5, "D", "2008-01-05", "", ""},
                        {6, "M", "1234.50", G("万"), ""},
                        {7, "B", "9787302101994", "", "9787302101994"},
                        {8, "P", jpeg, "", ""},
                        {9, "W", "123456", "", ""},
                        {10, "U", "88.00", "", ""},
                        {11, "K", "Y", "", "N"},
                        {12, "Z", "100084", "", ""}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ItemKind, rows[i].kind) << i;
        EXPECT_EQ(got[i].Name, rows[i].name) << i;
        EXPECT_EQ(got[i].Value, rows[i].value) << i;
        EXPECT_EQ(got[i].Extra, rows[i].extra) << i;
    }
    doc.ClearValues();
    TKxPrintRecord cleared;
    doc.GetItemValues(cleared);
    for (std::size_t i = 0; i < cleared.size(); ++i) {
        EXPECT_EQ(cleared[i].Value, rows[i].cleared) << i;
        EXPECT_EQ(cleared[i].Extra, "") << i;
    }
    // Index 2 is the date row. Clearing sets ValueEmpty rather than erasing Value.
    auto& date = static_cast<TKxDate&>(doc.GetItem(2));
    EXPECT_TRUE(date.ValueEmpty);
    EXPECT_EQ(date.Value, 39452.0); // the date itself is kept
    EXPECT_TRUE(static_cast<TKxPicture&>(doc.GetItem(5)).Image.isNull());

    // Writing the first record back restores every value and extra, and decodes the picture image
    // again.
    doc.SetItemValues(got);
    TKxPrintRecord back;
    doc.GetItemValues(back);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(back[i].Value, got[i].Value) << i;
        EXPECT_EQ(back[i].Extra, got[i].Extra) << i;
    }
    EXPECT_FALSE(static_cast<TKxPicture&>(doc.GetItem(5)).Image.isNull());
}

TEST_F(FillInDoc, SetItemValuesRules) {
    ASSERT_TRUE(doc.LoadFromStream(WithLines("fill_formulas_base.tpl", {"T=A"})));
    // The first record of a name wins; its kind is not looked at; an item named in no record
    // ends empty and the formulas are recomputed from the cleared values.
    doc.SetItemValues({{3, "A", "1", ""}, {3, "A", "2", ""}, {9, "B", "b", ""}});
    EXPECT_EQ(Value(doc, "A"), "1");
    EXPECT_EQ(Value(doc, "B"), "b");
    EXPECT_EQ(Value(doc, "T"), "1");
    // The record names neither A nor T, so both are cleared, and T=A then recomputes to empty.
    doc.SetItemValues({{3, "N", "5", ""}});
    EXPECT_EQ(Value(doc, "A"), "");
    EXPECT_EQ(Value(doc, "T"), "");

    // A refused value raises: earlier items are set, later ones cleared, nothing recomputed.
    doc.SetItemValues({{3, "A", "x", ""}, {3, "Qty", "3", ""}});
    EXPECT_THROW(doc.SetItemValues({{3, "A", "y", ""}, {3, "CD", "abc", ""}, {6, "Amt", "4", ""}}),
                 KxConvertError);
    EXPECT_EQ(Value(doc, "A"), "y");
    EXPECT_EQ(Value(doc, "Amt"), "");
    EXPECT_EQ(Value(doc, "T"), ""); // cleared, and not recomputed
    // This check runs only when a default currency item refuses a negative amount.
    TKxCurrency probe;
    probe.Value = "-5";
    if (!probe.ValueFits()) {
        EXPECT_THROW(doc.SetItemValues({{3, "A", "z", ""}, {6, "Amt", "-5", ""}}), KxAmountError);
        EXPECT_EQ(Value(doc, "A"), "z");
        EXPECT_EQ(Value(doc, "T"), "");
    }

    // Extra switches the limitation column on.
    auto* amt = static_cast<TKxCurrency*>(doc.FindItemByName("Amt"));
    ASSERT_NE(amt, nullptr);
    EXPECT_FALSE(amt->ShowLimitation);
    // A non-empty Extra becomes the Limitation text. The value is stored with two decimals, so
    // "12" becomes "12.00".
    doc.SetItemValues({{6, "Amt", "12", G("万")}});
    EXPECT_TRUE(amt->ShowLimitation);
    EXPECT_EQ(amt->Limitation, G("万"));
    EXPECT_EQ(amt->Value, "12.00");

    auto* check = static_cast<TKxCheck*>(doc.FindItemByName("K"));
    for (const char* yes : {"y", "Y", "yes", "Yes", "YES", "勾选", "是"}) {
        doc.SetItemValues({{11, "K", G(yes), ""}});
        EXPECT_TRUE(check->Checked) << yes;
    }
    // Matching takes no trimming ("Y " fails), and "1" and "TRUE" are not yes words.
    for (const char* no : {"N", "否", "1", "TRUE", "", "Y "}) {
        doc.SetItemValues({{11, "K", G(no), ""}});
        EXPECT_FALSE(check->Checked) << no;
    }
}

// values go in as kind-3 records, lines become the formula tail, and expected is read back by
// name.
struct RecalcCase {
    std::vector<std::pair<const char*, const char*>> values;
    std::initializer_list<const char*> lines;
    std::vector<std::pair<const char*, const char*>> expected;
};

TEST_F(FillInDoc, Recalculation) {
    // Formulas run in the listed order. With A=5, "B=A+1" before "A=1" gives B=6; the reverse
    // gives 2. 7/2 is integer division (3), while a float operand gives 3.5. 2147483647+1 wraps to
    // -2147483648. A failing line (division by zero, overflow) leaves its target as set and the
    // next line still runs. References ignore case ("T=a"), but a left side "t" does not assign to
    // T. A non-numeric value counts as 0 in arithmetic, and SUM assigns nothing.
    const RecalcCase cases[] = {
        {{{"A", "5"}}, {"A=1", "B=A+1"}, {{"A", "1"}, {"B", "2"}}},
        {{{"A", "5"}}, {"B=A+1", "A=1"}, {{"B", "6"}, {"A", "1"}}},
        {{{"A", "3"}, {"B", "2"}, {"CD", "7"}}, {"CE=A>B", "CD=A>B"}, {{"CE", "TRUE"}, {"CD", "7"}}},
        {{{"A", "7"}}, {"N=7/2", "M=7/2.0", "T=A/2"}, {{"N", "3"}, {"M", "3.5"}, {"T", "3.5"}}},
        {{}, {"N=0.1+0.2"}, {{"N", "0.3"}}},
        {{}, {"N=1/3.0"}, {{"N", "0.333333333333333"}}},
        {{}, {"N=100/3.0"}, {{"N", "33.3333333333333"}}},
        {{}, {"N=2147483647+1"}, {{"N", "-2147483648"}}},
        {{{"N", "5"}}, {"N=1/0", "M=2"}, {{"N", "5"}, {"M", "2"}}},
        {{{"N", "5"}}, {"N=(0-2147483647-1)/(0-1)"}, {{"N", "5"}}},
        {{{"N", "5"}}, {"N=1.0E300*1.0E300"}, {{"N", "5"}}},
        {{{"A", "abc"}}, {"T=A"}, {{"T", "abc"}}},
        {{{"A", "abc"}}, {"T=a"}, {{"T", "abc"}}},
        {{{"A", "abc"}, {"T", "t"}}, {"t=A"}, {{"T", "t"}}},
        {{{"A", "abc"}}, {"N=A+1"}, {{"N", "1"}}},
        {{{"A", "abc"}, {"S", "s"}}, {"S=SUM(A)"}, {{"S", "s"}}},
        {{{"T", "x"}}, {" T=1", "T =1", "T+1"}, {{"T", "x"}, {"", ""}}},
        {{{"Price", "12.50"}, {"Qty", "3"}}, {"Amt=Price*Qty"}, {{"Amt", "37.50"}}},
        {{{"D1", "2008-01-05"}}, {"T=D1"}, {{"T", "2008-01-05"}}},
        {{{"D1", "2008-01-05"}, {"D2", "2008-01-15"}}, {"Days=D2-D1"}, {{"Days", "10"}}},
        {{{"K", "Y"}}, {"T=K", "N=K+0"}, {{"T", "TRUE"}, {"N", "1"}}},
        {{{"单价", "12.50"}}, {"总额=单价*2"}, {{"总额", "25"}}},
    };
    // Each case reloads the template, so no value carries over from the case before.
    for (const RecalcCase& c : cases) {
        ASSERT_TRUE(doc.LoadFromStream(WithLines("fill_formulas_base.tpl", c.lines)));
        TKxPrintRecord r = Record({});
        for (const auto& [n, v] : c.values)
            r.push_back({3, G(n), G(v), {}});
        doc.SetItemValues(r);
        for (const auto& [n, v] : c.expected)
            EXPECT_EQ(Value(doc, G(n)), G(v)) << *c.lines.begin() << " -> " << n;
    }

    // A comparison assigned to a check sets or clears Checked: 3>2 checks it, 1>2 unchecks it.
    ASSERT_TRUE(doc.LoadFromStream(WithLines("fill_formulas_base.tpl", {"C=A>B"})));
    auto* c = static_cast<TKxCheck*>(doc.FindItemByName("C"));
    doc.SetItemValues(Record({{"A", "3"}, {"B", "2"}}));
    EXPECT_TRUE(c->Checked);
    doc.SetItemValues(Record({{"A", "1"}, {"B", "2"}}));
    EXPECT_FALSE(c->Checked);

    struct CheckCase {
        const char* before;
        const char* line;
        bool after;
    };
    // 2 checks K and 0.0 unchecks it. "K=XYZ" leaves a checked K checked.
    for (const CheckCase& k :
         {CheckCase{"N", "K=2", true}, CheckCase{"Y", "K=0.0", false}, CheckCase{"Y", "K=XYZ", true}}) {
        ASSERT_TRUE(doc.LoadFromStream(WithLines("fill_formulas_base.tpl", {k.line})));
        doc.SetItemValues({{11, "K", k.before, ""}});
        EXPECT_EQ(static_cast<TKxCheck*>(doc.FindItemByName("K"))->Checked != 0, k.after) << k.line;
    }

    // More lines than items: every one is evaluated.
    QByteArray many = Fixture("fill_dupnames.tpl");
    // 59 lines here and one more below make 60 lines of T=T+1. Starting from 0, T reaching 60
    // shows each line ran exactly once, in order.
    for (int i = 0; i < 59; ++i)
        many += "T=T+1\r\n";
    many += "T=T+1\r\n";
    ASSERT_TRUE(doc.LoadFromStream(many));
    doc.SetItemValues({{3, "T", "0", ""}});
    EXPECT_EQ(Value(doc, "T"), "60");
    // The calculator has no functions registered.
    EXPECT_EQ(doc.Calculator().Functions.Count(), 0);
}

TEST_F(FillInDoc, DuplicateNamesReadLastWriteFirst) {
    ASSERT_TRUE(doc.LoadFromStream(WithLines("fill_dupnames.tpl", {"T=A", "A=9"})));
    // Both edits named A take "1".
    doc.SetItemValues({{3, "A", "1", ""}});
    // Both edits named A take the first record; make them differ by hand.
    static_cast<TKxEdit&>(doc.GetItem(1)).Value = "2";
    // T=A reads the last item named A (index 1, "2"). A=9 writes only the first (index 0), so
    // index 1 keeps "2".
    doc.Recalculate();
    EXPECT_EQ(Value(doc, "T"), "2");
    EXPECT_EQ(static_cast<TKxEdit&>(doc.GetItem(0)).Value, "9");
    EXPECT_EQ(static_cast<TKxEdit&>(doc.GetItem(1)).Value, "2");
}

TEST_F(FillInDoc, FloatTextIsPercent15g) {
    ASSERT_TRUE(doc.LoadFromStream(Fixture("fill_formulas_base.tpl")));
    // A fixed seed makes every run draw the same 10000 formulas.
    std::mt19937 rng(20080105);
    std::uniform_int_distribution<int> cents(1, 9999999);
    const char ops[] = {'+', '-', '*', '/'};
    int checked = 0;
    for (int i = 0; i < 10000; ++i) {
        // Each operand takes two draws: the integer part is cents/100 and the fraction is always
        // two digits, 10 to 99. For example, 1234567 gives 12345.
        const QByteArray a =
            QByteArray::number(cents(rng) / 100) + "." + QByteArray::number(10 + cents(rng) % 90);
        const QByteArray b =
            QByteArray::number(cents(rng) / 100) + "." + QByteArray::number(10 + cents(rng) % 90);
        const char op = ops[i % 4];
        const QByteArray line = "N=" + a + op + b;
        const double x = a.toDouble(), y = b.toDouble();
        const double v = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
        // Outside 1e-4 <= |v| < 1e15, %.15g switches to exponent form. Those results, and zero,
        // are skipped.
        if (!(std::abs(v) >= 1e-4 && std::abs(v) < 1e15))
            continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", v);
        ASSERT_EQ(doc.EvalFormula(line), QByteArray(expected)) << line.toStdString();
        ++checked;
    }
    // At least 9000 of the 10000 draws must be checked, so skipping cannot hollow out the test.
    EXPECT_GT(checked, 9000);
}

TEST_F(FillInDoc, AmountRefusals) {
    TKxEdit capitals;
    capitals.OnlyDigit = 1;
    capitals.AutoUpper = 1;
    capitals.Decimal = 2;
    // With AutoUpper and two decimals, up to 12 integer digits are accepted. A 13-digit amount and
    // any negative are refused, and the last accepted value stays.
    SetCheckedValue(capitals, "999999999999.99");
    EXPECT_THROW(SetCheckedValue(capitals, "1000000000000"), KxAmountError);
    EXPECT_THROW(SetCheckedValue(capitals, "-1"), KxAmountError);
    EXPECT_EQ(capitals.Value, "999999999999.99");
    TKxCurrency columns;
    columns.High = 6; // 万 .. 分: seven columns
    columns.Low = 0;
    // Seven columns less two decimal cells leave five integer digits. So 99999.99 fits, while
    // 123456.78 needs six.
    SetCheckedValue(columns, "99999.99");
    EXPECT_THROW(SetCheckedValue(columns, "123456.78"), KxAmountError);
    EXPECT_THROW(SetCheckedValue(columns, "-5"), KxAmountError);
    EXPECT_EQ(columns.Value, "99999.99");
    TKxUpperCurrency cells;
    cells.High = 2;
    cells.Low = 0;
    // The refused amount is not stored, so the item stays empty.
    EXPECT_THROW(SetCheckedValue(cells, "12"), KxAmountError);
    EXPECT_EQ(cells.Value, "");
    TKxEdit digits;
    digits.OnlyDigit = 1;
    digits.AutoUpper = 0;
    // Without AutoUpper a negative is accepted and stored with two decimals.
    SetCheckedValue(digits, "-1");
    EXPECT_EQ(digits.Value, "-1.00");
}

} // namespace
