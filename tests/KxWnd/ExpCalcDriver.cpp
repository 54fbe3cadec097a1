/*
 * Serves as test-side glue for the expression calculator: a fixed table of three variables answers
 * the calculator's lookup events, and each run of an expression becomes one comparable line of
 * text. BindTestEvents hooks lambdas onto the six events, and each lambda reads one field of the
 * table through Lookup. RunExpression compiles, evaluates and turns either the result or a caught
 * error into text, with FormatResult handling results. SetTestClock parses a timestamp and
 * installs it as the expression functions' clock.
 */
#include "ExpCalcDriver.h"

#include "untExpFunctions.h"

#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"

#include <charconv>
#include <string_view>

namespace {

// Views the array's bytes without copying, so the view must be used before b is destroyed or
// changed.
std::string_view View(const QByteArray& b) {
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

// Each field answers one kind of lookup on its own, so the fields need not agree: B is 7 as a
// number but 35 as a range average.
struct TestVariable {
    const char* utf8Name;
    double number;
    const char* text;
    double rangeSum;
    double rangeAverage;
    std::int32_t integer;
};

constexpr TestVariable kVariables[] = {
    {"A", 2, "2", 20, 5, 2},
    {"B", 7, "7", 70, 35, 7},
    {"单价", 12.5, "12.50", 125, 12.5, 12},
};

// Linear search comparing the requested name with each table name converted by EcText; nullptr for
// an unknown name, and the events then leave their out value untouched.
const TestVariable* Lookup(const QByteArray& name) {
    for (const TestVariable& v : kVariables) {
        if (name == EcText(v.utf8Name))
            return &v;
    }
    return nullptr;
}

} // namespace

void BindTestEvents(TecExpCalc& calc, bool bind) {
    // Unbinding clears all six events, so the calculator stops calling into the table.
    if (!bind) {
        calc.OnCheckVariable = nullptr;
        calc.OnGetInteger = nullptr;
        calc.OnGetNumber = nullptr;
        calc.OnGetText = nullptr;
        calc.OnGetRangeSum = nullptr;
        calc.OnGetRangeAverage = nullptr;
        return;
    }
    // Only names starting with BAD are marked invalid; any other name keeps whatever valid the
    // caller passed in.
    calc.OnCheckVariable = [](const QByteArray& name, bool& valid) {
        if (name.startsWith("BAD"))
            valid = false;
    };
    calc.OnGetInteger = [](const QByteArray& name, std::int32_t& value) {
        if (const TestVariable* v = Lookup(name))
            value = v->integer;
    };
    calc.OnGetNumber = [](const QByteArray& name, double& value) {
        if (const TestVariable* v = Lookup(name))
            value = v->number;
    };
    calc.OnGetText = [](const QByteArray& name, QByteArray& value) {
        if (const TestVariable* v = Lookup(name))
            value = v->text;
    };
    calc.OnGetRangeSum = [](const QByteArray& name, double& value) {
        if (const TestVariable* v = Lookup(name))
            value = v->rangeSum;
    };
    calc.OnGetRangeAverage = [](const QByteArray& name, double& value) {
        if (const TestVariable* v = Lookup(name))
            value = v->rangeAverage;
    };
}

std::string FormatResult(const TecEvaluationResult& result) {
    switch (result.ValueType) {
    case vtInteger:
        return "int " + std::to_string(result.IntValue);
    case vtFloat: {
        char buf[64];
        // to_chars with no format gives the shortest text that reads back to the same double, e.g.
        // 0.1 prints as 0.1 rather than 0.10000000000000001.
        const auto r = std::to_chars(buf, buf + sizeof buf, result.FloatValue);
        return "float " + std::string(buf, r.ptr);
    }
    case vtBoolean:
        return result.BoolValue ? "bool true" : "bool false";
    // Strings, and any other value type, print as hex bytes so CP936 text compares without a
    // code-page conversion, e.g. bytes AB give string x:4142.
    default:
        return "string x:" + result.StrValue.toHex().toStdString();
    }
}

std::string RunExpression(TecExpCalc& calc, const QByteArray& expression) {
    // Compile runs before Evaluate; an exception from either step is caught below and turned into
    // one line.
    try {
        calc.Compile(expression);
        return FormatResult(calc.Evaluate());
    } catch (const TecException& e) {
        // The message bytes are CP936 and are converted to UTF-8 so the whole line is UTF-8.
        return "error " + std::to_string(e.ErrorKind()) + " " + std::to_string(e.Position()) + " " +
               kx::Cp936ToUtf8(View(e.MessageBytes()));
    } catch (const EcMathError& e) {
        switch (e.GetReason()) {
        case EcMathError::Reason::DivideByZero:
            return "math divide-by-zero";
        case EcMathError::Reason::Invalid:
            return "math invalid";
        case EcMathError::Reason::Overflow:
            // Overflow leaves the switch and reaches the shared return below, which also covers
            // any reason value not listed.
            break;
        }
        return "math overflow";
    } catch (const std::runtime_error& e) {
        // Only an exact std::runtime_error is reported as plain; a derived type is rethrown
        // unchanged to the caller.
        if (typeid(e) != typeid(std::runtime_error))
            throw;
        return std::string("plain ") + e.what();
    }
}

bool SetTestClock(const std::string& text) {
    // yyyy-mm-ddThh:mm:ss
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    // Parses one fixed-width field and succeeds only when from_chars consumes exactly length
    // characters, so a field such as 1x fails on its trailing character.
    auto field = [&text](std::size_t at, std::size_t length, int& out) {
        const char* b = text.data() + at;
        const auto r = std::from_chars(b, b + length, out);
        return r.ec == std::errc{} && r.ptr == b + length;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!field(0, 4, y) || !field(5, 2, mo) || !field(8, 2, d) || !field(11, 2, h) || !field(14, 2, mi) ||
        !field(17, 2, s))
        return false;
    // kx::IsValidDate checks the date; the time fields are range-checked here.
    if (!kx::IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    const double value = kx::EncodeDateTime(y, mo, d, h, mi, s);
    // The lambda captures the encoded value by copy, so the clock returns that same instant on
    // every call.
    SetExpFunctionClock([value] { return value; });
    return true;
}
