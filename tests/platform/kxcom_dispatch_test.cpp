// Calls by dispatch id into the test module: the checks of Invoke, errors as EXCEPINFO, events
// through connection points (re-entrant sinks included), and the host's Call and event sink.
#include "KxcomTestSupport.h"

#include "kx/kxcomDispatch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace kxcom;
using namespace kxcomtest;

// Each test starts with the test module registered in a scoped registry and one instance in obj_.
// Members are destroyed in reverse order of declaration, so obj_ goes before registry_.
class KxcomDispatch : public testing::Test {
protected:
    void SetUp() override {
        // Registration must come first. CreateInstance looks the class up in the registry, and an
        // unregistered class answers REGDB_E_CLASSNOTREG, as the module tests show.
        ASSERT_EQ(RunModuleEntry(KXCOM_TESTOBJ, "DllRegisterServer"), S_OK);
        ASSERT_EQ(CreateInstance(kClsid, obj_), S_OK) << LastErrorText();
    }

    ComPtr<IConnectionPoint> Events() {
        const auto container = obj_.As<IConnectionPointContainer>();
        IConnectionPoint* point = nullptr;
        // EXPECT_EQ is used because ASSERT_EQ cannot appear in a function that returns a value. If
        // the lookup fails, point stays null and the caller gets an empty pointer.
        EXPECT_EQ(container->FindConnectionPoint(kEventsIid, &point), S_OK);
        return ComPtr<IConnectionPoint>::Adopt(point);
    }

    ScopedRegistry registry_;
    ComPtr<IDispatch> obj_;
};

// One Invoke case. scode is checked only when hr is DISP_E_EXCEPTION, and argErr only on
// DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
struct InvokeRow {
    const char* what;
    DISPID dispid;
    std::uint16_t flags;
    std::vector<Variant> args;
    HRESULT hr;
    HRESULT scode = S_OK; // with DISP_E_EXCEPTION
    // Position of the bad argument in args as written, in natural order. For example, "1x" sits at
    // args[1] and gives 1.
    std::uint32_t argErr = 0;
};

