#include "untExpCalc.h"

#include "kx/Cp936.h"
#include "kx/Cp936Case.h"
#include "kx/IntText.h"
#include "kx/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

std::string_view View(const QByteArray& b) {
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

// Parsing is recursive; each left parenthesis opens one level. The limit keeps a hostile
// formula line from exhausting the stack.
constexpr int kMaxDepth = 256;

int Precedence(std::uint8_t op) {
    switch (op) {
    case opAdd:
    case opSub:
        return 2;
    case opMul:
    case opDiv:
        return 3;
    default:
        return 1;
    }
}

bool IsDelimiter(char c) {
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

// A number token with a full stop. The value must lie in the range of a double in both
// directions: a literal that would read as 0 although it has a non-zero digit underflowed.
std::optional<double> ParseFloatToken(std::string_view token) {
    const std::optional<double> v = kx::ParseNumber(token);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    if (*v == 0.0) {
        for (const char c : token) {
            if (c == 'e' || c == 'E')
                break;
            if (c >= '1' && c <= '9')
                return std::nullopt;
        }
    }
    return v;
}

TecSymbol Operand(std::int32_t position) {
    TecSymbol s;
    s.SymbolKind = skOperand;
    s.Position = position;
    return s;
}

} // namespace

// ---- stack and queue ----

std::optional<TecSymbol> TecStack::Pop() {
    if (items_.empty())
        return std::nullopt;
    TecSymbol s = std::move(items_.back());
    items_.pop_back();
    return s;
}

std::optional<TecSymbol> TecStack::Peek(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
}

std::optional<TecSymbol> TecQueue::Dequeue() {
    if (IsEmpty())
        return std::nullopt;
    TecSymbol s = std::move(items_[head_]);
    ++head_;
    if (head_ == items_.size())
        Emptied();
    return s;
}

std::optional<TecSymbol> TecQueue::Peek(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    return items_[head_ + static_cast<std::size_t>(index)];
}

void TecQueue::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + static_cast<std::size_t>(index)));
    if (head_ == items_.size())
        Emptied();
}

void TecQueue::Clear() {
    Emptied();
}

// A calculator lives as long as its canvas: the room one very long line needed is given back.
void TecQueue::Emptied() {
    constexpr std::size_t kKeep = 4096;
    if (items_.capacity() > kKeep)
        std::vector<TecSymbol>().swap(items_);
    else
        items_.clear();
    head_ = 0;
}

void TecQueue::Assign(std::vector<TecSymbol> symbols) {
    items_ = std::move(symbols);
    head_ = 0;
}

// ---- errors and messages ----

TecException::TecException(QByteArray message, std::uint8_t kind, std::optional<std::int64_t> position)
    : std::runtime_error(kx::Cp936ToUtf8(View(message)))
    , message_(std::move(message))
    , kind_(kind)
    , position_(!position
                    ? NoPosition
                    : static_cast<std::uint16_t>(std::clamp<std::int64_t>(*position, 0, NoPosition - 1))) {}

namespace {

const char* MathText(EcMathError::Reason reason) {
    switch (reason) {
    case EcMathError::Reason::DivideByZero:
        return "Division by zero";
    case EcMathError::Reason::Invalid:
        return "Invalid floating point operation";
    case EcMathError::Reason::Overflow:
        break;
    }
    return "Floating point overflow";
}

} // namespace

EcMathError::EcMathError(Reason reason)
    : std::runtime_error(MathText(reason))
    , reason_(reason) {}

double EcCheckFinite(double value) {
    if (std::isnan(value))
        throw EcMathError(EcMathError::Reason::Invalid);
    if (std::isinf(value))
        throw EcMathError(EcMathError::Reason::Overflow);
    return value;
}

const QByteArray& EcText(const char* utf8Literal) {
    static std::mutex mutex;
    static std::unordered_map<const char*, QByteArray> cache;
    const std::lock_guard lock(mutex);
    auto it = cache.find(utf8Literal);
    if (it == cache.end()) {
        const std::optional<std::string> bytes = kx::Utf8ToCp936(utf8Literal);
        if (!bytes)
            throw std::logic_error(std::string("message text has no code page 936 form: ") + utf8Literal);
        it = cache.emplace(utf8Literal, QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())))
                 .first;
    }
    return it->second;
}

