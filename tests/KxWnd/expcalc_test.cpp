/*
 * Exercises the formula calculator, used as Compile followed by Evaluate: each Compile fills
 * PostfixQueue and each Evaluate drains it, so running again needs a new Compile. The checks cover
 * a mode-by-mode table of vectors, code page 936 messages next to UTF-8 what(), reuse after every
 * error kind, variable events, float limits and caps on error positions. They also test the stack
 * and queue holding compiled symbols, and hostile lines from deep nesting to a fuzz corpus.
 * ModeCalculator hands out either a static calculator or the process-wide one and rebinds events
 * on each call, so state carries across rows.
 */
#include "untExpCalc.h"
#include "untExpFunctions.h"

#include "ExpCalcDriver.h"
#include "fuzz_expcalc.h"

#include "kx/Cp936.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Converts UTF-8 to code page 936 bytes. Text that cannot be converted fails the test and yields
// an empty array.
QByteArray Cp(const std::string& utf8) {
    const std::optional<std::string> b = kx::Utf8ToCp936(utf8);
    EXPECT_TRUE(b.has_value()) << utf8;
    return b ? QByteArray(b->data(), static_cast<qsizetype>(b->size())) : QByteArray();
}

// Reserves the whole length first, since some cases build strings of a megabyte or more.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The calculator of a vector mode: "engine" is a calculator of its own with an empty function
// table, "library" the process-wide one; "-no-events" leaves the events unbound.
TecExpCalc& ModeCalculator(const std::string& mode) {
    static TecExpCalc engine;
    // rfind from position 0 is a prefix test, so any mode beginning with "library" picks the
    // shared calculator. The clock is fixed so that date functions give the same results on every
    // run.
    const bool library = mode.rfind("library", 0) == 0;
    TecExpCalc& calc = library ? GetExpCalc() : engine;
    if (library) {
        RegisterFunctionLibrary(calc.Functions);
        EXPECT_TRUE(SetTestClock("2008-01-05T13:04:05"));
    }
    BindTestEvents(calc, mode.find("no-events") == std::string::npos);
    return calc;
}

std::string RunIn(const std::string& mode, const std::string& utf8Expression) {
    return RunExpression(ModeCalculator(mode), Cp(utf8Expression));
}

} // namespace

// Each row is a mode, a tab, the expression, a tab and the expected text, with the last field
// running to the end of the line. Blank lines and lines starting with # are skipped. A row without
// two tabs stops the test. Requiring more than 150 rows catches a truncated file.
TEST(ExpCalcVectors, EveryRowOfTheVectorFile) {
    std::ifstream in(EXPCALC_VECTORS);
    ASSERT_TRUE(in) << EXPCALC_VECTORS;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = line.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos) << line;
        const std::string mode = line.substr(0, t1);
        const std::string expression = line.substr(t1 + 1, t2 - t1 - 1);
        const std::string expected = line.substr(t2 + 1);
        EXPECT_EQ(RunIn(mode, expression), expected) << mode << " [" << expression << "]";
        ++rows;
    }
    EXPECT_GT(rows, 150);
}

TEST(ExpCalc, MessagesAreCodePage936BytesAndWhatIsUtf8) {
    TecExpCalc calc;
    // The offset counts bytes in code page 936: the quote, the two characters (4 bytes) and the
    // closing quote take 6 bytes, so "+" sits at position 7.
    calc.Compile(Cp("\"中文\"+1"));
    try {
        calc.Evaluate();
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.MessageBytes(), Cp("7 处的运算符不支持字符型数据"));
        EXPECT_STREQ(e.what(), "7 处的运算符不支持字符型数据");
        EXPECT_EQ(e.ErrorKind(), ekType);
        EXPECT_EQ(e.Position(), 7);
    }
}

TEST(ExpCalc, UserTextIsNeverAFormat) {
    // A name holding %d and %s is printed as it is and does not take the next argument.
    TecExpCalc calc;
    // Every variable is refused. The message shows the name upper-cased and exactly as written, at
    // position 1, so the % sequences were not taken as a format.
    calc.OnCheckVariable = [](const QByteArray&, bool& valid) { valid = false; };
    try {
        calc.Compile("x%s%d%n");
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.MessageBytes(), Cp("变量名称X%S%D%N错误!"));
        EXPECT_EQ(e.Position(), 1);
    }
}

