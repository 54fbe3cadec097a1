/*
 * Implements the formula library: it registers the logic, date and time, string and math functions
 * into a TecFunctions table and carries out each one on the evaluation stack. Each function class
 * takes its name, arities, category and help from one row of kFunctionInfo, found by a fixed index
 * in its constructor. Every Execute pops its arguments (the last one on top), checks their types,
 * and pushes one operand that carries the function token's Position. Type and arity problems raise
 * TecException through EcRaise, but the logic functions raise a plain std::runtime_error. Math
 * domain problems raise EcMathError, and every float result passes through EcCheckFinite. DATE and
 * TIME read a process-wide clock that SetExpFunctionClock can replace.
 */
#include "untExpFunctions.h"

#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/Cp936Case.h"
#include "kx/DateText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Name, arities, category and help of each function, in registration order.
struct FunctionInfo {
    const char* name;
    // Fewest arguments accepted; a function with no arguments, such as TRUE or PI, has 0 in both
    // arities.
    std::int32_t minArgs;
    // Most arguments accepted; each variadic function here allows up to 30.
    std::int32_t maxArgs;
    // Index of the group name returned by FunctionCategoryName: 0 math and trigonometry, 1 logic,
    // 2 string, 3 date and time.
    std::uint8_t category;
    const char* help; // UTF-8
};

// The row index is the index each constructor passes to Describe (IF is 0, PI is 31), so inserting
// or reordering rows gives every later function the wrong name and arities.
constexpr FunctionInfo kFunctionInfo[] = {
    {"IF", 3, 3, 1,
     "IF(logical_test,value_if_true,value_if_false)"
     "\r\n\r\n执行真假判断，根据对指定条件进行逻辑评价的真假而返回不同的结果。"},
    {"AND", 1, 30, 1,
     "AND(logical_1,logical2,...)"
     "\r\n\r\n如果所有参数均为TRUE，则返回TRUE；如果任一参数为FALSE，则返回FALSE。"},
    {"OR", 1, 30, 1,
     "OR(logical1,logical2,...)"
     "\r\n\r\n如果任一参数为TRUE，即返回TRUE；只有当所有参数都为FALSE时才返回FALSE。"},
    {"NOT", 1, 1, 1,
     "NOT(Logical)\r\n\r\n对参数的逻辑值求反：参数为TRUE时返回FALSE；参数为FALSE时返回TRUE。"},
    {"TRUE", 0, 0, 1, "TRUE()\r\n\r\n返回逻辑值TRUE。"},
    {"FALSE", 0, 0, 1, "FALSE()\r\n\r\n返回逻辑值FALSE。"},
    {"DATE", 0, 0, 3, "DATE()\r\n\r\n返回当前的日期（以字符串的形式表示）。"},
    {"TIME", 0, 0, 3, "TIME()\r\n\r\n返回当前的时间（以字符串的形式表示）。"},
    {"LEFT", 2, 2, 2, "LEFT(text,num_chars)\r\n\r\n返回字符串最左边的若干个连续字符。"},
    {"MID", 3, 3, 2, "MID(text,start_num,num_chars)\r\n\r\n从字符串中指定的起始位置起返回指定长度的字符。"},
    {"RIGHT", 2, 2, 2, "RIGHT(text,num_chars)\r\n\r\n提取最右边的若干个字符。"},
    {"COMPARESTRING", 2, 2, 2,
     "COMPARESTRING(text1,text2)"
     "\r\n\r\n比较两个字符串的大小。如果text1小于text2返回值小于0；如果text1大于text2返回值大于0；如果text1等"
     "于text2返回0。该函数大小写敏感。"},
    {"UPPERCASE", 1, 1, 2, "UPPERCASE(text)\r\n\r\n转换为大写形式。"},
    {"LOWERCASE", 1, 1, 2, "LOWERCASE(text)\r\n\r\n转换为小写形式。"},
    {"LENGTH", 1, 1, 2, "LENGTH(text)\r\n\r\n返回给定字符串的字符数。"},
    {"TRIMLEFT", 1, 1, 2, "TRIMLEFT(text)\r\n\r\n去掉给定字符串左边的空格。"},
    {"TRIMRIGHT", 1, 1, 2, "TRIMRIGHT(text)\r\n\r\n去掉给定字符串右边的空格。"},
    {"CONCATENATE", 1, 30, 2, "CONCATENATE(text,text,...)\r\n\r\n将若干个字符串合并到一个字符串中。"},
    {"SIN", 1, 1, 0, "SIN(number)\r\n\r\n返回给定角度的正弦值。"},
    {"COS", 1, 1, 0, "COS(number)\r\n\r\n返回给定角度的余弦值。"},
    {"TAN", 1, 1, 0, "TAN(number)\r\n\r\n返回给定角度的正切值。"},
    {"COT", 1, 1, 0, "COT(number)\r\n\r\n返回给定角度的余切值。"},
    {"LOG2", 1, 1, 0, "LOG2(number)\r\n\r\n返回给定数值以2为底的对数"},
    {"LOG10", 1, 1, 0, "LOG10(number)\r\n\r\n返回给定数值以10为底的对数。"},
    {"POWER", 2, 2, 0, "POWER(number, power)\r\n\r\n计算某数的乘幂。"},
    {"SUM", 1, 30, 0, "SUM(number1,number2,...)\r\n\r\n计算参数的和；参数可以是数值或单元格（区域）引用。"},
    {"AVERAGE", 1, 30, 0,
     "AVERAGE(number1,number2,...)\r\n\r\n计算参数的算术平均数；参数可以是数值或单元格（区域）引用。"},
    {"MAX", 1, 30, 0,
     "MAX(number1,number2,...)\r\n\r\n返回一组数值中的最大值；参数可以是数值或单元格（区域）引用。"},
    {"MIN", 1, 30, 0,
     "MIN(number,number,...)\r\n\r\n返回一组数值中的最小值；参数可以是数值或单元格（区域）引用。"},
    {"ABS", 1, 1, 0, "ABS(number)\r\n\r\n返回给定数值的绝对值，即不带符号的数值。"},
    {"OPP", 1, 1, 0, "OPP(number)\r\n\r\n返回给定数值的相反数。"},
    {"PI", 0, 0, 0, "PI()\r\n\r\n返回圆周率pi的值3.1415926。"},
};