namespace {

QByteArray Substitute(const char* utf8Template, const EcMessageArg* args, std::size_t count) {
    const QByteArray& t = EcText(utf8Template);
    QByteArray out;
    out.reserve(t.size() + 16);
    std::size_t next = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '%' && i + 1 < t.size() && (t[i + 1] == 'd' || t[i + 1] == 's') && next < count) {
            const EcMessageArg& a = args[next++];
            if (a.text) {
                out += *a.text;
            } else {
                char buf[24];
                const auto r = std::to_chars(buf, buf + sizeof buf, a.number);
                out.append(buf, static_cast<qsizetype>(r.ptr - buf));
            }
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray EcFormat(const char* utf8Template, std::initializer_list<EcMessageArg> args) {
    return Substitute(utf8Template, args.begin(), args.size());
}

void EcRaise(std::uint8_t kind, std::int64_t position, const char* utf8Template,
             std::initializer_list<EcMessageArg> moreArgs) {
    std::vector<EcMessageArg> args;
    args.reserve(moreArgs.size() + 1);
    args.emplace_back(position);
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    throw TecException(Substitute(utf8Template, args.data(), args.size()), kind, position);
}

// ---- functions ----

TecExpCalc* TecFunction::Calc() const {
    return Functions ? &Functions->Calculator() : nullptr;
}

std::optional<double> TecFunction::GetNumber(const QByteArray& name) const {
    TecExpCalc* c = Calc();
    return c ? c->FetchNumber(name) : std::nullopt;
}

std::optional<double> TecFunction::GetRangeSum(const QByteArray& name) const {
    TecExpCalc* c = Calc();
    return c ? c->FetchRangeSum(name) : std::nullopt;
}

std::optional<double> TecFunction::GetRangeAverage(const QByteArray& name) const {
    TecExpCalc* c = Calc();
    return c ? c->FetchRangeAverage(name) : std::nullopt;
}

void TecFunction::GetText(const QByteArray& name, QByteArray& text) const {
    if (TecExpCalc* c = Calc()) {
        c->FetchText(name, text);
        return;
    }
    throw TecException(EcFormat("获取变量 \"%s\" 的值时失败", {name}), ekVariable, std::nullopt);
}

TecFunction& TecFunctions::Register(std::unique_ptr<TecFunction> function) {
    function->Functions = this;
    items_.push_back(std::move(function));
    return *items_.back();
}

TecFunction& TecFunctions::Items(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("TecFunctions::Items");
    return *items_[static_cast<std::size_t>(index)];
}

TecFunction* TecFunctions::Find(const QByteArray& upperName) const {
    for (const auto& f : items_) {
        if (f->Name.size() != upperName.size())
            continue;
        QByteArray name = f->Name;
        kx::Cp936AsciiUpperInPlace(name.data(), static_cast<std::size_t>(name.size()));
        if (name == upperName)
            return f.get();
    }
    return nullptr;
}

// ---- calculator ----

TecExpCalc::TecExpCalc()
    : Functions(*this) {}

namespace {

template <class Event> std::optional<double> FetchDouble(const Event& event, const QByteArray& name) {
    if (!event)
        return std::nullopt;
    double value = 0.0;
    event(name, value);
    if (!std::isfinite(value))
        throw EcMathError(EcMathError::Reason::Invalid);
    return value;
}

[[noreturn]] void RaiseFetchFailed(const QByteArray& name) {
    throw TecException(EcFormat("获取变量 \"%s\" 的值时失败", {name}), ekVariable, std::nullopt);
}

} // namespace

std::optional<double> TecExpCalc::FetchNumber(const QByteArray& name) const {
    return FetchDouble(OnGetNumber, name);
}

std::optional<double> TecExpCalc::FetchRangeSum(const QByteArray& name) const {
    return FetchDouble(OnGetRangeSum, name);
}

std::optional<double> TecExpCalc::FetchRangeAverage(const QByteArray& name) const {
    return FetchDouble(OnGetRangeAverage, name);
}

void TecExpCalc::FetchText(const QByteArray& name, QByteArray& text) const {
    if (!OnGetText)
        RaiseFetchFailed(name);
    text.clear();
    OnGetText(name, text);
}

void TecExpCalc::Compile(const QByteArray& text) {
    InfixQueue.Clear();
    PostfixQueue.Clear();
    text_ = text;
    // Positions are 32-bit; a line beyond that cannot be a formula.
    if (text_.size() >= std::numeric_limits<std::int32_t>::max())
        throw TecException(EcText("莫名其妙,内部错误"), ekInternal, std::nullopt);

    // Every token takes at least one byte. Reserving that bound (capped) spares the copies of a
    // growing array; the pages of the part never used are never touched.
    std::vector<TecSymbol> tokens;
    tokens.reserve(std::min<std::size_t>(static_cast<std::size_t>(text_.size()), std::size_t{1} << 22));
    std::size_t pos = 0;
    while (true) {
        while (pos < static_cast<std::size_t>(text_.size()) && text_[static_cast<qsizetype>(pos)] == ' ')
            ++pos;
        if (pos >= static_cast<std::size_t>(text_.size()))
            break;
        ScanToken(tokens, pos);
    }
    Simplify(tokens);
    InfixQueue.Assign(std::move(tokens));

    PostfixQueue.Reserve(static_cast<std::size_t>(InfixQueue.Count()));
    ParseLevel(0);
    if (!InfixQueue.IsEmpty())
        EcRaise(ekSyntax, InfixQueue.Front().Position, "%d 处及以后的符号多余");
}

void TecExpCalc::ScanToken(std::vector<TecSymbol>& tokens, std::size_t& pos) {
    const std::string_view text = View(text_);
    const std::int32_t position = static_cast<std::int32_t>(pos + 1);
    TecSymbol s;
    s.Position = position;
    const char c = text[pos];
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';

    auto simple = [&](std::uint8_t kind, std::uint8_t op, std::size_t length) {
        s.SymbolKind = kind;
        s.Operator = op;
        pos += length;
        tokens.push_back(std::move(s));
    };
    switch (c) {
    case '(':
        return simple(skLeftParen, 0, 1);
    case ')':
        return simple(skRightParen, 0, 1);
    case ',':
        return simple(skComma, 0, 1);
    case '+':
        return simple(skOperator, opAdd, 1);
    case '-':
        return simple(skOperator, opSub, 1);
    case '*':
        return simple(skOperator, opMul, 1);
    case '/':
        return simple(skOperator, opDiv, 1);
    case '=':
        return simple(skOperator, opEqual, 1);
    case '<':
        if (next == '=')
            return simple(skOperator, opLessEqual, 2);
        if (next == '>')
            return simple(skOperator, opNotEqual, 2);
        return simple(skOperator, opLess, 1);
    case '>':
        if (next == '=')
            return simple(skOperator, opGreaterEqual, 2);
        return simple(skOperator, opGreater, 1);
    case '"': {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos)
            EcRaise(ekSyntax, position, "%d 处字符串必须使用双引号");
        s.SymbolKind = skOperand;
        s.ValueType = vtString;
        s.StrValue = text_.mid(static_cast<qsizetype>(pos + 1), static_cast<qsizetype>(close - pos - 1));
        pos = close + 1;
        tokens.push_back(std::move(s));
        return;
    }
    default:
        break;
    }

    // A number or a name runs up to the next delimiter; blanks belong to it.
    std::size_t end = pos;
    while (end < text.size() && !IsDelimiter(text[end]))
        ++end;
    const std::string_view token = text.substr(pos, end - pos);
    s.SymbolKind = skOperand;
    if (c >= '0' && c <= '9') {
        if (token.find('.') == std::string_view::npos) {
            const std::optional<std::int32_t> v = kx::ParseInt32Strict(token);
            if (!v)
                EcRaise(ekSyntax, position, "%d 处字符串 \"%s\" 不是有效数值",
                        {QByteArray(token.data(), static_cast<qsizetype>(token.size()))});
            s.ValueType = vtInteger;
            s.IntValue = *v;
        } else {
            const std::optional<double> v = ParseFloatToken(token);
            if (!v)
                EcRaise(ekSyntax, position, "%d 处字符串 \"%s\" 不是有效数值",
                        {QByteArray(token.data(), static_cast<qsizetype>(token.size()))});
            s.ValueType = vtFloat;
            s.FloatValue = *v;
        }
    } else {
        QByteArray name(token.data(), static_cast<qsizetype>(token.size()));
        kx::Cp936AsciiUpperInPlace(name.data(), static_cast<std::size_t>(name.size()));
        bool isFunction = false;
        for (int i = 0; i < Functions.Count() && !isFunction; ++i)
            isFunction = Functions.Items(i).Name == name; // exactly: Names are kept in capitals
        if (isFunction) {
            s.SymbolKind = skFunction;
            s.FuncName = std::move(name);
        } else {
            if (OnCheckVariable) {
                bool valid = true;
                OnCheckVariable(name, valid);
                if (!valid)
                    throw TecException(EcFormat("变量名称%s错误!", {name}), ekVariable, position);
            }
            s.ValueType = vtVariable;
            s.VarName = std::move(name);
        }
    }
    pos = end;
    tokens.push_back(std::move(s));
}

// Drops every inner pair of doubled parentheses "((...))" in one pass. A left parenthesis is
// dropped when the token before it is a left parenthesis and its match is directly followed by
// the outer one's match. Dropping a pair neither makes nor unmakes another such pair, so one
// pass equals removing them one at a time, and the outermost parenthesis keeps its position.
void TecExpCalc::Simplify(std::vector<TecSymbol>& tokens) {
    const std::size_t n = tokens.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> match(n, none);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
        if (tokens[i].SymbolKind == skLeftParen) {
            open.push_back(i);
        } else if (tokens[i].SymbolKind == skRightParen && !open.empty()) {
            match[open.back()] = i;
            match[i] = open.back();
            open.pop_back();
        }
    }
    std::vector<bool> drop(n, false);
    bool any = false;
    for (std::size_t i = 1; i < n; ++i) {
        if (tokens[i].SymbolKind != skLeftParen || tokens[i - 1].SymbolKind != skLeftParen)
            continue;
        if (match[i] == none || match[i - 1] == none || match[i] + 1 != match[i - 1])
            continue;
        drop[i] = drop[match[i]] = true;
        any = true;
    }
    if (!any)
        return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!drop[i]) {
            if (out != i)
                tokens[out] = std::move(tokens[i]);
            ++out;
        }
    }
    tokens.resize(out);
}