TEST(ExpCalc, ReusableAfterEveryErrorKindAndType) {
    TecExpCalc calc;
    BindTestEvents(calc, true);
    // ZZ is registered so that "ZZ(" parses as a function call. Each bad input must throw
    // something derived from runtime_error, and then "1+1" on the same calculator must still give
    // int 2.
    auto& zz = calc.Functions.Register<TPiFunction>();
    zz.Name = "ZZ";
    for (const char* bad : {"", "1+", "\"ab\"+1", "BAD+1", "1/0", "0/0.0", "1.0E300*1.0E300", "ZZ(", "(1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            {
                calc.Compile(bad);
                calc.Evaluate();
            },
            std::runtime_error);
        calc.Compile("1+1");
        EXPECT_EQ(FormatResult(calc.Evaluate()), "int 2");
    }
    // Undefined function (kind 4): the table lost the name between Compile and Evaluate.
    calc.Compile("ZZ()+1");
    // Renaming the entry after Compile leaves the compiled call pointing at a name the table no
    // longer holds, which gives the undefined-function kind at position 1.
    zz.Name = "YY";
    try {
        calc.Evaluate();
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.ErrorKind(), ekUndefinedFunction);
        EXPECT_EQ(e.MessageBytes(), Cp("1 处函数 ZZ 未定义"));
    }
    calc.Compile("1+1");
    EXPECT_EQ(FormatResult(calc.Evaluate()), "int 2");

    // The library's plain errors, too.
    TecExpCalc& lib = ModeCalculator("library");
    EXPECT_EQ(RunExpression(lib, "IF(1,2,3)"), "plain 1 处 IF 函数第 1 个参数必须为布尔型参数");
    EXPECT_EQ(RunExpression(lib, "1+1"), "int 2");
}

TEST(ExpCalc, EvaluateConsumesTheCompiledExpression) {
    TecExpCalc calc;
    calc.Compile("1+2");
    // "1+2" compiles to three postfix symbols. Evaluate empties the queue, so evaluating again
    // with nothing compiled gives the internal error, with NoPosition when thrown directly.
    EXPECT_EQ(calc.PostfixQueue.Count(), 3);
    EXPECT_EQ(FormatResult(calc.Evaluate()), "int 3");
    EXPECT_TRUE(calc.PostfixQueue.IsEmpty());
    EXPECT_EQ(RunExpression(calc, QByteArray()), "error 0 65535 莫名其妙,内部错误");

    // A second Evaluate, after success or after failure, finds nothing to run.
    calc.Compile("1+2");
    calc.Evaluate();
    try {
        calc.Evaluate();
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.ErrorKind(), ekInternal);
        EXPECT_EQ(e.Position(), TecException::NoPosition);
    }
    // A math error also drains the queue, so the following Evaluate throws TecException instead of
    // repeating the division.
    calc.Compile("1/0");
    EXPECT_THROW(calc.Evaluate(), EcMathError);
    EXPECT_TRUE(calc.PostfixQueue.IsEmpty());
    EXPECT_THROW(calc.Evaluate(), TecException);
}