// Fills the metadata of a newly built function; Name becomes the code page 936 form that
// TecFunctions::Find compares against, and Help is converted once by EcText.
void Describe(TecFunction& f, std::size_t index) {
    const FunctionInfo& info = kFunctionInfo[index];
    f.Name = EcText(info.name);
    f.MinArgs = info.minArgs;
    f.MaxArgs = info.maxArgs;
    f.Category = info.category;
    f.Help = EcText(info.help);
}

// Holds the clock that DATE and TIME read, as a function-local static; while it is empty,
// ReadClock falls back to kx::Now.
std::function<double()>& ClockSlot() {
    static std::function<double()> clock;
    return clock;
}

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Splits a day count with a fractional day into calendar fields; a clock value that is not finite
// leaves every field 0.
LocalDateTime ReadClock() {
    const std::function<double()>& clock = ClockSlot();
    const double now = clock ? clock() : kx::Now();
    LocalDateTime t;
    if (!std::isfinite(now))
        return t;
    // Whole seconds of the day; rounding the fraction may carry into the next day.
    double day = std::floor(now);
    // Example: a fraction of 0.999999 gives 86399.9136 seconds, which rounds to 86400 and carries
    // into the next day with 0 seconds.
    double seconds = std::round((now - day) * 86400.0);
    if (seconds >= 86400.0) {
        day += 1.0;
        seconds -= 86400.0;
    }
    // The day is clamped into the range kx accepts before the cast to an integer; if no date comes
    // back, year, month and day stay 0 while the time fields are still filled.
    if (const std::optional<kx::CivilDate> d = kx::DateFromDayCount(static_cast<std::int64_t>(
            std::clamp(day, static_cast<double>(kx::kMinDayCount), static_cast<double>(kx::kMaxDayCount))))) {
        t.year = d->year;
        t.month = d->month;
        t.day = d->day;
    }
    // s lies in 0..86399 after the carry; for example 45296 gives 45296/3600 = 12 hours, 754 % 60
    // = 34 minutes and 56 seconds.
    const int s = static_cast<int>(seconds);
    t.hour = s / 3600;
    t.minute = s / 60 % 60;
    t.second = s % 60;
    return t;
}

// The number right-aligned in width, padded with the given byte.
QByteArray Padded(int value, int width, char pad) {
    // A number longer than width is kept whole, not cut; for example Padded(7, 2, '0') is "07",
    // while Padded(123, 2, '0') stays "123".
    QByteArray digits = QByteArray::number(value);
    if (digits.size() < width)
        digits.prepend(QByteArray(width - digits.size(), pad));
    return digits;
}

// A fresh operand with the function token's position, so that an error found later at this value
// points at the function.
TecSymbol Result(const TecSymbol& function) {
    TecSymbol s;
    s.SymbolKind = skOperand;
    s.Position = function.Position;
    return s;
}

TecSymbol IntResult(const TecSymbol& function, std::int32_t v) {
    TecSymbol s = Result(function);
    s.ValueType = vtInteger;
    s.IntValue = v;
    return s;
}

TecSymbol FloatResult(const TecSymbol& function, double v) {
    TecSymbol s = Result(function);
    s.ValueType = vtFloat;
    // EcCheckFinite throws EcMathError for NaN or an infinity, so no non-finite float ever reaches
    // the stack from here.
    s.FloatValue = EcCheckFinite(v);
    return s;
}

TecSymbol BoolResult(const TecSymbol& function, bool v) {
    TecSymbol s = Result(function);
    s.ValueType = vtBoolean;
    s.BoolValue = v ? 1 : 0;
    return s;
}

