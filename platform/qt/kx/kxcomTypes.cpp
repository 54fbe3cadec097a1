// kxcom's value types and conversions. No Qt here: the registry reader's fuzz target builds this
// file alone.
#include "kx/kxcom.h"

#include "kx/NumberText.h"
#include "kx/Rounding.h"
#include "kx/Utf8.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

namespace kxcom {

// The HRESULT is printed by its unsigned bit pattern as eight uppercase hex digits, so a negative
// code such as one with bits 0x80004003 reads "0x80004003" and never gets a minus sign.
std::string HresultText(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// The braced form is 38 characters, so with its terminating NUL it fits the 40-byte buffer.
std::string Guid::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

// Decodes UTF-8 into UTF-16 and never fails. Each bad byte yields one U+FFFD, and decoding resumes
// at the next byte. A bad byte is an invalid lead, a truncated or broken sequence, an overlong
// form, a surrogate, or a value above 0x10FFFF. For example, a trailing "\xE4\xB8" gives two
// U+FFFD: E4 lacks its third byte, and B8 cannot start a sequence.
Bstr Utf8ToBstr(std::string_view s) {
    Bstr out;
    // The output never needs more UTF-16 units than the input has bytes. One byte gives at most
    // one unit, and four bytes give two.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Leads 0xC0 and 0xC1 are left out because they could only encode overlong forms. Leads
        // from 0xF5 up are left out because they would pass 0x10FFFF. In both cases len stays 0
        // and the byte is rejected.
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b < 0xF0) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b < 0xF5) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        }
        // len 0 covers a stray continuation byte or an invalid lead. The size check rejects a
        // sequence cut off by the end of the input.
        bool ok = len > 0 && i + len <= s.size();
        // Each continuation adds six bits. For E4 B8 AD: 0x04, then 0x138, then 0x4E2D.
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The min check rejects overlong forms. For example, E0 80 80 decodes to 0, which is below
        // the 0x800 that a three-byte form must reach.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so the bytes after a bad lead can still start a valid
            // sequence of their own.
            ++i;
            continue;
        }
        // Code points past the BMP become a surrogate pair. For U+1F600: 0xF600 >> 10 = 0x3D gives
        // D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Encodes UTF-16 as UTF-8. A high surrogate directly followed by a low one is combined. Any other
// surrogate becomes U+FFFD. The reserve is only a lower bound, since one unit can need up to three
// bytes.
std::string BstrToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i consumes the
            // low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        char bytes[4];
        out.append(bytes, kx::WriteUtf8(cp, bytes));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Variant

Variant::Variant(const Variant& o)
    : vt_(o.vt_)
    , num_(o.num_)
    , str_(o.str_)
    , obj_(o.obj_) {
    // A copy shares the same COM object, so it takes a reference of its own.
    if (obj_)
        obj_->AddRef();
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o)
        *this = Variant(o);
    return *this;
}

// Values are narrowed by cast, so out-of-range input wraps rather than fails; for example,
// Integer(VT_I2, 70000) stores 4464. ToInteger and ToUnsigned check ranges before calling this. A
// type without a case here produces an EMPTY variant.
Variant Variant::Integer(VARTYPE vt, std::int64_t v) {
    Variant r;
    r.vt_ = vt;
    switch (vt) {
    case VT_I2:
        r.num_.i = static_cast<std::int16_t>(v);
        break;
    case VT_I4:
    case VT_ERROR:
        r.num_.i = static_cast<std::int32_t>(v);
        break;
    case VT_UI4:
        // The value is taken as its low 32 bits read unsigned.
        r.num_.i = static_cast<std::uint32_t>(v);
        break;
    case VT_BOOL:
        // True is stored as -1 (all bits set), not 1. This is why ToText renders true as "-1".
        r.num_.i = v != 0 ? -1 : 0;
        break;
    default:
        r.vt_ = VT_EMPTY;
        break;
    }
    return r;
}

