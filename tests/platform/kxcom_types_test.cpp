// kxcom's value types: GUIDs, variants and their conversions, text and automation colours.
#include "kx/kxcom.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

using namespace kxcom;

// A dispatch object that counts its references and is never deleted by them.
class Counted final : public IDispatch {
public:
    // Answers only what InterfaceMatches<IDispatch> accepts and sets *out to null for anything
    // else. A successful query adds a reference, which is why converting this object from IUnknown
    // to IDispatch goes through refs.
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
        *out = InterfaceMatches<IDispatch>(iid) ? static_cast<IDispatch*>(this) : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // AddRef and Release only move the counter, and no count, zero included, deletes the object.
    // The object can therefore live on the stack while variants take and drop references to it.
    std::uint32_t AddRef() noexcept override { return ++refs; }
    std::uint32_t Release() noexcept override { return --refs; }
    // Rejects every name, and Invoke succeeds without doing anything. The tests need the object
    // only as a dispatch pointer.
    HRESULT GetIDsOfNames(const Bstr&, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, std::uint16_t, const Variant*, std::uint32_t, Variant*, ExcepInfo*,
                   std::uint32_t*) noexcept override {
        return S_OK;
    }
    // Starts at 1 for the test's own hold on the object, so when every variant is gone the
    // expected count is 1 again.
    std::uint32_t refs = 1;
};

// An object without IDispatch.
class PlainUnknown final : public IUnknown {
public:
    // Answers only the IUnknown IID and adds no reference. Every query for IDispatch fails, which
    // is what makes the conversions from this object to VT_DISPATCH return DISP_E_TYPEMISMATCH.
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
        *out = iid == IUnknown::kIid ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed because this object lives in the test's stack frame and its count is
    // never checked.
    std::uint32_t AddRef() noexcept override { return 2; }
    std::uint32_t Release() noexcept override { return 1; }
};