// One level of the recursive parser: an expression up to a right parenthesis, a comma or the
// end. Returns whether it parsed anything.
bool TecExpCalc::ParseLevel(int depth) {
    std::vector<TecSymbol> operators;
    bool operandLast = false; // the balance: false while an operand is expected
    bool parsed = false;
    bool ended = false;
    while (!ended && !InfixQueue.IsEmpty()) {
        const TecSymbol& front = InfixQueue.Front();
        const std::int32_t position = front.Position;
        switch (front.SymbolKind) {
        case skOperand:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            PostfixQueue.Enqueue(*InfixQueue.Dequeue());
            operandLast = true;
            parsed = true;
            break;
        case skOperator: {
            if (!operandLast)
                EcRaise(ekSyntax, position, "%d 处运算符太多");
            TecSymbol op = *InfixQueue.Dequeue();
            const int precedence = Precedence(op.Operator);
            while (!operators.empty() && Precedence(operators.back().Operator) >= precedence) {
                PostfixQueue.Enqueue(std::move(operators.back()));
                operators.pop_back();
            }
            operators.push_back(std::move(op));
            operandLast = false;
            parsed = true;
            break;
        }
        case skLeftParen:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            if (depth >= kMaxDepth)
                EcRaise(ekSyntax, position, "%d 处括号嵌套太深");
            InfixQueue.Dequeue();
            ParseLevel(depth + 1);
            if (InfixQueue.IsEmpty())
                EcRaise(ekSyntax, position, "%d 处左括号没有与之匹配的右括号");
            if (InfixQueue.Front().SymbolKind == skComma)
                EcRaise(ekSyntax, position, "%d 处左括号里包括多余的逗号");
            InfixQueue.Dequeue(); // the right parenthesis
            operandLast = true;
            parsed = true;
            break;
        case skFunction:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            ParseFunction(depth);
            operandLast = true;
            parsed = true;
            break;
        default: // a right parenthesis or a comma ends the level
            if (front.SymbolKind == skComma && !parsed)
                EcRaise(ekSyntax, position, "%d 处逗号前面缺少内容");
            ended = true;
            break;
        }
    }
    if (parsed && !operandLast)
        throw TecException(EcText("表达式存在语法错误, 可能缺少操作数"), ekSyntax, std::nullopt);
    while (!operators.empty()) {
        PostfixQueue.Enqueue(std::move(operators.back()));
        operators.pop_back();
    }
    return parsed;
}