Variant Variant::I2(std::int16_t v) {
    return Integer(VT_I2, v);
}
Variant Variant::I4(std::int32_t v) {
    return Integer(VT_I4, v);
}
Variant Variant::Bool(bool v) {
    return Integer(VT_BOOL, v);
}
Variant Variant::UI4(std::uint32_t v) {
    return Integer(VT_UI4, v);
}
Variant Variant::Error(HRESULT scode) {
    return Integer(VT_ERROR, scode);
}

Variant Variant::R8(double v) {
    Variant r;
    r.vt_ = VT_R8;
    r.num_.r = v;
    return r;
}

Variant Variant::Str(Bstr v) {
    Variant r;
    r.vt_ = VT_BSTR;
    r.str_ = std::move(v);
    return r;
}

// Adds its own reference, so the caller keeps and still releases theirs. A null pointer gives a
// variant of that type with no object.
Variant Variant::Holding(VARTYPE vt, IUnknown* p) {
    Variant r;
    r.vt_ = vt;
    r.obj_ = p;
    if (p)
        p->AddRef();
    return r;
}
Variant Variant::Dispatch(IDispatch* p) {
    return Holding(VT_DISPATCH, p);
}
Variant Variant::Unknown(IUnknown* p) {
    return Holding(VT_UNKNOWN, p);
}

// Only the address is stored, with no ownership. The pointed-to Bstr must outlive this variant and
// every copy of it.
Variant Variant::StrRef(Bstr* p) {
    Variant r;
    r.vt_ = VT_BYREF_BSTR;
    r.num_.ref = p;
    return r;
}

// An UNKNOWN variant gives null here even when its object supports IDispatch. Only ToObject asks
// the object via QueryInterface.
IDispatch* Variant::dispatch() const noexcept {
    // A DISPATCH variant stores its IDispatch upcast to IUnknown.
    return vt_ == VT_DISPATCH ? static_cast<IDispatch*>(obj_) : nullptr;
}