TecSymbol TextResult(const TecSymbol& function, QByteArray v) {
    TecSymbol s = Result(function);
    s.ValueType = vtString;
    s.StrValue = std::move(v);
    return s;
}

// The arguments in argument order; the stack must hold at least count symbols.
std::vector<TecSymbol> TakeArgs(TecStack& stack, int count) {
    // Pops the top first and fills from the end; with a,b,c pushed in that order and count 3, the
    // result is {a,b,c}.
    std::vector<TecSymbol> args(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i)
        args[static_cast<std::size_t>(i)] = *stack.Pop();
    return args;
}

// Operands a variadic function finds on the stack: ArgCount, and at least its minimum.
int Needed(const TecFunction& f, const TecSymbol& symbol) {
    // A symbol whose ArgCount is below MinArgs still consumes MinArgs operands; for example
    // ArgCount 0 on SUM takes 1.
    return std::max(symbol.ArgCount, f.MinArgs);
}

// The logic functions report plain errors: a message with the position, no kind.
[[noreturn]] void RaisePlain(const char* utf8Template, std::int32_t position) {
    // The template is filled in code page 936 and then converted, because std::runtime_error
    // carries UTF-8; unlike TecException, no kind or position field survives.
    const QByteArray bytes = EcFormat(utf8Template, {position});
    throw std::runtime_error(
        kx::Cp936ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// A numeric argument: an integer, a float or a variable through fetch; no value otherwise,
// and none when the variable's event is not assigned.
template <class Fetch> std::optional<double> Numeric(const TecSymbol& a, Fetch fetch) {
    // Booleans and strings give no value: nothing converts them to numbers.
    switch (a.ValueType) {
    case vtInteger:
        return static_cast<double>(a.IntValue);
    case vtFloat:
        return a.FloatValue;
    case vtVariable:
        return fetch(a.VarName);
    default:
        return std::nullopt;
    }
}

// Plain numeric lookup through the function's table; EcMathError from a non-finite variable value
// passes through unchanged.
std::optional<double> Number(const TecFunction& f, const TecSymbol& a) {
    return Numeric(a, [&f](const QByteArray& name) { return f.GetNumber(name); });
}

// A text argument: a string, or a variable through OnGetText (whose failure is the engine's
// variable error); no value for any other operand.
std::optional<QByteArray> Text(const TecFunction& f, const TecSymbol& a) {
    // Integers, floats and booleans give no value; nothing converts them to text.
    if (a.ValueType == vtString)
        return a.StrValue;
    if (a.ValueType == vtVariable) {
        QByteArray text;
        f.GetText(a.VarName, text);
        return text;
    }
    return std::nullopt;
}

// ---- the one-argument math functions ----

void Unary(const TecFunction& f, const TecSymbol& symbol, TecStack& stack, const char* tooFew,
           const char* wrongType, double (*compute)(double)) {
    // A missing operand is a syntax error, but an operand of the wrong type is a type error; both
    // report the function's position, not the argument's.
    if (stack.Count() < 1)
        EcRaise(ekSyntax, symbol.Position, tooFew);
    const TecSymbol a = *stack.Pop();
    const std::optional<double> x = Number(f, a);
    if (!x)
        EcRaise(ekType, symbol.Position, wrongType);
    // The result is always a float, even for an integer argument, and FloatResult rejects a
    // non-finite outcome of compute.
    stack.Push(FloatResult(symbol, compute(*x)));
}

// Zero reports DivideByZero and a negative argument reports Invalid before fn runs.
double Logarithm(double x, double (*fn)(double)) {
    if (x == 0.0)
        throw EcMathError(EcMathError::Reason::DivideByZero);
    if (x < 0.0)
        throw EcMathError(EcMathError::Reason::Invalid);
    return fn(x);
}

// ---- the string functions ----

QByteArray StringArg(const TecFunction& f, const TecSymbol& symbol, const TecSymbol& a,
                     const char* wrongType) {
    // The wrong-type message is raised with the function's position.
    std::optional<QByteArray> t = Text(f, a);
    if (!t)
        EcRaise(ekType, symbol.Position, wrongType);
    return std::move(*t);
}

// Only a literal integer operand passes: a float such as 2.0, or a variable, is a type error.
std::int32_t IntegerArg(const TecSymbol& symbol, const TecSymbol& a, const char* wrongType) {
    if (a.ValueType != vtInteger)
        EcRaise(ekType, symbol.Position, wrongType);
    return a.IntValue;
}

// The argument reaches compute by value, so compute may change it in place without touching the
// popped symbol.
void OneText(const TecFunction& f, const TecSymbol& symbol, TecStack& stack, const char* tooFew,
             const char* wrongType, const std::function<TecSymbol(QByteArray)>& compute) {
    if (stack.Count() < 1)
        EcRaise(ekSyntax, symbol.Position, tooFew);
    const TecSymbol a = *stack.Pop();
    stack.Push(compute(StringArg(f, symbol, a, wrongType)));
}

// ---- MAX and MIN ----

void Extreme(const TecFunction& f, const TecSymbol& symbol, TecStack& stack, bool largest, const char* tooFew,
             const char* wrongType) {
    // Too few operands on the stack are reported as an internal error, not a syntax error.
    const int n = Needed(f, symbol);
    if (stack.Count() < n)
        EcRaise(ekInternal, symbol.Position, tooFew);
    const std::vector<TecSymbol> args = TakeArgs(stack, n);
    double best = 0.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::optional<double> v = Number(f, args[i]);
        if (!v)
            EcRaise(ekType, symbol.Position, wrongType);
        // The first argument seeds best and a tie keeps the earlier value; for example MAX(3, 7.5,
        // -1) gives 7.5, and the result is a float even when every argument is an integer.
        if (i == 0 || (largest ? *v > best : *v < best))
            best = *v;
    }
    stack.Push(FloatResult(symbol, best));
}

} // namespace