TEST_F(KxcomDispatch, InvokeChecksThreadMemberFlagsCountAndTypesInOrder) {
    constexpr auto M = DISPATCH_METHOD;
    constexpr auto G = DISPATCH_PROPERTYGET;
    constexpr auto P = DISPATCH_PROPERTYPUT;
    const Variant s = Variant::Str(u"x");
    // kMix takes six arguments, and unfilled slots are EMPTY Variants. Each failing row reports
    // only its one broken slot. For example, 40000 is past the 32767 top of a short in slot 0, and
    // an object handed to the text slot 4 mismatches. The row "put converts" stores I4(12) as
    // text.
    const InvokeRow rows[] = {
        {"get", kText, G, {}, S_OK},
        {"get as method", kText, M, {}, S_OK},
        {"get as method|get", kText, M | G, {}, S_OK},
        {"get with an argument", kText, G, {s}, DISP_E_BADPARAMCOUNT},
        {"put", kText, P, {s}, S_OK},
        {"put without value", kText, P, {}, DISP_E_BADPARAMCOUNT},
        {"put with two values", kText, P, {s, s}, DISP_E_BADPARAMCOUNT},
        {"get of put-only", kValue, G, {}, DISP_E_EXCEPTION, CTL_E_GETNOTSUPPORTED},
        {"put of read-only", kNow, P, {Variant::R8(1)}, DISP_E_EXCEPTION, CTL_E_SETNOTSUPPORTED},
        {"put of a method", kAsk, P, {s}, DISP_E_MEMBERNOTFOUND},
        {"method by get", kAsk, G, {s}, DISP_E_MEMBERNOTFOUND},
        {"no flags", kText, 0, {}, DISP_E_MEMBERNOTFOUND},
        {"unknown member", 99, M, {}, DISP_E_MEMBERNOTFOUND},
        {"method without arguments", kAsk, M, {}, DISP_E_BADPARAMCOUNT},
        {"method with one too many", kFail, M | G, {Variant::I4(0), s}, DISP_E_BADPARAMCOUNT},
        {"short overflows", kMix, M, {Variant::I4(40000), {}, {}, {}, {}, {}}, DISP_E_OVERFLOW, S_OK, 0},
        {"long from text", kMix, M, {{}, Variant::Str(u"1x"), {}, {}, {}, {}}, DISP_E_TYPEMISMATCH, S_OK, 1},
        {"text from object",
         kMix,
         M,
         {{}, {}, {}, {}, Variant::Dispatch(obj_.Get()), {}},
         DISP_E_TYPEMISMATCH,
         S_OK,
         4},
        {"object from long", kMix, M, {{}, {}, {}, {}, {}, Variant::I4(1)}, DISP_E_TYPEMISMATCH, S_OK, 5},
        {"put converts", kText, P, {Variant::I4(12)}, S_OK},
    };
    for (const InvokeRow& row : rows) {
        // result and argErr start at values Invoke would not leave behind. This lets the checks
        // below see that a put cleared result and that a conversion error wrote argErr.
        Variant result = Variant::I4(-1);
        ExcepInfo excep;
        std::uint32_t argErr = 77;
        const HRESULT hr =
            obj_->Invoke(row.dispid, row.flags, row.args.data(), static_cast<std::uint32_t>(row.args.size()),
                         &result, &excep, &argErr);
        EXPECT_EQ(hr, row.hr) << row.what;
        if (hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(excep.scode, row.scode) << row.what;
            EXPECT_EQ(excep.source, u"KxcomTest") << row.what;
        }
        // Only these two codes fill argErr. For other rows the 77 is left unchecked.
        if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
            EXPECT_EQ(argErr, row.argErr) << row.what;
        }
        if (hr == S_OK && row.flags == P) {
            EXPECT_TRUE(result.IsEmpty()) << row.what << ": a put answers EMPTY";
        }
    }
    // The last put stored the converted text.
    EXPECT_EQ(Call(obj_.Get(), kText, DISPATCH_PROPERTYGET), Variant::Str(u"12"));
}