// The types must match exactly, so I2 5 and I4 5 are unequal. Reals compare with ==, so NaN never
// equals itself and 0.0 equals -0.0. Objects and references compare by address.
bool operator==(const Variant& a, const Variant& b) noexcept {
    if (a.vt_ != b.vt_)
        return false;
    switch (a.vt_) {
    case VT_EMPTY:
        return true;
    case VT_R8:
        return a.num_.r == b.num_.r;
    case VT_BSTR:
        return a.str_ == b.str_;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return a.obj_ == b.obj_;
    case VT_BYREF_BSTR:
        return a.num_.ref == b.num_.ref;
    default:
        // Covers I2, I4, UI4, BOOL and ERROR, all kept in the integer member.
        return a.num_.i == b.num_.i;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

namespace {

// Only space and tab are blanks. Any other whitespace, such as a newline, makes text fail to
// parse.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Trimmed "[sign]digits". TYPEMISMATCH for anything else, OVERFLOW beyond 64 bits.
HRESULT ParseIntegerText(std::u16string_view text, std::int64_t& value) {
    // The sign is stripped and only '-' is put back, because from_chars rejects a leading '+'. For
    // example, " -42 " becomes "-42", while "+" alone or "- 5" is TYPEMISMATCH.
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return DISP_E_TYPEMISMATCH;
    std::string ascii;
    ascii.reserve(text.size() + 1);
    if (negative)
        ascii.push_back('-');
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    // More than 64 bits of digits, such as "99999999999999999999", gives result_out_of_range and
    // so OVERFLOW.
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range)
        return DISP_E_OVERFLOW;
    return ec == std::errc() && end == ascii.data() + ascii.size() ? S_OK : DISP_E_TYPEMISMATCH;
}

// word must already be lowercase ASCII. Only A-Z in text are folded.
bool EqualsAsciiNoCase(std::u16string_view text, std::string_view word) {
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

// Widens each byte to one UTF-16 unit. It is used here only for digit and number text.
Bstr AsciiToBstr(std::string_view s) {
    return Bstr(s.begin(), s.end());
}

// The integer a variant holds: numbers by value, reals halves-to-even, text "[sign]digits".
HRESULT IntegerOf(const Variant& in, std::int64_t& v) {
    switch (in.vt()) {
    case VT_EMPTY:
        v = 0;
        return S_OK;
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
        v = in.i4();
        return S_OK;
    case VT_UI4:
        v = in.ui4();
        return S_OK;
    case VT_R8: {
        const auto r = kx::RoundToInt<std::int64_t>(in.r8());
        if (!r)
            return DISP_E_OVERFLOW;
        v = *r;
        return S_OK;
    }
    case VT_BSTR:
        return ParseIntegerText(in.bstr(), v);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Any target other than I2 gets the 32-bit bounds. For example, "40000" fails as I2 with OVERFLOW
// but succeeds as I4, and UI4 4294967295 overflows I4.
HRESULT ToInteger(const Variant& in, VARTYPE to, Variant& out) {
    const std::int64_t lo =
        to == VT_I2 ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int32_t>::min();
    const std::int64_t hi =
        to == VT_I2 ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int32_t>::max();
    std::int64_t v = 0;
    if (const HRESULT hr = IntegerOf(in, v); hr != S_OK)
        return hr;
    if (v < lo || v > hi)
        return DISP_E_OVERFLOW;
    out = Variant::Integer(to, v);
    return S_OK;
}

// To UI4 (OLE_COLOR): signed integers by their bit pattern, so -2147483643 is 0x80000005; reals
// only from 0 to 0xFFFFFFFF.
HRESULT ToUnsigned(const Variant& in, Variant& out) {
    std::int64_t v = 0;
    if (const HRESULT hr = IntegerOf(in, v); hr != S_OK)
        return hr;
    // The accepted range is -2^31 to 2^32-1. Text "-1" gives 0xFFFFFFFF. A real such as -0.4
    // rounds to 0 and is accepted, while -1.0 is refused.
    if ((in.vt() == VT_R8 && v < 0) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::uint32_t>::max())
        return DISP_E_OVERFLOW;
    out = Variant::UI4(static_cast<std::uint32_t>(v));
    return S_OK;
}

HRESULT ToBool(const Variant& in, Variant& out) {
    bool v = false;
    switch (in.vt()) {
    case VT_EMPTY:
        break;
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_UI4:
        // I2 and I4 test all their stored bits through ui4, so any non-zero value is true,
        // whatever its sign.
        v = in.ui4() != 0;
        break;
    case VT_R8:
        v = in.r8() != 0;
        break;
    case VT_BSTR: {
        // Words are matched without regard to case after trimming; otherwise integer text is
        // parsed. " 0 " is false, while "abc" or blank text is TYPEMISMATCH, since
        // ParseIntegerText rejects empty input.
        const std::u16string_view t = Trimmed(in.bstr());
        if (EqualsAsciiNoCase(t, "true")) {
            v = true;
        } else if (!EqualsAsciiNoCase(t, "false")) {
            std::int64_t n = 0;
            const HRESULT hr = ParseIntegerText(t, n);
            // Past 64 bits the text still names a non-zero integer.
            if (hr == DISP_E_TYPEMISMATCH)
                return hr;
            v = hr == DISP_E_OVERFLOW || n != 0;
        }
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = Variant::Bool(v);
    return S_OK;
}

HRESULT ToReal(const Variant& in, Variant& out) {
    double v = 0;
    switch (in.vt()) {
    case VT_EMPTY:
        break;
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
        v = in.i4();
        break;
    case VT_UI4:
        v = in.ui4();
        break;
    case VT_R8:
        v = in.r8();
        break;
    case VT_BSTR: {
        const std::string ascii = BstrToUtf8(in.bstr());
        const std::optional<double> d = kx::ParseNumber(ascii);
        if (!d)
            return DISP_E_TYPEMISMATCH;
        v = *d;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = Variant::R8(v);
    return S_OK;
}

// BOOL converts to "-1" or "0", not a word. Reals go through FormatShortest.
HRESULT ToText(const Variant& in, Variant& out) {
    switch (in.vt()) {
    case VT_EMPTY:
        out = Variant::Str({});
        return S_OK;
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
        out = Variant::Str(AsciiToBstr(std::to_string(in.i4())));
        return S_OK;
    case VT_UI4:
        out = Variant::Str(AsciiToBstr(std::to_string(in.ui4())));
        return S_OK;
    case VT_R8:
        out = Variant::Str(AsciiToBstr(kx::FormatShortest(in.r8())));
        return S_OK;
    case VT_BSTR:
        out = in;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// EMPTY gives a null object of the target type. An UNKNOWN target keeps the pointer as it is. A
// DISPATCH target from UNKNOWN asks the object through QueryInterface, and a null UNKNOWN gives a
// null DISPATCH.
HRESULT ToObject(const Variant& in, VARTYPE to, Variant& out) {
    if (in.vt() == VT_EMPTY) {
        out = to == VT_DISPATCH ? Variant::Dispatch(nullptr) : Variant::Unknown(nullptr);
        return S_OK;
    }
    if (in.vt() != VT_DISPATCH && in.vt() != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    if (to == VT_UNKNOWN) {
        out = Variant::Unknown(in.unknown());
        return S_OK;
    }
    if (in.vt() == VT_DISPATCH || !in.unknown()) {
        out = Variant::Dispatch(in.dispatch());
        return S_OK;
    }
    void* p = nullptr;
    if (in.unknown()->QueryInterface(IDispatch::kIid, &p) != S_OK || !p)
        return DISP_E_TYPEMISMATCH;
    // Adopt takes over the reference that QueryInterface returned and releases it on scope exit.
    // Variant::Dispatch then adds the reference that out keeps.
    auto disp = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(p));
    out = Variant::Dispatch(disp.Get());
    return S_OK;
}

} // namespace

// The order matters. An EMPTY target wins first. A by-reference source is converted through a copy
// of its string. A same-type source is copied, except objects, which go through ToObject. On every
// failure out is left unchanged, because each converter assigns it only on success.
HRESULT ChangeType(const Variant& in, VARTYPE to, Variant& out) {
    if (to == VT_EMPTY) {
        out = Variant();
        return S_OK;
    }
    if (in.vt() == VT_BYREF_BSTR) {
        if (to == VT_BYREF_BSTR) {
            if (!in.bstrRef())
                return DISP_E_TYPEMISMATCH;
            out = in;
            return S_OK;
        }
        if (!in.bstrRef())
            return DISP_E_TYPEMISMATCH;
        // The recursion ends after one step, since the Str copy is never by-reference.
        return ChangeType(Variant::Str(*in.bstrRef()), to, out);
    }
    if (in.vt() == to && to != VT_UNKNOWN && to != VT_DISPATCH) {
        out = in;
        return S_OK;
    }
    switch (to) {
    case VT_I2:
    case VT_I4:
        return ToInteger(in, to, out);
    case VT_UI4:
        return ToUnsigned(in, out);
    case VT_BOOL:
        return ToBool(in, out);
    case VT_R8:
        return ToReal(in, out);
    case VT_BSTR:
        return ToText(in, out);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return ToObject(in, to, out);
    default:
        // ERROR and BYREF|BSTR only from themselves (above).
        return DISP_E_TYPEMISMATCH;
    }
}

// ---------------------------------------------------------------------------------------------
// Module objects and errors

HRESULT StaticClassFactory::QueryInterface(const Guid& iid, void** out) noexcept {
    // Clears *out on a mismatch, so a caller never reads a stale pointer.
    if (!out)
        return E_POINTER;
    if (!InterfaceMatches<IClassFactory>(iid)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
}

// *out is nulled before the aggregation check, so every failure reported here leaves it null.
// create_ handles the iid and builds the object.
HRESULT StaticClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return create_(iid, out);
}

// Forwards to the usage counter and always succeeds.
HRESULT StaticClassFactory::LockServer(bool lock) noexcept {
    usage_.Lock(lock);
    return S_OK;
}

// The call's HRESULT and the error's own scode are kept apart. The tests' ScodeOf reports scode
// when it is non-zero and hr otherwise.
KxOleError::KxOleError(HRESULT hr, HRESULT scode, const std::string& description)
    : std::runtime_error(description)
    , hr_(hr)
    , scode_(scode) {}

const char* StaleObjectError::what() const noexcept {
    return "对象已失效";
}

} // namespace kxcom