void TecExpCalc::ParseFunction(int depth) {
    TecSymbol function = *InfixQueue.Dequeue();
    const std::int32_t position = function.Position;
    if (InfixQueue.IsEmpty() || InfixQueue.Front().SymbolKind != skLeftParen)
        EcRaise(ekSyntax, position, "%d 处函数调用必须跟随左括号");
    if (depth >= kMaxDepth)
        EcRaise(ekSyntax, InfixQueue.Front().Position, "%d 处括号嵌套太深");
    InfixQueue.Dequeue();

    std::int32_t count = 0;
    while (true) {
        if (ParseLevel(depth + 1))
            ++count;
        if (InfixQueue.IsEmpty())
            EcRaise(ekSyntax, position, "%d 处函数调用异常结束");
        if (InfixQueue.Front().SymbolKind != skComma)
            break; // the right parenthesis
        InfixQueue.Dequeue();
        if (InfixQueue.IsEmpty())
            EcRaise(ekSyntax, position, "%d 处函数调用异常结束");
        if (InfixQueue.Front().SymbolKind == skRightParen)
            EcRaise(ekSyntax, InfixQueue.Front().Position, "%d 处逗号后面缺少内容");
    }

    // The function may have left the table since the scan; evaluation reports that.
    if (const TecFunction* f = Functions.Find(function.FuncName)) {
        if (f->MinArgs != f->MaxArgs) {
            if (count < f->MinArgs || count > f->MaxArgs)
                EcRaise(ekSyntax, position, "%d 处函数 %s 调用错误, 需要 %d ~ %d 个参数, 实际提供 %d 个参数",
                        {function.FuncName, f->MinArgs, f->MaxArgs, count});
        } else if (count != f->MinArgs) {
            EcRaise(ekSyntax, position, "%d 处函数 %s 调用错误, 需要 %d 个参数, 实际提供 %d 个参数",
                    {function.FuncName, f->MinArgs, count});
        }
    }
    InfixQueue.Dequeue(); // the right parenthesis
    function.ArgCount = count;
    PostfixQueue.Enqueue(std::move(function));
}

