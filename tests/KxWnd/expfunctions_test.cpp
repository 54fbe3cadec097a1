/*
 * Checks the calculator's built-in function library: the registry of 32 functions with argument
 * bounds, categories and help texts, the category names, the messages for missing or wrongly typed
 * operands, and the clock-driven DATE and TIME. Expected texts are written in UTF-8 and passed
 * through Cp, because the library stores and reports code page 936 bytes. Most cases go through
 * RunExpression, whose one-line outcome starts with a tag such as plain, error, int or string. The
 * operand-underflow cases for one-argument functions call Execute themselves and build the same
 * string shape.
 */
#include "untExpCalc.h"
#include "untExpFunctions.h"

#include "ExpCalcDriver.h"

#include "kx/Cp936.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts a UTF-8 literal to CP936 bytes. A literal with no CP936 form fails the current test and
// yields an empty array, so the comparison that uses it fails as well instead of crashing.
QByteArray Cp(const std::string& utf8) {
    const std::optional<std::string> b = kx::Utf8ToCp936(utf8);
    EXPECT_TRUE(b.has_value()) << utf8;
    return b ? QByteArray(b->data(), static_cast<qsizetype>(b->size())) : QByteArray();
}

// Gives the shared calculator with the library registered and test events bound. It is called by
// every test, so registering more than once must not add duplicate entries; the registry test
// checks this.
TecExpCalc& Library() {
    TecExpCalc& calc = GetExpCalc();
    RegisterFunctionLibrary(calc.Functions);
    BindTestEvents(calc, true);
    return calc;
}

// One expected registry entry. The category numbers are the ones FunctionCategoryName maps: 0 math
// and trigonometry, 1 logic, 2 string, 3 date and time.
struct Row {
    const char* name;
    int minArgs;
    int maxArgs;
    int category;
    const char* help;
};

// Transcribed from the function table and the help texts, in registration order.
const Row kRows[] = {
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

} // namespace

// A freshly built calculator has no functions, so all 32 entries come from
// RegisterFunctionLibrary. Registering a second time must leave the count at 32.
TEST(ExpFunctions, RegistryHoldsThe32FunctionsInOrder) {
    TecExpCalc fresh;
    EXPECT_EQ(fresh.Functions.Count(), 0);

    TecFunctions& table = Library().Functions;
    ASSERT_EQ(table.Count(), 32);
    RegisterFunctionLibrary(table);
    EXPECT_EQ(table.Count(), 32);
    // kRows is walked in step with the table indices, so the registration order is checked along
    // with each entry's contents.
    for (int i = 0; i < 32; ++i) {
        const Row& row = kRows[i];
        const TecFunction& f = table.Items(i);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.Name, QByteArray(row.name));
        EXPECT_EQ(f.MinArgs, row.minArgs);
        EXPECT_EQ(f.MaxArgs, row.maxArgs);
        EXPECT_EQ(f.Category, row.category);
        EXPECT_EQ(f.Help, Cp(row.help));
        // Each function keeps a back-pointer to the table that registered it.
        EXPECT_EQ(f.Functions, &table);
    }
    // Items checks its index and throws instead of reading past the end.
    EXPECT_THROW(table.Items(32), std::out_of_range);
}

TEST(ExpFunctions, CategoryNames) {
    EXPECT_EQ(FunctionCategoryName(0), Cp("数学与三角函数"));
    EXPECT_EQ(FunctionCategoryName(1), Cp("逻辑函数"));
    EXPECT_EQ(FunctionCategoryName(2), Cp("字符串函数"));
    EXPECT_EQ(FunctionCategoryName(3), Cp("日期时间函数"));
    // Index 4 lies past the four categories and gives an empty name rather than throwing.
    EXPECT_TRUE(FunctionCategoryName(4).isEmpty());
}