// Parse accepts the braced 8-4-4-4-12 hex form in either letter case, while ToString writes upper
// case. A parsed mixed-case GUID therefore formats in the upper-case spelling. data4 holds the
// last two groups as eight bytes, so byte 0 is 0x82 from "8263" and byte 7 is 0x35 from "dd35".
TEST(KxcomGuid, ParsesAndFormatsTheRegistrySpelling) {
    const std::optional<Guid> g = Guid::Parse("{65203a61-1682-48A7-8263-16c31a76dd35}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->data1, 0x65203A61u);
    EXPECT_EQ(g->data2, 0x1682);
    EXPECT_EQ(g->data3, 0x48A7);
    EXPECT_EQ(g->data4[0], 0x82);
    EXPECT_EQ(g->data4[7], 0x35);
    EXPECT_EQ(g->ToString(), "{65203A61-1682-48A7-8263-16C31A76DD35}");
    EXPECT_EQ(*g, GuidLiteral("{65203A61-1682-48A7-8263-16C31A76DD35}"));
    EXPECT_EQ(IUnknown::kIid.ToString(), "{00000000-0000-0000-C000-000000000046}");

    // Each string breaks one rule: no braces, one digit short, one digit too many, '+' in place of
    // a hyphen, a non-hex 'G', parentheses, a space inside the closing brace, and empty text.
    for (const char* bad :
         {"65203A61-1682-48A7-8263-16C31A76DD35", "{65203A61-1682-48A7-8263-16C31A76DD3}",
          "{65203A61-1682-48A7-8263-16C31A76DD355}", "{65203A61-1682-48A7+8263-16C31A76DD35}",
          "{65203A6G-1682-48A7-8263-16C31A76DD35}", "(65203A61-1682-48A7-8263-16C31A76DD35)",
          "{65203A61-1682-48A7-8263-16C31A76DD35 }", ""})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

// Dispatch adds a reference (1 to 2) and a copy adds one more. A move hands the reference over and
// leaves the source empty, and overwriting with an integer drops it. When the scope closes, the
// destructors bring refs back to 1.
TEST(KxcomVariant, CopiesHoldReferencesAndValuesCompare) {
    Counted obj;
    {
        Variant a = Variant::Dispatch(&obj);
        EXPECT_EQ(obj.refs, 2u);
        Variant b = a;
        EXPECT_EQ(obj.refs, 3u);
        Variant c = std::move(b);
        EXPECT_EQ(obj.refs, 3u);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.dispatch(), &obj);
        EXPECT_EQ(a, c);
        c = Variant::I4(1);
        EXPECT_EQ(obj.refs, 2u);
        a = a; // self-assignment keeps the reference
        EXPECT_EQ(obj.refs, 2u);
    }
    EXPECT_EQ(obj.refs, 1u);

    // A true boolean is stored as -1 (all bits set), and the rows below that convert true to I2
    // and to BSTR depend on this.
    EXPECT_EQ(Variant::Bool(true).boolVal(), -1);
    EXPECT_EQ(Variant::Bool(false).boolVal(), 0);
    // Equality compares the type tag as well as the value, so I2(1) and I4(1) are unequal.
    EXPECT_NE(Variant::I2(1), Variant::I4(1));
    EXPECT_EQ(Variant::UI4(0x80000005u).ui4(), 0x80000005u);
    Bstr text = u"x";
    // The variant stores the address of the caller's Bstr, so bstrRef() returns that same pointer.
    EXPECT_EQ(Variant::StrRef(&text).bstrRef(), &text);
}

// One row per conversion rule.
TEST(KxcomVariant, ConversionTable) {
    Counted obj;
    PlainUnknown plain;
    // The NaN row checks that a value with no integer result is reported as overflow, not as a
    // mismatch.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bstr byref = u"12";
    // A row whose out is default-constructed ({}) is expected to fail, and its output is not
    // compared.
    struct Row {
        Variant in;
        VARTYPE to;
        HRESULT hr;
        Variant out;
    };
    // Doubles round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while 32767.5 would
    // give 32768 and overflow I2. Strings may have surrounding blanks and one sign, and must hold
    // ASCII decimal digits only. To UI4, signed values keep their bit pattern, so -2147483643
    // becomes 0x80000005. An empty variant becomes 0, false, "" or a null pointer. Text of digits
    // converts to a boolean as nonzero, even when it is too long for any integer.
    const Row rows[] = {
        // to I2 and I4
        {Variant::I4(32767), VT_I2, S_OK, Variant::I2(32767)},
        {Variant::I4(32768), VT_I2, DISP_E_OVERFLOW, {}},
        {Variant::I4(-32769), VT_I2, DISP_E_OVERFLOW, {}},
        {Variant::UI4(5), VT_I2, S_OK, Variant::I2(5)},
        {Variant::Bool(true), VT_I2, S_OK, Variant::I2(-1)},
        {Variant::R8(2.5), VT_I2, S_OK, Variant::I2(2)},
        {Variant::R8(3.5), VT_I2, S_OK, Variant::I2(4)},
        {Variant::R8(-2.5), VT_I2, S_OK, Variant::I2(-2)},
        {Variant::R8(32767.5), VT_I2, DISP_E_OVERFLOW, {}},
        {Variant::R8(nan), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant::Str(u" -12\t"), VT_I2, S_OK, Variant::I2(-12)},
        {Variant::Str(u"+7"), VT_I4, S_OK, Variant::I4(7)},
        {Variant::Str(u"1.5"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u"１２"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u"99999"), VT_I2, DISP_E_OVERFLOW, {}},
        {Variant::Str(u"-2147483648"), VT_I4, S_OK, Variant::I4(std::numeric_limits<std::int32_t>::min())},
        {Variant::Str(u"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant::Str(u"99999999999999999999"), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant::UI4(0x80000005u), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant::R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
        {Variant(), VT_I4, S_OK, Variant::I4(0)},
        {Variant::Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::Dispatch(&obj), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Variant::StrRef(&byref), VT_I4, S_OK, Variant::I4(12)},
        // to UI4 (OLE_COLOR): signed values by bit pattern
        {Variant::I4(-2147483643), VT_UI4, S_OK, Variant::UI4(0x80000005u)},
        {Variant::I2(-1), VT_UI4, S_OK, Variant::UI4(0xFFFFFFFFu)},
        {Variant::R8(4294967295.0), VT_UI4, S_OK, Variant::UI4(0xFFFFFFFFu)},
        {Variant::R8(4294967296.0), VT_UI4, DISP_E_OVERFLOW, {}},
        {Variant::R8(-1), VT_UI4, DISP_E_OVERFLOW, {}},
        {Variant::Str(u"4294967295"), VT_UI4, S_OK, Variant::UI4(0xFFFFFFFFu)},
        {Variant::Str(u"-2147483643"), VT_UI4, S_OK, Variant::UI4(0x80000005u)},
        {Variant::Str(u"4294967296"), VT_UI4, DISP_E_OVERFLOW, {}},
        {Variant::Str(u"0x10"), VT_UI4, DISP_E_TYPEMISMATCH, {}},
        {Variant(), VT_UI4, S_OK, Variant::UI4(0)},
        {Variant::Unknown(&plain), VT_UI4, DISP_E_TYPEMISMATCH, {}},
        // to BOOL
        {Variant::I4(5), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::UI4(0), VT_BOOL, S_OK, Variant::Bool(false)},
        {Variant::R8(0.1), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::Str(u"TRUE"), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::Str(u" false "), VT_BOOL, S_OK, Variant::Bool(false)},
        {Variant::Str(u"0"), VT_BOOL, S_OK, Variant::Bool(false)},
        {Variant::Str(u"-3"), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::Str(u"99999999999999999999"), VT_BOOL, S_OK, Variant::Bool(true)},
        {Variant::Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {Variant(), VT_BOOL, S_OK, Variant::Bool(false)},
        {Variant::Error(E_FAIL), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        // to BSTR
        {Variant::I2(-5), VT_BSTR, S_OK, Variant::Str(u"-5")},
        {Variant::UI4(0x80000005u), VT_BSTR, S_OK, Variant::Str(u"2147483653")},
        {Variant::Bool(true), VT_BSTR, S_OK, Variant::Str(u"-1")},
        {Variant::R8(0.1), VT_BSTR, S_OK, Variant::Str(u"0.1")},
        {Variant::R8(1.5), VT_BSTR, S_OK, Variant::Str(u"1.5")},
        {Variant::R8(1e20), VT_BSTR, S_OK, Variant::Str(u"1e+20")},
        {Variant(), VT_BSTR, S_OK, Variant::Str(u"")},
        {Variant::StrRef(&byref), VT_BSTR, S_OK, Variant::Str(u"12")},
        {Variant::Dispatch(&obj), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {Variant::Error(E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        // to objects
        {Variant::Dispatch(&obj), VT_DISPATCH, S_OK, Variant::Dispatch(&obj)},
        {Variant::Unknown(static_cast<IUnknown*>(&obj)), VT_DISPATCH, S_OK, Variant::Dispatch(&obj)},
        {Variant::Unknown(&plain), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {Variant(), VT_DISPATCH, S_OK, Variant::Dispatch(nullptr)},
        {Variant::I4(0), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {Variant::Str(u""), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
        {Variant::Dispatch(&obj), VT_UNKNOWN, S_OK, Variant::Unknown(&obj)},
        {Variant(), VT_UNKNOWN, S_OK, Variant::Unknown(nullptr)},
        // to R8, and the in-out text
        {Variant::Str(u" 1.5e1 "), VT_R8, S_OK, Variant::R8(15)},
        {Variant::Str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Variant::StrRef(&byref), VT_BYREF_BSTR, S_OK, Variant::StrRef(&byref)},
        {Variant::Str(u"x"), VT_BYREF_BSTR, DISP_E_TYPEMISMATCH, {}},
        {Variant::I4(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
    };
    // Conversions never follow the process locale (Qt sets it from the environment).
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    int i = 0;
    for (const Row& row : rows) {
        // The output is preset to I4(-99) so that a conversion which fails yet still writes to it
        // is caught.
        Variant out = Variant::I4(-99);
        EXPECT_EQ(ChangeType(row.in, row.to, out), row.hr) << "row " << i;
        if (row.hr == S_OK)
            EXPECT_EQ(out, row.out) << "row " << i;
        else
            EXPECT_EQ(out, Variant::I4(-99)) << "row " << i << " changed the output";
        ++i;
    }
    // setlocale returns null when the German locale is not installed. Then nothing changed, and
    // only a locale that was actually switched is set back to "C".
    if (numeric)
        std::setlocale(LC_NUMERIC, "C");
}

// Converting text to a Bstr and back must keep a character outside the BMP, which takes a
// surrogate pair in UTF-16. In the broken input each of the three bad bytes becomes one U+FFFD,
// and a lone high surrogate comes out as the UTF-8 form of U+FFFD. HresultText writes the code as
// 0x followed by eight hex digits.
TEST(KxcomText, Utf8AndBstrRoundTripAndRepairBrokenSequences) {
    const std::string text = "无效的参数 a\U0001F600";
    EXPECT_EQ(Utf8ToBstr(text), u"无效的参数 a\U0001F600");
    EXPECT_EQ(BstrToUtf8(Utf8ToBstr(text)), text);
    EXPECT_EQ(Utf8ToBstr("a\xFF\xE6\x97"), u"a\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(BstrToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(HresultText(REGDB_E_CLASSNOTREG), "0x80040154");
}

TEST(KxcomXmlDocument, TheWrapperAnswersTheCallersDocument) {
    int storage = 0;
    // The wrapper only stores and returns the pointer, so any address will do.
    auto* doc = reinterpret_cast<xmlDoc*>(&storage); // never dereferenced
    const ComPtr<IKxXmlDomDocument> wrapped = WrapXmlDocument(doc);
    // A control gets it as an IUnknown and asks for the document interface.
    const auto asked = ComPtr<IUnknown>(wrapped).As<IKxXmlDomDocument>();
    ASSERT_TRUE(asked);
    xmlDoc* answered = nullptr;
    EXPECT_EQ(asked->Document(&answered), S_OK);
    EXPECT_EQ(answered, doc);
    EXPECT_FALSE(ComPtr<IUnknown>(wrapped).As<IDispatch>());
}

// Values with a zero top byte pass through unchanged, and a top byte of 0x02 is cleared. A top
// byte of 0x80 picks a role from the Active palette group by its low bits, and the result is
// packed blue-green-red. Unmapped indices (0x19, 0x1F), indices out of range (0x100) and other top
// bytes (0x01, 0xFF) give 0.
TEST(KxcomOleColor, PlainColoursPassAndSystemColoursComeFromThePalette) {
    const QPalette pal = QGuiApplication::palette();
    const auto bgr = [&](QPalette::ColorRole role) {
        const QColor c = pal.color(QPalette::Active, role);
        // Red goes in the low byte and blue in the high byte, the layout TranslateOleColor
        // returns.
        return static_cast<std::uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
    };
    const struct {
        std::uint32_t in;
        std::uint32_t out;
    } rows[] = {
        {0x000000FF, 0x000000FF},
        {0x00123456, 0x00123456},
        {0x02123456, 0x00123456},
        {0x80000005, bgr(QPalette::Base)},
        {0x80000010, bgr(QPalette::Dark)},
        {0x80000008, bgr(QPalette::Text)},
        {0x80000018, bgr(QPalette::ToolTipBase)},
        {0x8000001A, bgr(QPalette::Link)},
        {0x8000001E, bgr(QPalette::Window)},
        {0x80000019, 0},
        {0x8000001F, 0},
        {0x80000100, 0},
        {0x01000001, 0},
        {0xFF000000, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(kx::TranslateOleColor(row.in), row.out) << std::hex << row.in;
}

} // namespace