// Every branch returns a reference that stays valid: EcText's converted text, or a static empty
// array for an unknown category.
const QByteArray& FunctionCategoryName(std::uint8_t category) {
    static const QByteArray none;
    switch (category) {
    case 0:
        return EcText("数学与三角函数");
    case 1:
        return EcText("逻辑函数");
    case 2:
        return EcText("字符串函数");
    case 3:
        return EcText("日期时间函数");
    default:
        return none;
    }
}

// Passing an empty function restores the kx::Now fallback.
void SetExpFunctionClock(std::function<double()> clock) {
    ClockSlot() = std::move(clock);
}

namespace {

// The instance is built only to learn its Name; if the table already holds that name the new
// instance is dropped and the registered function is kept, so calling RegisterFunctionLibrary
// again adds nothing.
template <class F> void RegisterOnce(TecFunctions& table) {
    auto f = std::make_unique<F>();
    if (!table.Find(f->Name))
        table.Register(std::move(f));
}

} // namespace

// The calls follow the row order of kFunctionInfo, so each table lists the functions in that
// order, after any it already held.
void RegisterFunctionLibrary(TecFunctions& table) {
    // Logic, then date and time, string and math.
    RegisterOnce<TIfFunction>(table);
    RegisterOnce<TAndFunction>(table);
    RegisterOnce<TOrFunction>(table);
    RegisterOnce<TNotFunction>(table);
    RegisterOnce<TTrueFunction>(table);
    RegisterOnce<TFalseFunction>(table);
    RegisterOnce<TDateFunction>(table);
    RegisterOnce<TTimeFunction>(table);
    RegisterOnce<TLeftFunction>(table);
    RegisterOnce<TMidFunction>(table);
    RegisterOnce<TRightFunction>(table);
    RegisterOnce<TCompareStringFunction>(table);
    RegisterOnce<TUpperCaseFunction>(table);
    RegisterOnce<TLowerCaseFunction>(table);
    RegisterOnce<TLengthFunction>(table);
    RegisterOnce<TTrimLeftFunction>(table);
    RegisterOnce<TTrimRightFunction>(table);
    RegisterOnce<TConcatenateFunction>(table);
    RegisterOnce<TSinFunction>(table);
    RegisterOnce<TCosFunction>(table);
    RegisterOnce<TTanFunction>(table);
    RegisterOnce<TCotFunction>(table);
    RegisterOnce<TLog2Function>(table);
    RegisterOnce<TLog10Function>(table);
    RegisterOnce<TPowerFunction>(table);
    RegisterOnce<TSumFunction>(table);
    RegisterOnce<TAverageFunction>(table);
    RegisterOnce<TMaxFunction>(table);
    RegisterOnce<TMinFunction>(table);
    RegisterOnce<TAbsFunction>(table);
    RegisterOnce<TOppFunction>(table);
    RegisterOnce<TPiFunction>(table);
}