TEST(ExpFunctions, TooFewOperandsOnTheStack) {
    struct Case {
        const char* name;
        bool direct; // call Execute with an empty stack
        const char* expression;
        const char* expected;
    };
    // Multi-argument functions get an empty group () as one argument, which leaves them with fewer
    // operands than their argument count. One-argument functions are marked direct and run against
    // an empty stack. The tag shows which functions raise a TecException (kind and position follow
    // error) and which raise a plain std::runtime_error.
    const Case cases[] = {
        {"IF", false, R"(IF(1>2,(),3))", "plain 1 处 IF 函数需要 3 个参数"},
        {"AND", false, R"(AND(TRUE(),()))", "plain 1 处 And 函数内部错误"},
        {"OR", false, R"(OR((),TRUE()))", "plain 1 处 Or 函数内部错误"},
        {"LEFT", false, R"(LEFT((),1))", "error 1 1 1 处 LEFT 函数需要 2 个参数"},
        {"MID", false, R"(MID("a",(),1))", "error 1 1 1 处 MID 函数需要 3 个参数"},
        {"RIGHT", false, R"(RIGHT("a",()))", "error 1 1 1 处 RIGHT 函数需要 2 个参数"},
        {"COMPARESTRING", false, R"(COMPARESTRING((),"a"))",
         "error 1 1 1 处 CompareString 函数需要 2 个参数"},
        {"CONCATENATE", false, R"(CONCATENATE("a",()))", "error 1 1 1 处 Concatenate 函数内部错误"},
        {"POWER", false, R"(POWER((),2))", "error 1 1 1 处 Power 函数需要 2 个参数"},
        {"SUM", false, R"(SUM(1,()))", "error 0 1 1 处 SUM 函数内部错误"},
        {"AVERAGE", false, R"(AVERAGE(1,()))", "error 0 1 1 处 AVERAGE 函数内部错误"},
        {"MAX", false, R"(MAX((),1))", "error 0 1 1 处 Max 函数内部错误"},
        {"MIN", false, R"(MIN(1,()))", "error 0 1 1 处 Min 函数内部错误"},
        {"NOT", true, R"()", "plain 1 处 Not 函数需要 1 个参数"},
        {"UPPERCASE", true, R"()", "error 1 1 1 处 UpperCase 函数需要 1 个参数"},
        {"LOWERCASE", true, R"()", "error 1 1 1 处 LowerCase 函数需要 1 个参数"},
        {"LENGTH", true, R"()", "error 1 1 1 处 Length 函数需要 1 个参数"},
        {"TRIMLEFT", true, R"()", "error 1 1 1 处 TrimLeft 函数需要 1 个参数"},
        {"TRIMRIGHT", true, R"()", "error 1 1 1 处 TrimRight 函数需要 1 个参数"},
        {"SIN", true, R"()", "error 1 1 1 处 Sin 函数需要 1 个参数"},
        {"COS", true, R"()", "error 1 1 1 处 Cos 函数需要 1 个参数"},
        {"TAN", true, R"()", "error 1 1 1 处 Tan 函数需要 1 个参数"},
        {"COT", true, R"()", "error 1 1 1 处 Cot 函数需要 1 个参数"},
        {"LOG2", true, R"()", "error 1 1 1 处 Log2 函数需要 1 个参数"},
        {"LOG10", true, R"()", "error 1 1 1 处 Log10 函数需要 1 个参数"},
        {"ABS", true, R"()", "error 1 1 1 处的函数 Abs 需要 1 个参数"},
        {"OPP", true, R"()", "error 1 1 1 处的函数 Opp 需要 1 个参数"},
    };
    TecExpCalc& calc = Library();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.direct) {
            EXPECT_EQ(RunExpression(calc, c.expression), c.expected);
            continue;
        }
        TecFunction* f = calc.Functions.Find(c.name);
        ASSERT_NE(f, nullptr);
        // A hand-made function symbol at position 1 that asks for MinArgs operands. The function
        // then acts as if its arguments were parsed, but the stack holds none.
        TecSymbol symbol;
        symbol.SymbolKind = skFunction;
        symbol.FuncName = c.name;
        symbol.Position = 1;
        symbol.ArgCount = f->MinArgs;
        TecStack empty;
        std::string got;
        // TecException is caught before std::runtime_error, so its kind and position are kept if
        // it is one.
        try {
            f->Execute(symbol, empty);
        } catch (const TecException& e) {
            got = "error " + std::to_string(e.ErrorKind()) + " " + std::to_string(e.Position()) + " " +
                  e.what();
        } catch (const std::runtime_error& e) {
            got = std::string("plain ") + e.what();
        }
        // got stays empty if Execute returns without throwing, and that fails the comparison.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ExpFunctions, WrongArgumentTypes) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Each case passes one argument of a rejected type; for example, MID("a",1.0,1) passes a real
    // where an integer is needed. The last case shows the position follows the function's place in
    // the text. In 1+ABS("a") the name starts at the third character, so both positions read 3.
    const Case cases[] = {
        {R"(IF(1,10,20))", "plain 1 处 IF 函数第 1 个参数必须为布尔型参数"},
        {R"(AND(TRUE(),1))", "plain 1 处 And 函数需要布尔型参数"},
        {R"(OR(FALSE(),"a"))", "plain 1 处 Or 函数需要布尔型参数"},
        {R"(NOT(A))", "plain 1 处 Not 函数需要 1 个布尔型参数"},
        {R"(LEFT(1,1))", "error 2 1 1 处 LEFT 函数第 1 个参数必须是字符串型"},
        {R"(LEFT("a",A))", "error 2 1 1 处 LEFT 函数第 2 个参数必须是整型"},
        {R"(MID(1,1,1))", "error 2 1 1 处 MID 函数第 1 个参数必须是字符串型"},
        {R"(MID("a",1.0,1))", "error 2 1 1 处 MID 函数第 2 个参数必须是整型"},
        {R"(MID("a",1,"b"))", "error 2 1 1 处 MID 函数第 3 个参数必须是整型"},
        {R"(RIGHT(1,1))", "error 2 1 1 处 RIGHT 函数第 1 个参数必须是字符串型"},
        {R"(RIGHT("a",TRUE()))", "error 2 1 1 处 RIGHT 函数第 2 个参数必须是整型"},
        {R"(COMPARESTRING(1,"a"))", "error 2 1 1 处 CompareString 函数第 1 个参数需要字符串型"},
        {R"(COMPARESTRING("a",1.5))", "error 2 1 1 处 CompareString 函数第 2 个参数需要字符串型"},
        {R"(UPPERCASE(1))", "error 2 1 1 处 UpperCase 函数需要 1 个字符串型"},
        {R"(LOWERCASE(TRUE()))", "error 2 1 1 处 LowerCase 函数需要 1 个字符串型"},
        {R"(LENGTH(1))", "error 2 1 1 处 Length 函数需要字符串型参数"},
        {R"(TRIMLEFT(1))", "error 2 1 1 处 TrimLeft 函数需要 1 个字符串型参数"},
        {R"(TRIMRIGHT(1))", "error 2 1 1 处 TrimRight 函数需要 1 个字符串型参数"},
        {R"(CONCATENATE("a",1))", "error 2 1 1 处 Concatename 函数都要求字符串型参数"},
        {R"(SIN("a"))", "error 2 1 1 处的 Sin 函数需要 1 个数值型参数"},
        {R"(COS("a"))", "error 2 1 1 处的 Cos 函数需要 1 个数值型参数"},
        {R"(TAN(TRUE()))", "error 2 1 1 处的 Tan 函数需要 1 个数值型参数"},
        {R"(COT("a"))", "error 2 1 1 处的 Cot 函数需要 1 个数值型参数"},
        {R"(LOG2("a"))", "error 2 1 1 处的 Log2 函数需要 1 个数值型参数"},
        {R"(LOG10("a"))", "error 2 1 1 处的 Log10 函数需要 1 个数值型参数"},
        {R"(POWER("a",2))", "error 2 1 1 处 Power 函数第 1 个参数需要数值型"},
        {R"(POWER(2,"a"))", "error 2 1 1 处 Power 函数第 2 个参数需要数值型"},
        {R"(SUM(1,"a"))", "error 2 1 1 处 SUM 函数要求参数都是数值型"},
        {R"(MAX(1,"a"))", "error 2 1 1 处 Max 函数要求参数都是数值型"},
        {R"(MIN(TRUE()))", "error 2 1 1 处 Min 函数要求参数都是数值型"},
        {R"(ABS("a"))", "error 2 1 1 处的函数 Abs 需要 1 个整型或实型参数"},
        {R"(OPP("a"))", "error 2 1 1 处的函数 Opp 需要 1 个整型或实型参数"},
        {R"(1+ABS("a"))", "error 2 3 3 处的函数 Abs 需要 1 个整型或实型参数"},
    };
    TecExpCalc& calc = Library();
    for (const Case& c : cases)
        EXPECT_EQ(RunExpression(calc, Cp(c.expression)), c.expected) << c.expression;
}