TEST(ExpCalc, EventsGetPresetValuesAndCapitalNames) {
    TecExpCalc calc;
    std::vector<std::string> calls;
    // The events receive names upper-cased and values preset: valid true, number 0, text empty.
    // Each occurrence is checked and fetched separately, so "a_1+a_1" gives two checks, two
    // fetches and 5+5 as a float 10. For "xy" only the text event is called.
    calc.OnCheckVariable = [&](const QByteArray& name, bool& valid) {
        calls.push_back("check " + name.toStdString() + (valid ? " true" : " false"));
    };
    calc.OnGetNumber = [&](const QByteArray& name, double& value) {
        calls.push_back("number " + name.toStdString() + (value == 0.0 ? " 0" : " preset-broken"));
        value = 5;
    };
    calc.OnGetText = [&](const QByteArray& name, QByteArray& value) {
        calls.push_back("text " + name.toStdString() + (value.isEmpty() ? " empty" : " preset-broken"));
        value = "t";
    };
    calc.Compile("a_1+a_1");
    EXPECT_EQ(FormatResult(calc.Evaluate()), "float 10");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"check A_1 true", "check A_1 true", "number A_1 0", "number A_1 0"}));

    calls.clear();
    QByteArray result;
    calc.Compile("xy");
    EXPECT_EQ(FormatResult(calc.Evaluate()), "string x:74");
    EXPECT_EQ(calls, (std::vector<std::string>{"check XY true", "text XY empty"}));
}

TEST(ExpCalc, EventNumbersThatAreNotFiniteAreInvalid) {
    TecExpCalc calc;
    for (const double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // An infinite or NaN number from the event is refused as an invalid math result.
        calc.OnGetNumber = [bad](const QByteArray&, double& value) { value = bad; };
        EXPECT_EQ(RunExpression(calc, "A+1"), "math invalid");
    }
}

TEST(ExpCalc, UnderflowOfAResultIsNoErrorButOfALiteralIs) {
    // No sign can follow E (it ends the token), so tiny literals are written out.
    const std::string e200 = "0." + std::string(199, '0') + "1";
    const std::string e110 = "0." + std::string(109, '0') + "1";
    TecExpCalc calc;
    EXPECT_EQ(RunExpression(calc, QByteArray::fromStdString(e200 + "*" + e200)), "float 0");
    EXPECT_EQ(RunExpression(calc, QByteArray::fromStdString(e200 + "*" + e110)), "float 1e-310");
    const std::string e400 = "0." + std::string(399, '0') + "1";
    EXPECT_EQ(RunExpression(calc, QByteArray::fromStdString(e400)),
              "error 1 1 1 处字符串 \"" + e400 + "\" 不是有效数值");
    EXPECT_EQ(RunExpression(calc, QByteArray::fromStdString("0." + std::string(400, '0') + "E5")), "float 0");
}

TEST(ExpCalc, ErrorTypesStaySeparate) {
    TecExpCalc& lib = ModeCalculator("library");
    // "NOT(1)" and "1/0" throw exceptions that are not TecException, while "1+" throws one.
    // Division by zero reports DivideByZero.
    auto caughtAsTec = [&lib](const char* expression) {
        try {
            lib.Compile(expression);
            lib.Evaluate();
        } catch (const TecException&) {
            return true;
        } catch (const std::exception&) {
            return false;
        }
        return false;
    };
    EXPECT_FALSE(caughtAsTec("NOT(1)"));
    EXPECT_FALSE(caughtAsTec("1/0"));
    EXPECT_TRUE(caughtAsTec("1+"));
    lib.Compile("1/0");
    try {
        lib.Evaluate();
    } catch (const EcMathError& e) {
        EXPECT_EQ(e.GetReason(), EcMathError::Reason::DivideByZero);
    }
}

TEST(ExpCalc, PositionsAbove65534AreKeptAs65534) {
    TecExpCalc calc;
    try {
        // The expression is 70001 bytes, then ")" at 70002. The message keeps the true position,
        // while Position() is capped at 65534.
        calc.Compile(QByteArray::fromStdString(Repeat("1+", 35000) + "1)"));
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.Position(), 65534);
        EXPECT_EQ(e.MessageBytes(), Cp("70002 处及以后的符号多余"));
    }
    // 65535 is a position too, not "no position".
    try {
        // Here ")" sits at 65535, and Position() still reports 65534 rather than NoPosition.
        calc.Compile(QByteArray::fromStdString(Repeat(" ", 65534) + ")"));
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.Position(), 65534);
        EXPECT_EQ(e.MessageBytes(), Cp("65535 处及以后的符号多余"));
    }
}