void TecExpCalc::Evaluate(TecEvaluationResult& result) {
    // The queue is consumed whatever happens, so a second Evaluate finds it empty.
    TecQueue postfix;
    std::swap(postfix, PostfixQueue);
    PostfixQueue.Clear();

    TecStack stack;
    while (std::optional<TecSymbol> s = postfix.Dequeue()) {
        switch (s->SymbolKind) {
        case skOperator:
            ApplyOperator(*s, stack);
            break;
        case skFunction: {
            TecFunction* f = Functions.Find(s->FuncName);
            if (!f)
                EcRaise(ekUndefinedFunction, s->Position, "%d 处函数 %s 未定义", {s->FuncName});
            f->Execute(*s, stack);
            break;
        }
        default:
            stack.Push(std::move(*s));
            break;
        }
    }

    std::optional<TecSymbol> top = stack.Pop();
    if (!top)
        throw TecException(EcText("莫名其妙,内部错误"), ekInternal, std::nullopt);
    result = TecEvaluationResult{};
    switch (top->ValueType) {
    case vtInteger:
        result.ValueType = vtInteger;
        result.IntValue = top->IntValue;
        break;
    case vtFloat:
        result.ValueType = vtFloat;
        result.FloatValue = top->FloatValue;
        break;
    case vtBoolean:
        result.ValueType = vtBoolean;
        result.BoolValue = top->BoolValue;
        break;
    case vtVariable:
        result.ValueType = vtString;
        FetchText(top->VarName, result.StrValue);
        break;
    default:
        result.ValueType = vtString;
        result.StrValue = top->StrValue;
        break;
    }
}