TEST(ExpFunctions, AverageTypeErrorCarriesTheArgumentsPosition) {
    TecExpCalc& calc = Library();
    // Compile and Evaluate are called directly so the exception reaches the test instead of being
    // turned into an outcome string.
    calc.Compile("1+AVERAGE(1, \"a\")");
    try {
        calc.Evaluate();
        FAIL() << "no error";
    } catch (const TecException& e) {
        EXPECT_EQ(e.ErrorKind(), ekType);
        // Two different positions are checked here. Position() is 14: in 1+AVERAGE(1, "a") the
        // quote before a is the fourteenth character, counting from 1. The message instead names
        // 3, where AVERAGE starts.
        EXPECT_EQ(e.Position(), 14);
        EXPECT_EQ(e.MessageBytes(), Cp("3 处 Average 函数要求参数都是数值型"));
    }
}

TEST(ExpFunctions, NoFunctionRaisesForTheArgumentlessOnes) {
    TecExpCalc& calc = Library();
    // Only the absence of an exception is checked, not the values these functions return.
    for (const char* e : {"TRUE()", "FALSE()", "PI()", "DATE()", "TIME()"})
        EXPECT_NO_THROW(RunExpression(calc, e)) << e;
}

TEST(ExpFunctions, DateAndTimeFollowTheClock) {
    TecExpCalc& calc = Library();
    // SetTestClock fixes the time that DATE and TIME read. String results come back hex-encoded
    // after x:, so the expected bytes are hex-encoded too.
    ASSERT_TRUE(SetTestClock("1999-12-31T23:59:59"));
    EXPECT_EQ(RunExpression(calc, "DATE()"), "string x:" + Cp("1999年12月31日").toHex().toStdString());
    EXPECT_EQ(RunExpression(calc, "TIME()"), "string x:" + QByteArray("23:59:59").toHex().toStdString());
    ASSERT_TRUE(SetTestClock("2008-01-05T00:00:00"));
    EXPECT_EQ(RunExpression(calc, "TIME()"), "string x:" + QByteArray("00:00:00").toHex().toStdString());
    // Length 14 is a count of bytes. It is four year digits plus two-digit month and day
    // (zero-padded, as in 01 and 05) plus three two-byte CP936 characters: 4+2+2+3×2 = 14.
    EXPECT_EQ(RunExpression(calc, "LENGTH(DATE())"), "int 14");
    SetExpFunctionClock(nullptr);
    // With the test clock cleared, the time is not fixed, so only the 8-byte hh:mm:ss length is
    // checked.
    EXPECT_EQ(RunExpression(calc, "LENGTH(TIME())"), "int 8");
}