TEST(ExpCalc, StackAndQueue) {
    TecSymbol a;
    a.IntValue = 1;
    TecSymbol b;
    b.IntValue = 2;

    TecStack stack;
    EXPECT_FALSE(stack.Pop().has_value());
    stack.Push(a);
    stack.Push(b);
    // Peek counts from the bottom of the stack, so index 0 is the first value pushed, while Pop
    // returns the top. An index out of range or negative gives no value.
    EXPECT_EQ(stack.Peek(0)->IntValue, 1);
    EXPECT_FALSE(stack.Peek(2).has_value());
    EXPECT_FALSE(stack.Peek(-1).has_value());
    EXPECT_EQ(stack.Pop()->IntValue, 2);
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());

    TecQueue queue;
    EXPECT_FALSE(queue.Dequeue().has_value());
    for (int i = 0; i < 4; ++i) {
        TecSymbol s;
        s.IntValue = i;
        queue.Enqueue(s);
    }
    EXPECT_EQ(queue.Dequeue()->IntValue, 0);
    // After the first Dequeue the queue holds 1, 2 and 3, so index 1 is the value 2. An index out
    // of range is ignored.
    queue.Delete(1); // removes 2
    queue.Delete(7); // outside: nothing
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Peek(0)->IntValue, 1);
    EXPECT_EQ(queue.Peek(1)->IntValue, 3);
    EXPECT_FALSE(queue.Peek(2).has_value());
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}

// The queue keeps symbols packed; whatever fields a symbol sets, it comes back whole.
TEST(ExpCalc, QueueKeepsEveryField) {
    auto symbol = [](auto set) {
        TecSymbol s;
        set(s);
        return s;
    };
    const std::vector<TecSymbol> symbols = {
        symbol([](TecSymbol& s) { s.IntValue = -2147483647 - 1; }),
        symbol([](TecSymbol& s) { s.ValueType = vtFloat, s.FloatValue = -0.0; }),
        symbol([](TecSymbol& s) { s.ValueType = vtFloat, s.FloatValue = 1e-310; }),
        symbol([](TecSymbol& s) { s.ValueType = vtBoolean, s.BoolValue = 1; }),
        symbol([](TecSymbol& s) { s.ValueType = vtString, s.StrValue = QByteArray(""); }), // empty, not null
        symbol([](TecSymbol& s) { s.SymbolKind = skFunction, s.FuncName = "SUM", s.ArgCount = 30; }),
        symbol([](TecSymbol& s) { s.ValueType = vtVariable, s.VarName = "A", s.Position = 70000; }),
        symbol([](TecSymbol& s) { s.SymbolKind = skOperator, s.Operator = opLessEqual, s.Position = 3; }),
        // more than one value field: kept whole
        symbol([](TecSymbol& s) { s.IntValue = 1, s.FloatValue = 2.5, s.BoolValue = 1; }),
        symbol([](TecSymbol& s) { s.StrValue = "x", s.VarName = "Y", s.FuncName = "Z", s.ArgCount = 2; }),
        symbol([](TecSymbol& s) { s.StrValue = "x", s.IntValue = 4; }),
        symbol([](TecSymbol& s) { s.ArgCount = 5; }),
    };
    // The comparison also checks the sign bit and whether each byte array is null. This way -0.0
    // must stay apart from 0.0, and an empty string from a null one. The Position of 70000 must
    // come back uncapped.
    auto same = [](const TecSymbol& a, const TecSymbol& b) {
        return a.SymbolKind == b.SymbolKind && a.ValueType == b.ValueType && a.IntValue == b.IntValue &&
               std::signbit(a.FloatValue) == std::signbit(b.FloatValue) && a.FloatValue == b.FloatValue &&
               a.StrValue == b.StrValue && a.StrValue.isNull() == b.StrValue.isNull() &&
               a.BoolValue == b.BoolValue && a.VarName == b.VarName &&
               a.VarName.isNull() == b.VarName.isNull() && a.Operator == b.Operator &&
               a.FuncName == b.FuncName && a.FuncName.isNull() == b.FuncName.isNull() &&
               a.ArgCount == b.ArgCount && a.Position == b.Position;
    };
    TecQueue queue;
    for (const TecSymbol& s : symbols)
        queue.Enqueue(s);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(*queue.Peek(static_cast<int>(i)), symbols[i]));
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(*queue.Dequeue(), symbols[i]));
    }
    EXPECT_TRUE(queue.IsEmpty());
}

