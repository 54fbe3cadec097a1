#pragma once
// The formula engine: compiles a one-line expression into postfix form and evaluates it.
// Everything the engine reads and writes is code page 936 bytes; positions count bytes from 1.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// SymbolKind
constexpr std::uint8_t skOperand = 0;
constexpr std::uint8_t skOperator = 1;
constexpr std::uint8_t skLeftParen = 2;
constexpr std::uint8_t skRightParen = 3;
constexpr std::uint8_t skFunction = 4;
constexpr std::uint8_t skComma = 5;

// ValueType of an operand and of a result
constexpr std::uint8_t vtInteger = 0;
constexpr std::uint8_t vtFloat = 1;
constexpr std::uint8_t vtString = 2;
constexpr std::uint8_t vtBoolean = 3;
constexpr std::uint8_t vtVariable = 4;

// Operator codes
constexpr std::uint8_t opAdd = 0;
constexpr std::uint8_t opSub = 1;
constexpr std::uint8_t opMul = 2;
constexpr std::uint8_t opDiv = 3;
constexpr std::uint8_t opEqual = 4;
constexpr std::uint8_t opNotEqual = 5;
constexpr std::uint8_t opGreater = 6;
constexpr std::uint8_t opGreaterEqual = 7;
constexpr std::uint8_t opLess = 8;
constexpr std::uint8_t opLessEqual = 9;

// ErrorKind
constexpr std::uint8_t ekInternal = 0;
constexpr std::uint8_t ekSyntax = 1;
constexpr std::uint8_t ekType = 2;
constexpr std::uint8_t ekVariable = 3;
constexpr std::uint8_t ekUndefinedFunction = 4;

// A token of the expression and a value on the evaluation stack.
struct TecSymbol {
    std::uint8_t SymbolKind = skOperand;
    std::uint8_t ValueType = vtInteger;
    std::int32_t IntValue = 0;
    double FloatValue = 0.0;
    QByteArray StrValue;
    std::uint8_t BoolValue = 0;
    QByteArray VarName; // in capitals
    std::uint8_t Operator = 0;
    QByteArray FuncName; // in capitals
    std::int32_t ArgCount = 0;
    std::int32_t Position = 0; // 1-based byte position of the token's first byte
};

struct TecEvaluationResult {
    std::uint8_t ValueType = vtInteger; // never vtVariable: a variable result arrives as a string
    std::int32_t IntValue = 0;
    double FloatValue = 0.0;
    std::uint8_t BoolValue = 0;
    QByteArray StrValue;
};

class TecStack {
public:
    void Push(TecSymbol symbol) { items_.push_back(std::move(symbol)); }
    std::optional<TecSymbol> Pop();
    // Index 0 is the bottom of the stack.
    std::optional<TecSymbol> Peek(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    void Clear() { items_.clear(); }

private:
    friend class TecExpCalc; // the operators work on the top in place

    std::vector<TecSymbol> items_;
};

class TecQueue {
public:
    void Enqueue(TecSymbol symbol);
    std::optional<TecSymbol> Dequeue();
    std::optional<TecSymbol> Peek(int index) const;
    int Count() const { return static_cast<int>(slots_.size() - head_); }
    bool IsEmpty() const { return head_ == slots_.size(); }
    void Delete(int index);
    void Clear();

private:
    friend class TecExpCalc;

    // A symbol packed into 12 bytes: a formula line of a million tokens then stays in the
    // caches instead of taking a hundred megabytes. The header is always kept; A holds the one
    // value field the symbol sets (Form says which), or an index: a float into floats_, a text
    // (with its ArgCount) into texts_. A symbol that sets more than that is kept whole in wide_.
    enum Form : std::uint8_t { fmInt, fmFloat, fmBool, fmStr, fmVar, fmFunc, fmWide };
    struct Slot {
        std::int32_t Position = 0;
        std::int32_t A = 0; // IntValue, BoolValue, or an index into floats_, texts_ or wide_
        std::uint8_t SymbolKind = skOperand;
        std::uint8_t ValueType = vtInteger;
        std::uint8_t Operator = 0;
        std::uint8_t Form = fmInt;
    };
    struct Text {
        QByteArray Bytes; // StrValue, VarName or FuncName, as Form says
        std::int32_t ArgCount = 0;
    };

    Slot Pack(TecSymbol&& symbol);
    // Fills a default symbol from a slot: its text is copied from a const queue and moved out
    // of a mutable one.
    template <class Queue> static void Unpack(Queue& queue, const Slot& slot, TecSymbol& symbol);
    // Replaces the whole content.
    void Assign(std::vector<Slot> symbols, std::vector<Text> texts, std::vector<double> floats);
    void Emptied();

    std::vector<Slot> slots_;
    std::size_t head_ = 0; // slots before head_ were dequeued
    std::vector<Text> texts_;
    std::vector<double> floats_;
    std::vector<TecSymbol> wide_;
};

// The engine's error: a kind, a position and a message that begins with that position.
// what() is the message in UTF-8; MessageBytes() keeps the exact code page 936 bytes.
class TecException : public std::runtime_error {
public:
    static constexpr std::uint16_t NoPosition = 65535;

    // position: the 1-based byte position, or none. Positions above 65534 are kept as 65534.
    TecException(QByteArray message, std::uint8_t kind, std::optional<std::int64_t> position);

    std::uint8_t ErrorKind() const noexcept { return kind_; }
    std::uint16_t Position() const noexcept { return position_; }
    const QByteArray& MessageBytes() const noexcept { return message_; }

private:
    QByteArray message_;
    std::uint8_t kind_;
    std::uint16_t position_;
};

// A float result that is not finite, and integer division by 0 or of -2147483648 by -1.
// Not a TecException: it carries no position.
class EcMathError : public std::runtime_error {
public:
    enum class Reason { DivideByZero, Invalid, Overflow };