TecEvaluationResult TecExpCalc::Evaluate() {
    TecEvaluationResult r;
    Evaluate(r);
    return r;
}

namespace {

bool Compare(std::uint8_t op, auto l, auto r) {
    switch (op) {
    case opEqual:
        return l == r;
    case opNotEqual:
        return l != r;
    case opGreater:
        return l > r;
    case opGreaterEqual:
        return l >= r;
    case opLess:
        return l < r;
    default:
        return l <= r;
    }
}

} // namespace

void TecExpCalc::ApplyOperator(const TecSymbol& op, TecStack& stack) {
    const bool comparison = op.Operator >= opEqual;
    std::optional<TecSymbol> right = stack.Pop();
    std::optional<TecSymbol> left = stack.Pop();
    if (!right || !left)
        EcRaise(ekSyntax, op.Position,
                comparison ? "%d 处的运算符需要两个操作数" : "%d 处运算符需要两个操作数");

    auto fetch = [this](TecSymbol& s) {
        if (s.ValueType != vtVariable)
            return;
        const std::optional<double> v = FetchNumber(s.VarName);
        if (!v)
            RaiseFetchFailed(s.VarName);
        s.FloatValue = *v;
    };
    fetch(*left);
    fetch(*right);

    const std::uint8_t lt = left->ValueType;
    const std::uint8_t rt = right->ValueType;
    if (lt == vtString)
        EcRaise(ekType, op.Position, "%d 处的运算符不支持字符型数据");
    if (lt == vtBoolean)
        EcRaise(ekType, op.Position, "%d 处的运算符不支持布尔型数据");
    if (rt == vtString || rt == vtBoolean) {
        if (comparison && lt != vtVariable)
            EcRaise(ekType, op.Position, "%d 处运算符两个操作数类型不匹配");
        EcRaise(ekType, op.Position, "%d 处运算符第 2 个操作数类型错误");
    }

    TecSymbol r = Operand(op.Position);
    if (lt == vtInteger && rt == vtInteger) {
        const std::int32_t a = left->IntValue;
        const std::int32_t b = right->IntValue;
        if (comparison) {
            r.ValueType = vtBoolean;
            r.BoolValue = Compare(op.Operator, a, b) ? 1 : 0;
        } else {
            // 32-bit arithmetic wraps around: computed unsigned, where wrapping is defined.
            const auto ua = static_cast<std::uint32_t>(a);
            const auto ub = static_cast<std::uint32_t>(b);
            r.ValueType = vtInteger;
            switch (op.Operator) {
            case opAdd:
                r.IntValue = static_cast<std::int32_t>(ua + ub);
                break;
            case opSub:
                r.IntValue = static_cast<std::int32_t>(ua - ub);
                break;
            case opMul:
                r.IntValue = static_cast<std::int32_t>(ua * ub);
                break;
            default:
                if (b == 0)
                    throw EcMathError(EcMathError::Reason::DivideByZero);
                if (a == std::numeric_limits<std::int32_t>::min() && b == -1)
                    throw EcMathError(EcMathError::Reason::Overflow);
                r.IntValue = a / b;
                break;
            }
        }
    } else {
        const double a = lt == vtInteger ? left->IntValue : left->FloatValue;
        const double b = rt == vtInteger ? right->IntValue : right->FloatValue;
        if (comparison) {
            r.ValueType = vtBoolean;
            r.BoolValue = Compare(op.Operator, a, b) ? 1 : 0;
        } else {
            double v = 0.0;
            switch (op.Operator) {
            case opAdd:
                v = a + b;
                break;
            case opSub:
                v = a - b;
                break;
            case opMul:
                v = a * b;
                break;
            default:
                if (b == 0.0)
                    throw EcMathError(a == 0.0 ? EcMathError::Reason::Invalid
                                               : EcMathError::Reason::DivideByZero);
                v = a / b;
                break;
            }
            r.ValueType = vtFloat;
            r.FloatValue = EcCheckFinite(v);
        }
    }
    stack.Push(std::move(r));
}

TecExpCalc& GetExpCalc() {
    static TecExpCalc calculator;
    return calculator;
}