// A string literal that shares the line's bytes is still a string of its own.
TEST(ExpCalc, LiteralOutlivesItsLine) {
    TecExpCalc calc;
    TecEvaluationResult r;
    {
        QByteArray line = "\"abcdef\"";
        calc.Compile(line);
        // The change to the caller's line after Compile must not reach the result. Compiling "1"
        // afterwards must not alter r, and editing r touches nothing else.
        line[1] = 'X'; // the caller changes its line after compiling
        r = calc.Evaluate();
    }
    calc.Compile("1");
    EXPECT_EQ(r.StrValue, QByteArray("abcdef"));
    r.StrValue[0] = 'Z'; // and the result can be changed without touching anything else
    EXPECT_EQ(r.StrValue, QByteArray("Zbcdef"));
}

// Formula lines an imported template could carry: none may crash, hang or overflow the stack.
TEST(ExpCalcHostile, DeepAndLongLines) {
    struct Case {
        std::string mode;
        std::string expression;
        std::string expected;
    };
    const std::string nines(1000000, '9');
    // Nesting is limited to 256 levels. Each "(1+" takes 3 bytes, so the 257th opening parenthesis
    // sits at byte 769, and for "SIN(" it sits at 256×4+4 = 1028. A flat line of 500000 additions
    // is still accepted.
    const std::vector<Case> cases = {
        {"engine", Repeat("(", 100000) + "1" + Repeat(")", 100000), "int 1"},
        {"engine", Repeat("(1+", 256) + "1" + Repeat(")", 256), "int 257"},
        {"engine", Repeat("(1+", 100000) + "1" + Repeat(")", 100000), "error 1 769 769 处括号嵌套太深"},
        {"library", Repeat("SIN(", 300) + "1" + Repeat(")", 300), "error 1 1028 1028 处括号嵌套太深"},
        {"library", Repeat("OPP(", 256) + "1" + Repeat(")", 256), "int 1"},
        {"library", Repeat("SUM(1,", 256) + "1" + Repeat(")", 256), "int 257"},
        {"engine", Repeat("(", 1000000), "error 1 257 257 处括号嵌套太深"},
        {"engine", Repeat(")", 1000000), "error 1 1 1 处及以后的符号多余"},
        {"engine", Repeat("1+", 35000) + "1)", "error 1 65534 70002 处及以后的符号多余"},
        {"engine", nines, "error 1 1 1 处字符串 \"" + nines + "\" 不是有效数值"},
        {"engine", Repeat("1+", 500000) + "1", "int 500001"},
    };
    for (const Case& c : cases) {
        const std::string got = RunIn(c.mode, c.expression);
        // On failure only the first 40 bytes of the expression and 80 of the result are printed,
        // keeping megabyte strings out of the log.
        EXPECT_TRUE(got == c.expected) << c.expression.substr(0, 40) << "... gave " << got.substr(0, 80);
    }

    TecExpCalc calc;
    // A string literal of a million bytes is accepted and comes back whole.
    calc.Compile(QByteArray::fromStdString("\"" + std::string(1000000, 'a') + "\""));
    const TecEvaluationResult r = calc.Evaluate();
    EXPECT_EQ(r.ValueType, vtString);
    EXPECT_EQ(r.StrValue, QByteArray(1000000, 'a'));
}

TEST(ExpCalcHostile, CorpusReplay) {
    const QDir dir(EXPCALC_SEEDS);
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_GT(files.size(), 100);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        SCOPED_TRACE(name.toStdString());
        // Each seed goes through the fuzz entry point. The loop asserts nothing of its own, so it
        // only requires that each call returns, and the seed name is traced for any failure inside
        // it.
        fuzzExpCalcOne(reinterpret_cast<const std::uint8_t*>(data.constData()),
                       static_cast<std::size_t>(data.size()));
    }
}