// Each constructor's index selects its row in kFunctionInfo; the indices run 0 to 31 in row order.
TIfFunction::TIfFunction() {
    Describe(*this, 0);
}
TAndFunction::TAndFunction() {
    Describe(*this, 1);
}
TOrFunction::TOrFunction() {
    Describe(*this, 2);
}
TNotFunction::TNotFunction() {
    Describe(*this, 3);
}
TTrueFunction::TTrueFunction() {
    Describe(*this, 4);
}
TFalseFunction::TFalseFunction() {
    Describe(*this, 5);
}
TDateFunction::TDateFunction() {
    Describe(*this, 6);
}
TTimeFunction::TTimeFunction() {
    Describe(*this, 7);
}
TLeftFunction::TLeftFunction() {
    Describe(*this, 8);
}
TMidFunction::TMidFunction() {
    Describe(*this, 9);
}
TRightFunction::TRightFunction() {
    Describe(*this, 10);
}
TCompareStringFunction::TCompareStringFunction() {
    Describe(*this, 11);
}
TUpperCaseFunction::TUpperCaseFunction() {
    Describe(*this, 12);
}
TLowerCaseFunction::TLowerCaseFunction() {
    Describe(*this, 13);
}
TLengthFunction::TLengthFunction() {
    Describe(*this, 14);
}
TTrimLeftFunction::TTrimLeftFunction() {
    Describe(*this, 15);
}
TTrimRightFunction::TTrimRightFunction() {
    Describe(*this, 16);
}
TConcatenateFunction::TConcatenateFunction() {
    Describe(*this, 17);
}
TSinFunction::TSinFunction() {
    Describe(*this, 18);
}
TCosFunction::TCosFunction() {
    Describe(*this, 19);
}
TTanFunction::TTanFunction() {
    Describe(*this, 20);
}
TCotFunction::TCotFunction() {
    Describe(*this, 21);
}
TLog2Function::TLog2Function() {
    Describe(*this, 22);
}
TLog10Function::TLog10Function() {
    Describe(*this, 23);
}
TPowerFunction::TPowerFunction() {
    Describe(*this, 24);
}
TSumFunction::TSumFunction() {
    Describe(*this, 25);
}
TAverageFunction::TAverageFunction() {
    Describe(*this, 26);
}
TMaxFunction::TMaxFunction() {
    Describe(*this, 27);
}
TMinFunction::TMinFunction() {
    Describe(*this, 28);
}
TAbsFunction::TAbsFunction() {
    Describe(*this, 29);
}
TOppFunction::TOppFunction() {
    Describe(*this, 30);
}
TPiFunction::TPiFunction() {
    Describe(*this, 31);
}

// ---- logic ----

void TIfFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 3)
        RaisePlain("%d 处 IF 函数需要 3 个参数", symbol.Position);
    // All three arguments are already on the stack, so both branch values have been computed
    // before the test is looked at.
    std::vector<TecSymbol> args = TakeArgs(stack, 3);
    if (args[0].ValueType != vtBoolean)
        RaisePlain("%d 处 IF 函数第 1 个参数必须为布尔型参数", symbol.Position);
    // The chosen argument goes on unchanged: a variable stays a variable.
    stack.Push(std::move(args[0].BoolValue ? args[1] : args[2]));
}

namespace {

// Every argument is checked and combined, none skipped: AND starts from true and OR from false, so
// AND(TRUE, FALSE, TRUE) is false, and a non-boolean anywhere raises even after the result is
// settled.
void Junction(const TecFunction& f, const TecSymbol& symbol, TecStack& stack, bool all, const char* tooFew,
              const char* wrongType) {
    const int n = Needed(f, symbol);
    // A stack with too few operands raises the tooFew text as a plain error.
    if (stack.Count() < n)
        RaisePlain(tooFew, symbol.Position);
    const std::vector<TecSymbol> args = TakeArgs(stack, n);
    bool result = all;
    for (const TecSymbol& a : args) {
        if (a.ValueType != vtBoolean)
            RaisePlain(wrongType, symbol.Position);
        if (all)
            result = result && a.BoolValue;
        else
            result = result || a.BoolValue;
    }
    stack.Push(BoolResult(symbol, result));
}

} // namespace

void TAndFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Junction(*this, symbol, stack, true, "%d 处 And 函数内部错误", "%d 处 And 函数需要布尔型参数");
}

void TOrFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Junction(*this, symbol, stack, false, "%d 处 Or 函数内部错误", "%d 处 Or 函数需要布尔型参数");
}

void TNotFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 1)
        RaisePlain("%d 处 Not 函数需要 1 个参数", symbol.Position);
    // Only a boolean operand is accepted; an integer such as 0 is rejected rather than treated as
    // false.
    const TecSymbol a = *stack.Pop();
    if (a.ValueType != vtBoolean)
        RaisePlain("%d 处 Not 函数需要 1 个布尔型参数", symbol.Position);
    stack.Push(BoolResult(symbol, !a.BoolValue));
}

void TTrueFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    // TRUE and FALSE pop nothing, since their arities are both 0.
    stack.Push(BoolResult(symbol, true));
}

void TFalseFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    stack.Push(BoolResult(symbol, false));
}

// ---- date and time ----

void TDateFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    const LocalDateTime t = ReadClock();
    // The month and the day are padded with spaces, not zeros, so a month of 3 appears as " 3"; a
    // clock that read as not finite gives zeros in every field.
    QByteArray text = Padded(t.year, 4, ' ');
    text += EcText("年");
    text += Padded(t.month, 2, ' ');
    text += EcText("月");
    text += Padded(t.day, 2, ' ');
    text += EcText("日");
    stack.Push(TextResult(symbol, std::move(text)));
}

void TTimeFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    const LocalDateTime t = ReadClock();
    // Every field is two digits with zero padding, for example "09:05:07".
    stack.Push(TextResult(symbol, Padded(t.hour, 2, '0') + ':' + Padded(t.minute, 2, '0') + ':' +
                                      Padded(t.second, 2, '0')));
}