    explicit EcMathError(Reason reason);
    Reason GetReason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// Raises EcMathError when value is not finite: NaN is Invalid, an infinity Overflow.
double EcCheckFinite(double value);

// Message texts. A template is a UTF-8 literal converted once to code page 936; %d and %s are
// replaced in one pass by the arguments in order, and the substituted text is never scanned again.
struct EcMessageArg {
    EcMessageArg(std::int64_t n)
        : number(n) {}
    EcMessageArg(int n)
        : number(n) {}
    EcMessageArg(const QByteArray& t)
        : text(&t) {}

    std::int64_t number = 0;
    const QByteArray* text = nullptr; // substituted for %s; the number for %d otherwise
};

// The code page 936 form of a UTF-8 literal of the source, converted once.
const QByteArray& EcText(const char* utf8Literal);
QByteArray EcFormat(const char* utf8Template, std::initializer_list<EcMessageArg> args);
// A TecException whose message is the template with the position as its first argument.
[[noreturn]] void EcRaise(std::uint8_t kind, std::int64_t position, const char* utf8Template,
                          std::initializer_list<EcMessageArg> moreArgs = {});

class TecExpCalc;
class TecFunctions;

// Base class of a formula function. A subclass sets Name (capitals), the arities, Category and
// Help in its constructor and implements Execute.
class TecFunction {
public:
    virtual ~TecFunction() = default;

    TecFunctions* Functions = nullptr; // the table it was registered in
    QByteArray Name;
    QByteArray Help; // signature, a blank line, description
    std::int32_t MinArgs = 0;
    std::int32_t MaxArgs = 0;
    std::uint8_t Category = 0;

    // symbol: the function token, carrying Position and ArgCount. Pops the arguments (the last
    // on top) and pushes one result.
    virtual void Execute(const TecSymbol& symbol, TecStack& stack) = 0;

    // A numeric variable: no value when the event is not assigned. A value that is not finite
    // raises EcMathError (invalid).
    std::optional<double> GetNumber(const QByteArray& name) const;
    std::optional<double> GetRangeSum(const QByteArray& name) const;
    std::optional<double> GetRangeAverage(const QByteArray& name) const;
    // A text variable; an unassigned event raises the engine's variable error.
    void GetText(const QByteArray& name, QByteArray& text) const;

private:
    TecExpCalc* Calc() const;
};

class TecFunctions {
public:
    explicit TecFunctions(TecExpCalc& calculator)
        : calculator_(&calculator) {}
    TecFunctions(const TecFunctions&) = delete;
    TecFunctions& operator=(const TecFunctions&) = delete;

    TecFunction& Register(std::unique_ptr<TecFunction> function);
    template <class F> F& Register() {
        auto f = std::make_unique<F>();
        F& ref = *f;
        Register(std::move(f));
        return ref;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    // index below Count(); otherwise std::out_of_range.
    TecFunction& Items(int index) const;
    // The function whose upper-cased Name equals name, or none.
    TecFunction* Find(const QByteArray& upperName) const;
    TecExpCalc& Calculator() const { return *calculator_; }

private:
    TecExpCalc* calculator_;
    std::vector<std::unique_ptr<TecFunction>> items_;
};

class TecExpCalc {
public:
    TecExpCalc();
    TecExpCalc(const TecExpCalc&) = delete;
    TecExpCalc& operator=(const TecExpCalc&) = delete;

    // Scans, simplifies and parses text into PostfixQueue; raises TecException.
    void Compile(const QByteArray& text);
    // Runs the compiled expression once; the postfix queue is empty afterwards, whatever happens.
    // Raises TecException, EcMathError or (from IF, AND, OR, NOT) std::runtime_error.
    void Evaluate(TecEvaluationResult& result);
    TecEvaluationResult Evaluate();

    TecQueue InfixQueue;   // the tokens as scanned
    TecQueue PostfixQueue; // the parser's output
    TecFunctions Functions;

    // Events; every call gets its value preset (Valid true, 0, empty). A handler that does not
    // know the name leaves the value alone.
    std::function<void(const QByteArray& name, bool& valid)> OnCheckVariable;
    std::function<void(const QByteArray& name, std::int32_t& value)> OnGetInteger;
    std::function<void(const QByteArray& name, double& value)> OnGetNumber;
    std::function<void(const QByteArray& name, QByteArray& value)> OnGetText;
    std::function<void(const QByteArray& name, double& value)> OnGetRangeSum;
    std::function<void(const QByteArray& name, double& value)> OnGetRangeAverage;

    // Variable fetches used by the operators and the functions (see TecFunction's helpers).
    std::optional<double> FetchNumber(const QByteArray& name) const;
    std::optional<double> FetchRangeSum(const QByteArray& name) const;
    std::optional<double> FetchRangeAverage(const QByteArray& name) const;
    void FetchText(const QByteArray& name, QByteArray& text) const;

private:
    using Slot = TecQueue::Slot;

    struct Work;
    void ScanOperand(Work& w, std::size_t& pos);
    static void CloseParenthesis(Work& w, std::int32_t position);
    static void Simplify(Work& w);
    bool ParseLevel(Work& w, int depth);
    void ParseFunction(Work& w, int depth);
    void ApplyOperator(std::uint8_t op, std::int32_t position, TecStack& stack);

    QByteArray text_; // the line last compiled
};

// The process-wide calculator; its function table starts empty.
TecExpCalc& GetExpCalc();