// Shows how each slot converts. " 12 " is trimmed to the short 12, 2.5 becomes the long 2, and
// "TRUE" becomes -1. The fourth slot is printed in hex, so -2147483643 shows its 32 bits as
// 0x80000005. The text slot gets "7", and an EMPTY object reads "null".
TEST_F(KxcomDispatch, ArgumentsArriveConvertedInNaturalOrder) {
    const Variant r = Call(obj_.Get(), kMix, DISPATCH_METHOD,
                           {Variant::Str(u" 12 "), Variant::R8(2.5), Variant::Str(u"TRUE"),
                            Variant::I4(-2147483643), Variant::I4(7), Variant()});
    EXPECT_EQ(r, Variant::Str(u"12|2|-1|0x80000005|7|null"));
    // A UI4 of 3 prints as 0x00000003, and an IUnknown Variant is accepted for the object slot,
    // where it reads "obj".
    const Variant withObject = Call(obj_.Get(), kMix, DISPATCH_METHOD,
                                    {Variant::I2(1), Variant::I4(2), Variant::Bool(false), Variant::UI4(3),
                                     Variant::Str(u"文"), Variant::Unknown(obj_.Get())});
    EXPECT_EQ(withObject, Variant::Str(u"1|2|0|0x00000003|文|obj"));
    // A null result pointer is allowed.
    const Variant arg = Variant::Str(u"y");
    // Every out pointer may be null here: result, EXCEPINFO and argErr.
    EXPECT_EQ(obj_->Invoke(kText, DISPATCH_PROPERTYPUT, &arg, 1, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(KxcomDispatch, ExceptionsOfAMemberBecomeExcepInfoAndNeverCrossTheModule) {
    // Each kind makes kFail fail in its own way. Kinds 0 and 1 both give E_INVALIDARG but carry
    // different descriptions, so the description is checked apart from the scode.
    const struct {
        int kind;
        HRESULT scode;
        Bstr description;
    } rows[] = {
        {0, E_INVALIDARG, u"坏参数"},           {1, E_INVALIDARG, u"无效的参数"},
        {2, E_OUTOFMEMORY, u"内存不足"},        {3, E_FAIL, u"失败了"},
        {4, RPC_E_DISCONNECTED, u"对象已失效"}, {5, E_ACCESSDENIED, u"拒绝"},
        {6, E_UNEXPECTED, u"意外的错误"},
    };
    for (const auto& row : rows) {
        const Variant arg = Variant::I4(row.kind);
        Variant result;
        ExcepInfo excep;
        EXPECT_EQ(obj_->Invoke(kFail, DISPATCH_METHOD, &arg, 1, &result, &excep, nullptr), DISP_E_EXCEPTION);
        EXPECT_EQ(excep.scode, row.scode) << row.kind;
        EXPECT_EQ(excep.source, u"KxcomTest") << row.kind;
        EXPECT_EQ(excep.description, row.description) << row.kind;
    }
    // The host's Call turns the same answer into KxOleError.
    try {
        Call(obj_.Get(), kFail, DISPATCH_METHOD, {Variant::I4(0)});
        ADD_FAILURE() << "no error";
    } catch (const KxOleError& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_EQ(e.scode(), E_INVALIDARG);
        EXPECT_STREQ(e.what(), "坏参数");
    }
    try {
        // kMix needs six arguments and gets one. The error comes without EXCEPINFO, so Call still
        // throws, but with scode S_OK.
        Call(obj_.Get(), kMix, DISPATCH_METHOD, {Variant::I4(0)});
        ADD_FAILURE() << "no error";
    } catch (const KxOleError& e) {
        EXPECT_EQ(e.hr(), DISP_E_BADPARAMCOUNT);
        EXPECT_EQ(e.scode(), S_OK);
    }
    // A null object also comes out as KxOleError and not as a call through null.
    EXPECT_THROW(Call(nullptr, kText, DISPATCH_PROPERTYGET), KxOleError);
}

TEST_F(KxcomDispatch, AnotherThreadIsTurnedAway) {
    HRESULT hr = S_OK;
    // hr is captured by reference and is only read after join. The object answers a thread other
    // than the one that created it with RPC_E_WRONG_THREAD.
    std::thread([&] {
        hr = obj_->Invoke(kText, DISPATCH_PROPERTYGET, nullptr, 0, nullptr, nullptr, nullptr);
    }).join();
    EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
}

TEST_F(KxcomDispatch, NamesIgnoreCase) {
    DISPID id = 0;
    EXPECT_EQ(obj_->GetIDsOfNames(u"text", &id), S_OK);
    EXPECT_EQ(id, kText);
    EXPECT_EQ(obj_->GetIDsOfNames(u"MIX", &id), S_OK);
    EXPECT_EQ(id, kMix);
    // Case is ignored, but the name must still match exactly. One extra letter is
    // DISP_E_UNKNOWNNAME.
    EXPECT_EQ(obj_->GetIDsOfNames(u"Mixx", &id), DISP_E_UNKNOWNNAME);
    // The dispatch interface's own IID gives the same object.
    void* v = nullptr;
    EXPECT_EQ(obj_->QueryInterface(kIid, &v), S_OK);
    // The added reference goes to a temporary ComPtr, as Create does in the module tests. v is
    // then only compared as an address while obj_ keeps the object.
    ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(v));
    EXPECT_EQ(v, obj_.Get());
    EXPECT_EQ(obj_->QueryInterface(IClassFactory::kIid, &v), E_NOINTERFACE);
}

// What the sinks of one test heard, in order.
struct Heard {
    std::vector<std::string> log;
    // Formats "who:arg0", then appends ",text" when arg1 is a BSTR by reference. args[0] is read
    // unconditionally, so every event heard here must carry at least one argument.
    void Add(const std::string& who, std::span<const Variant> args) {
        std::string line = who + ":" + std::to_string(args[0].i4());
        if (args.size() > 1 && args[1].vt() == VT_BYREF_BSTR)
            line += "," + BstrToUtf8(*args[1].bstrRef());
        log.push_back(line);
    }
};

TEST_F(KxcomDispatch, ConnectionPointCookiesOrderAndRefusals) {
    const auto container = obj_.As<IConnectionPointContainer>();
    IConnectionPoint* none = nullptr;
    // The dispatch IID is no event interface. The lookup fails and still writes null to the out
    // pointer.
    EXPECT_EQ(container->FindConnectionPoint(kIid, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    const auto point = Events();
    Guid iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEventsIid);

    Heard heard;
    std::vector<ComPtr<KxEventSink>> sinks;
    std::vector<std::uint32_t> cookies;
    for (const char* who : {"A", "B", "C"}) {
        // who points at a string literal and is captured by value. B writes through the
        // by-reference BSTR, so C, which fires after B, hears the new text, and the object keeps
        // it afterwards.
        sinks.push_back(KxEventSink::Create([&heard, who](DISPID id, std::span<const Variant> args) {
            EXPECT_EQ(id, kChanged);
            heard.Add(who, args);
            if (std::string(who) == "B")
                *args[1].bstrRef() = u"替换";
        }));
        std::uint32_t cookie = 0;
        EXPECT_EQ(point->Advise(sinks.back().Get(), &cookie), S_OK);
        cookies.push_back(cookie);
    }
    // Cookies start at 1 and count up in Advise order.
    EXPECT_EQ(cookies, (std::vector<std::uint32_t>{1, 2, 3}));

    Call(obj_.Get(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(5)});
    // Sinks fire in Advise order. A and B hear the original text, and C hears B's replacement.
    EXPECT_EQ(heard.log, (std::vector<std::string>{"A:5,值5", "B:5,值5", "C:5,替换"}));
    // The text the sinks left is what the object keeps.
    EXPECT_EQ(Call(obj_.Get(), kText, DISPATCH_PROPERTYGET), Variant::Str(u"替换"));

    // A cookie works once. A second Unadvise of 2, or one of a cookie never given out, answers
    // CONNECT_E_NOCONNECTION.
    EXPECT_EQ(point->Unadvise(2), S_OK);
    EXPECT_EQ(point->Unadvise(2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(99), CONNECT_E_NOCONNECTION);
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sinks[1].Get(), &cookie), S_OK);
    // Re-advising B after 2 was freed gives 4, the next unused number.
    EXPECT_EQ(cookie, 4u) << "cookies are never reused";

    // A sink must offer IDispatch.
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    // Implements only IKxControlSite, so Advise finds no IDispatch on it and refuses it with
    // CONNECT_E_CANNOTCONNECT.
    class NoDispatch final : public Object<NoDispatch, IKxControlSite> {
    public:
        HRESULT AmbientUserMode(bool*) noexcept override { return S_OK; }
    };
    const auto plain = ComPtr<NoDispatch>::Adopt(new NoDispatch);
    EXPECT_EQ(point->Advise(plain.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    // 2 was dropped above, so 1, 3 and 4 are the connections still live.
    for (std::uint32_t c : {1u, 3u, 4u})
        EXPECT_EQ(point->Unadvise(c), S_OK);
}

TEST_F(KxcomDispatch, SinksMayUnadviseAdviseCallBackAndFireAgainDuringAFiring) {
    const auto point = Events();
    Heard heard;
    std::uint32_t cookieB = 0, cookieD = 0;
    int depth = 0;
    // d and b are declared before a because a's handler refers to d and cookieB.
    auto d = KxEventSink::Create([&](DISPID, std::span<const Variant> args) { heard.Add("D", args); });
    auto b = KxEventSink::Create([&](DISPID, std::span<const Variant> args) { heard.Add("B", args); });
    auto a = KxEventSink::Create([&](DISPID, std::span<const Variant> args) {
        heard.Add("A", args);
        // In the nested firing the argument is 2, so A returns here and the nesting stops after
        // one level.
        if (args[0].i4() != 1)
            return;
        // Inside the first firing: drop B before its turn, add D, read the object and fire again.
        EXPECT_EQ(point->Unadvise(cookieB), S_OK);
        EXPECT_EQ(point->Advise(d.Get(), &cookieD), S_OK);
        heard.log.push_back("text=" + BstrToUtf8(Call(obj_.Get(), kText, DISPATCH_PROPERTYGET).bstr()));
        ++depth;
        Call(obj_.Get(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(2)});
        --depth;
    });
    std::uint32_t cookieA = 0;
    ASSERT_EQ(point->Advise(a.Get(), &cookieA), S_OK);
    ASSERT_EQ(point->Advise(b.Get(), &cookieB), S_OK);
    Call(obj_.Get(), kText, DISPATCH_PROPERTYPUT, {Variant::Str(u"旧")});
    Call(obj_.Get(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(1)});
    // B, dropped before its turn, never hears 1. D, added during firing 1, does not hear 1 either,
    // but it hears the nested 2. The nested firing runs to its end inside A's handler, and the
    // read in between sees the text set at the start.
    EXPECT_EQ(heard.log, (std::vector<std::string>{"A:1,值1", "text=旧", "A:2,值2", "D:2,值2"}));
    // Back to 0 shows the nested Call returned normally.
    EXPECT_EQ(depth, 0);

    // A sink that unadvises itself, and one whose handler throws: the others still hear.
    heard.log.clear();
    std::uint32_t cookieE = 0;
    auto e = KxEventSink::Create([&](DISPID, std::span<const Variant> args) {
        heard.Add("E", args);
        // E unadvises itself from inside its own handler. The result is not checked.
        point->Unadvise(cookieE);
    });
    auto thrower =
        KxEventSink::Create([&](DISPID, std::span<const Variant>) { throw std::runtime_error("x"); });
    std::uint32_t cookieT = 0;
    ASSERT_EQ(point->Advise(e.Get(), &cookieE), S_OK);
    ASSERT_EQ(point->Advise(thrower.Get(), &cookieT), S_OK);
    Call(obj_.Get(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(3)});
    Call(obj_.Get(), kValue, DISPATCH_PROPERTYPUT, {Variant::I4(4)});
    // E hears 3 and is gone for 4. The thrower fires after A, D and E. Its exception does not
    // leave Call, and it stays advised, since Unadvise of cookieT succeeds below.
    EXPECT_EQ(heard.log, (std::vector<std::string>{"A:3,值3", "D:3,值3", "E:3,值3", "A:4,值4", "D:4,值4"}));
    // B and E are already gone, so only these three cookies are left to drop.
    for (std::uint32_t c : {cookieA, cookieD, cookieT})
        EXPECT_EQ(point->Unadvise(c), S_OK);
}

TEST_F(KxcomDispatch, ASinkMayLetTheObjectGoDuringAnEvent) {
    const std::size_t before = Journal().size();
    auto point = Events();
    std::uint32_t cookie = 0;
    // raw keeps the address for the Invoke below after obj_ gives up its reference inside the
    // first sink.
    IDispatch* raw = obj_.Get();
    bool heardAfterRelease = false;
    auto first = KxEventSink::Create([&](DISPID, std::span<const Variant>) {
        // point and obj_ are captured by reference. Resetting them drops every reference the test
        // holds, and the fixture then ends with an empty obj_.
        point.Reset();
        obj_.Reset(); // the last reference the host held
    });
    auto second = KxEventSink::Create([&](DISPID, std::span<const Variant>) { heardAfterRelease = true; });
    ASSERT_EQ(point->Advise(first.Get(), &cookie), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &cookie), S_OK);
    // The call holds the object to its end; the firing goes on with the sinks it started with.
    const Variant arg = Variant::I4(1);
    EXPECT_EQ(raw->Invoke(kValue, DISPATCH_PROPERTYPUT, &arg, 1, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(heardAfterRelease);
    // The object writes "release;" once, and nothing else is logged from the firing.
    EXPECT_EQ(Journal().substr(before), "release;");
}

} // namespace