// ---- strings ----

namespace {

// Cuts in 64 bits: start + n may not fit 32.
QByteArray Cut(const QByteArray& text, std::int64_t from, std::int64_t n) {
    // from is first clamped into 0..size and n then into 0..size-from, so a negative n yields
    // empty text; for example "ABCDE" with from 3 and n 10 gives "DE".
    const std::int64_t size = text.size();
    from = std::clamp<std::int64_t>(from, 0, size);
    n = std::clamp<std::int64_t>(n, 0, size - from);
    return text.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(n));
}

} // namespace

// The count is in bytes of code page 936 text, not in characters.
void TLeftFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 2)
        EcRaise(ekSyntax, symbol.Position, "%d 处 LEFT 函数需要 2 个参数");
    const std::vector<TecSymbol> args = TakeArgs(stack, 2);
    const QByteArray text = StringArg(*this, symbol, args[0], "%d 处 LEFT 函数第 1 个参数必须是字符串型");
    const std::int32_t n = IntegerArg(symbol, args[1], "%d 处 LEFT 函数第 2 个参数必须是整型");
    stack.Push(TextResult(symbol, Cut(text, 0, n)));
}

void TMidFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 3)
        EcRaise(ekSyntax, symbol.Position, "%d 处 MID 函数需要 3 个参数");
    const std::vector<TecSymbol> args = TakeArgs(stack, 3);
    const QByteArray text = StringArg(*this, symbol, args[0], "%d 处 MID 函数第 1 个参数必须是字符串型");
    const std::int32_t start = IntegerArg(symbol, args[1], "%d 处 MID 函数第 2 个参数必须是整型");
    const std::int32_t n = IntegerArg(symbol, args[2], "%d 处 MID 函数第 3 个参数必须是整型");
    // start is 1-based and any start below 1 acts as 1; for example MID("ABCDE", 2, 3) cuts from 1
    // for 3 bytes and gives "BCD".
    stack.Push(TextResult(symbol, Cut(text, std::max<std::int64_t>(start, 1) - 1, n)));
}

void TRightFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 2)
        EcRaise(ekSyntax, symbol.Position, "%d 处 RIGHT 函数需要 2 个参数");
    const std::vector<TecSymbol> args = TakeArgs(stack, 2);
    const QByteArray text = StringArg(*this, symbol, args[0], "%d 处 RIGHT 函数第 1 个参数必须是字符串型");
    const std::int32_t n = IntegerArg(symbol, args[1], "%d 处 RIGHT 函数第 2 个参数必须是整型");
    // keep is clamped to the text size so the cut start never goes below 0; RIGHT("ABCDE", 2)
    // starts at 3 and gives "DE", and a negative count gives empty text.
    const std::int64_t keep = std::clamp<std::int64_t>(n, 0, text.size());
    stack.Push(TextResult(symbol, Cut(text, text.size() - keep, keep)));
}

void TCompareStringFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 2)
        EcRaise(ekSyntax, symbol.Position, "%d 处 CompareString 函数需要 2 个参数");
    const std::vector<TecSymbol> args = TakeArgs(stack, 2);
    const QByteArray a = StringArg(*this, symbol, args[0], "%d 处 CompareString 函数第 1 个参数需要字符串型");
    const QByteArray b = StringArg(*this, symbol, args[1], "%d 处 CompareString 函数第 2 个参数需要字符串型");
    // Byte values compare unsigned; a prefix sorts first.
    const std::size_t common = static_cast<std::size_t>(std::min(a.size(), b.size()));
    // memcmp works on the shortest common length; for example "AB" against "ABC" ties on 2 bytes
    // and the shorter text then gives -1.
    int c = common ? std::memcmp(a.constData(), b.constData(), common) : 0;
    if (c == 0)
        c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // The memcmp result is reduced to exactly -1, 0 or 1.
    stack.Push(IntResult(symbol, c < 0 ? -1 : (c > 0 ? 1 : 0)));
}

void TUpperCaseFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    OneText(*this, symbol, stack, "%d 处 UpperCase 函数需要 1 个参数",
            "%d 处 UpperCase 函数需要 1 个字符串型", [&symbol](QByteArray t) {
                // Changes the copied bytes in place through kx's code page 936 case helper; the
                // result is pushed as new text.
                kx::Cp936AsciiUpperInPlace(t.data(), static_cast<std::size_t>(t.size()));
                return TextResult(symbol, std::move(t));
            });
}

void TLowerCaseFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    OneText(*this, symbol, stack, "%d 处 LowerCase 函数需要 1 个参数",
            "%d 处 LowerCase 函数需要 1 个字符串型", [&symbol](QByteArray t) {
                // Same as UPPERCASE, through kx's lower-case helper.
                kx::Cp936AsciiLowerInPlace(t.data(), static_cast<std::size_t>(t.size()));
                return TextResult(symbol, std::move(t));
            });
}

void TLengthFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    OneText(*this, symbol, stack, "%d 处 Length 函数需要 1 个参数", "%d 处 Length 函数需要字符串型参数",
            [&symbol](const QByteArray& t) {
                // Counts bytes, capped at the int32 maximum so the length fits IntValue.
                const auto n = std::min<qsizetype>(t.size(), std::numeric_limits<std::int32_t>::max());
                return IntResult(symbol, static_cast<std::int32_t>(n));
            });
}

namespace {

bool IsBlankOrControl(char c) {
    // Space and every control byte (tab, CR, LF, NUL) count as blank; bytes from 128 up, as in
    // two-byte code page 936 characters, never do because the comparison is unsigned.
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

void TTrimLeftFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    OneText(*this, symbol, stack, "%d 处 TrimLeft 函数需要 1 个参数",
            "%d 处 TrimLeft 函数需要 1 个字符串型参数", [&symbol](const QByteArray& t) {
                // Skips leading blanks; text that is all blank becomes empty.
                qsizetype i = 0;
                while (i < t.size() && IsBlankOrControl(t[i]))
                    ++i;
                return TextResult(symbol, t.mid(i));
            });
}

void TTrimRightFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    OneText(*this, symbol, stack, "%d 处 TrimRight 函数需要 1 个参数",
            "%d 处 TrimRight 函数需要 1 个字符串型参数", [&symbol](const QByteArray& t) {
                // Backs up over trailing blanks and keeps the first n bytes.
                qsizetype n = t.size();
                while (n > 0 && IsBlankOrControl(t[n - 1]))
                    --n;
                return TextResult(symbol, t.left(n));
            });
}

void TConcatenateFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    // Numbers and booleans are rejected; each argument must be a string or a text variable, joined
    // in argument order.
    const int n = Needed(*this, symbol);
    if (stack.Count() < n)
        EcRaise(ekSyntax, symbol.Position, "%d 处 Concatenate 函数内部错误");
    const std::vector<TecSymbol> args = TakeArgs(stack, n);
    QByteArray joined;
    for (const TecSymbol& a : args)
        joined += StringArg(*this, symbol, a, "%d 处 Concatename 函数都要求字符串型参数");
    stack.Push(TextResult(symbol, std::move(joined)));
}

// ---- math ----

void TSinFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Sin 函数需要 1 个参数", "%d 处的 Sin 函数需要 1 个数值型参数",
          [](double x) { return std::sin(x); });
}

void TCosFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Cos 函数需要 1 个参数", "%d 处的 Cos 函数需要 1 个数值型参数",
          [](double x) { return std::cos(x); });
}

void TTanFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Tan 函数需要 1 个参数", "%d 处的 Tan 函数需要 1 个数值型参数",
          [](double x) { return std::tan(x); });
}

void TCotFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Cot 函数需要 1 个参数", "%d 处的 Cot 函数需要 1 个数值型参数",
          [](double x) {
              // The quotient is computed only when sin(x) is not exactly 0; an exact zero reports
              // DivideByZero.
              const double s = std::sin(x);
              if (s == 0.0)
                  throw EcMathError(EcMathError::Reason::DivideByZero);
              return std::cos(x) / s;
          });
}

void TLog2Function::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Log2 函数需要 1 个参数", "%d 处的 Log2 函数需要 1 个数值型参数",
          [](double x) { return Logarithm(x, [](double v) { return std::log2(v); }); });
}

void TLog10Function::Execute(const TecSymbol& symbol, TecStack& stack) {
    Unary(*this, symbol, stack, "%d 处 Log10 函数需要 1 个参数", "%d 处的 Log10 函数需要 1 个数值型参数",
          [](double x) { return Logarithm(x, [](double v) { return std::log10(v); }); });
}

void TPowerFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    if (stack.Count() < 2)
        EcRaise(ekSyntax, symbol.Position, "%d 处 Power 函数需要 2 个参数");
    const std::vector<TecSymbol> args = TakeArgs(stack, 2);
    const std::optional<double> x = Number(*this, args[0]);
    if (!x)
        EcRaise(ekType, symbol.Position, "%d 处 Power 函数第 1 个参数需要数值型");
    const std::optional<double> y = Number(*this, args[1]);
    if (!y)
        EcRaise(ekType, symbol.Position, "%d 处 Power 函数第 2 个参数需要数值型");
    // A zero exponent gives 1 for any base, 0 included; a zero base with a negative exponent is
    // DivideByZero; a negative base with a fractional exponent, as in POWER(-8, 0.5), is Invalid;
    // anything else goes to std::pow, and FloatResult catches an overflowing result.
    double v = 0.0;
    if (*y == 0.0) {
        v = 1.0;
    } else if (*x == 0.0) {
        if (*y < 0.0)
            throw EcMathError(EcMathError::Reason::DivideByZero);
        v = 0.0;
    } else {
        if (*x < 0.0 && std::trunc(*y) != *y)
            throw EcMathError(EcMathError::Reason::Invalid);
        v = std::pow(*x, *y);
    }
    stack.Push(FloatResult(symbol, v));
}

void TSumFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    const int n = Needed(*this, symbol);
    if (stack.Count() < n)
        EcRaise(ekInternal, symbol.Position, "%d 处 SUM 函数内部错误");
    const std::vector<TecSymbol> args = TakeArgs(stack, n);
    // Integer arguments are summed apart from the rest; for example SUM(2147483647, 1) wraps to
    // -2147483648.
    std::uint32_t intSum = 0; // 32-bit, wrapping
    double floatSum = 0.0;
    for (const TecSymbol& a : args) {
        if (a.ValueType == vtInteger) {
            intSum += static_cast<std::uint32_t>(a.IntValue);
            continue;
        }
        // A variable goes through GetRangeSum, so a name can stand for a range whose total counts
        // as one argument.
        const std::optional<double> v =
            Numeric(a, [this](const QByteArray& name) { return GetRangeSum(name); });
        if (!v)
            EcRaise(ekType, symbol.Position, "%d 处 SUM 函数要求参数都是数值型");
        // Each partial float sum is checked, so an overflow raises at the argument that causes it.
        floatSum = EcCheckFinite(floatSum + *v);
    }
    const auto asInt = static_cast<std::int32_t>(intSum);
    // The result is an integer whenever the float part sums to exactly 0: SUM(2, 3.5) gives the
    // float 5.5, but SUM(1, 2.5, -2.5) gives the integer 1.
    if (floatSum != 0.0)
        stack.Push(FloatResult(symbol, floatSum + asInt));
    else
        stack.Push(IntResult(symbol, asInt));
}

void TAverageFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    const int n = Needed(*this, symbol);
    if (stack.Count() < n)
        EcRaise(ekInternal, symbol.Position, "%d 处 AVERAGE 函数内部错误");
    const std::vector<TecSymbol> args = TakeArgs(stack, n);
    double sum = 0.0;
    for (const TecSymbol& a : args) {
        // Integers are read as doubles and a variable goes through GetRangeAverage, so a range
        // counts as one argument worth its own average.
        const std::optional<double> v =
            Numeric(a, [this](const QByteArray& name) { return GetRangeAverage(name); });
        if (!v) {
            // The message names the function's position; the exception carries the argument's.
            throw TecException(EcFormat("%d 处 Average 函数要求参数都是数值型", {symbol.Position}), ekType,
                               a.Position);
        }
        sum = EcCheckFinite(sum + *v);
    }
    // The divisor is the argument count, so AVERAGE(1, 2, 4) gives 7/3, about 2.3333; the result
    // is always a float.
    stack.Push(FloatResult(symbol, sum / n));
}

void TMaxFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Extreme(*this, symbol, stack, true, "%d 处 Max 函数内部错误", "%d 处 Max 函数要求参数都是数值型");
}

void TMinFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Extreme(*this, symbol, stack, false, "%d 处 Min 函数内部错误", "%d 处 Min 函数要求参数都是数值型");
}

namespace {

// ABS and OPP: an integer stays an integer, a float or variable gives a float.
void Signed(const TecFunction& f, const TecSymbol& symbol, TecStack& stack, bool absolute, const char* tooFew,
            const char* wrongType) {
    if (stack.Count() < 1)
        EcRaise(ekSyntax, symbol.Position, tooFew);
    const TecSymbol a = *stack.Pop();
    if (a.ValueType == vtInteger) {
        const std::int32_t v = a.IntValue;
        if (absolute) {
            // The absolute value of -2147483648 has no int32 form, so it reports Overflow.
            if (v == std::numeric_limits<std::int32_t>::min())
                throw EcMathError(EcMathError::Reason::Overflow);
            // An integer stays an integer, for example ABS(-5) gives the integer 5.
            stack.Push(IntResult(symbol, v < 0 ? -v : v));
        } else {
            // Wraps as 0-x does: -2147483648 stays itself.
            stack.Push(IntResult(symbol, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v))));
        }
        return;
    }
    // A variable is read through GetNumber, so its value comes back as a float, for example
    // OPP(2.5) gives -2.5; a string or boolean is a type error.
    const std::optional<double> x = Number(f, a);
    if (!x)
        EcRaise(ekType, symbol.Position, wrongType);
    stack.Push(FloatResult(symbol, absolute ? std::fabs(*x) : -*x));
}

} // namespace

void TAbsFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Signed(*this, symbol, stack, true, "%d 处的函数 Abs 需要 1 个参数",
           "%d 处的函数 Abs 需要 1 个整型或实型参数");
}

void TOppFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    Signed(*this, symbol, stack, false, "%d 处的函数 Opp 需要 1 个参数",
           "%d 处的函数 Opp 需要 1 个整型或实型参数");
}

void TPiFunction::Execute(const TecSymbol& symbol, TecStack& stack) {
    // PI takes no arguments and pushes this float constant.
    stack.Push(FloatResult(symbol, 3.1415926));
}
