#include "untExpCalc.h"

#include "kx/Cp936.h"
#include "kx/Cp936Case.h"
#include "kx/IntText.h"
#include "kx/NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <type_traits>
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

namespace {

bool FloatIsZero(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0; // +0.0 only: -0.0 is kept as a value
}

} // namespace

TecQueue::Slot TecQueue::Pack(TecSymbol&& s) {
    Slot slot;
    slot.SymbolKind = s.SymbolKind;
    slot.ValueType = s.ValueType;
    slot.Operator = s.Operator;
    slot.Position = s.Position;
    const int texts = int{!s.StrValue.isNull()} + int{!s.VarName.isNull()} + int{!s.FuncName.isNull()};
    const bool noNumber = s.IntValue == 0 && FloatIsZero(s.FloatValue) && s.BoolValue == 0;
    if (texts == 1 && noNumber) {
        slot.Form = !s.StrValue.isNull() ? fmStr : !s.VarName.isNull() ? fmVar : fmFunc;
        slot.A = static_cast<std::int32_t>(texts_.size());
        QByteArray& bytes = slot.Form == fmStr ? s.StrValue : slot.Form == fmVar ? s.VarName : s.FuncName;
        texts_.push_back({std::move(bytes), s.ArgCount});
        return slot;
    }
    if (texts == 0 && s.ArgCount == 0) {
        if (FloatIsZero(s.FloatValue) && s.BoolValue == 0) {
            slot.Form = fmInt;
            slot.A = s.IntValue;
            return slot;
        }
        if (s.IntValue == 0 && s.BoolValue == 0) {
            slot.Form = fmFloat;
            slot.A = static_cast<std::int32_t>(floats_.size());
            floats_.push_back(s.FloatValue);
            return slot;
        }
        if (s.IntValue == 0 && FloatIsZero(s.FloatValue)) {
            slot.Form = fmBool;
            slot.A = s.BoolValue;
            return slot;
        }
    }
    slot.Form = fmWide;
    slot.A = static_cast<std::int32_t>(wide_.size());
    wide_.push_back(std::move(s));
    return slot;
}

template <class Queue> void TecQueue::Unpack(Queue& queue, const Slot& slot, TecSymbol& s) {
    if (slot.Form == fmWide) {
        auto& w = queue.wide_[static_cast<std::size_t>(slot.A)];
        if constexpr (std::is_const_v<Queue>)
            s = w;
        else
            s = std::move(w);
        return;
    }
    s.SymbolKind = slot.SymbolKind;
    s.ValueType = slot.ValueType;
    s.Operator = slot.Operator;
    s.Position = slot.Position;
    switch (slot.Form) {
    case fmInt:
        s.IntValue = slot.A;
        break;
    case fmFloat:
        s.FloatValue = queue.floats_[static_cast<std::size_t>(slot.A)];
        break;
    case fmBool:
        s.BoolValue = static_cast<std::uint8_t>(slot.A);
        break;
    default: {
        auto& t = queue.texts_[static_cast<std::size_t>(slot.A)];
        QByteArray& field = slot.Form == fmStr ? s.StrValue : slot.Form == fmVar ? s.VarName : s.FuncName;
        if constexpr (std::is_const_v<Queue>)
            field = t.Bytes;
        else
            field = std::move(t.Bytes);
        s.ArgCount = t.ArgCount;
        break;
    }
    }
}

void TecQueue::Enqueue(TecSymbol symbol) {
    slots_.push_back(Pack(std::move(symbol)));
}

std::optional<TecSymbol> TecQueue::Dequeue() {
    if (IsEmpty())
        return std::nullopt;
    TecSymbol s;
    Unpack(*this, slots_[head_], s);
    ++head_;
    if (head_ == slots_.size())
        Emptied();
    return s;
}

std::optional<TecSymbol> TecQueue::Peek(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    TecSymbol s;
    Unpack(*this, slots_[head_ + static_cast<std::size_t>(index)], s);
    return s;
}

void TecQueue::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    const auto at = slots_.begin() + static_cast<std::ptrdiff_t>(head_ + static_cast<std::size_t>(index));
    TecSymbol gone;
    Unpack(*this, *at, gone); // frees its text
    slots_.erase(at);
    if (head_ == slots_.size())
        Emptied();
}

void TecQueue::Clear() {
    Emptied();
}

// A calculator lives as long as its canvas: the room one very long line needed is given back.
void TecQueue::Emptied() {
    constexpr std::size_t kKeep = 4096;
    if (slots_.capacity() > kKeep)
        std::vector<Slot>().swap(slots_);
    else
        slots_.clear();
    if (texts_.capacity() > kKeep)
        std::vector<Text>().swap(texts_);
    else
        texts_.clear();
    if (floats_.capacity() > kKeep)
        std::vector<double>().swap(floats_);
    else
        floats_.clear();
    std::vector<TecSymbol>().swap(wide_);
    head_ = 0;
}

void TecQueue::Assign(std::vector<Slot> symbols, std::vector<Text> texts, std::vector<double> floats) {
    slots_ = std::move(symbols);
    texts_ = std::move(texts);
    floats_ = std::move(floats);
    wide_.clear();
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

// Compile's working state, one per call, so that an event handler that compiles another line
// on the same calculator cannot disturb the line being compiled.
struct TecExpCalc::Work {
    QByteArray line;                   // shares the caller's bytes
    std::vector<Slot> tokens;          // the parser turns them into postfix order in place
    std::vector<TecQueue::Text> texts; // the texts the tokens refer to
    std::vector<double> floats;        // and their floats
    std::int32_t open = -1;            // the innermost left parenthesis not yet matched
    bool dropped = false;              // a doubled pair was found
    std::size_t read = 0;              // the first token not parsed
    std::size_t written = 0;           // the end of the postfix output, never beyond read
    std::vector<Slot> operators;       // the operator stacks of all parse levels, one above the other
};

void TecExpCalc::Compile(const QByteArray& text) {
    InfixQueue.Clear();
    PostfixQueue.Clear();
    text_ = text;
    // Positions are 32-bit; a line beyond that cannot be a formula.
    if (text.size() >= std::numeric_limits<std::int32_t>::max())
        throw TecException(EcText("莫名其妙,内部错误"), ekInternal, std::nullopt);

    Work w;
    w.line = text;
    // Every token takes at least one byte. Reserving that bound (capped) spares the copies of a
    // growing array; the pages of the part never used are never touched.
    w.tokens.reserve(std::min<std::size_t>(static_cast<std::size_t>(text.size()), std::size_t{1} << 22));
    // Read through a view: a non-const index into the array would copy the caller's whole line.
    const std::string_view line = View(w.line);
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Blanks and the one- and two-byte tokens are handled here, without a call.
        std::uint8_t kind = skOperator;
        std::uint8_t op = 0;
        std::size_t length = 1;
        switch (line[pos]) {
        case ' ':
            ++pos;
            continue;
        case '(':
            w.tokens.push_back({static_cast<std::int32_t>(pos + 1), w.open, skLeftParen});
            w.open = static_cast<std::int32_t>(w.tokens.size() - 1);
            ++pos;
            continue;
        case ')':
            CloseParenthesis(w, static_cast<std::int32_t>(pos + 1));
            ++pos;
            continue;
        case ',':
            kind = skComma;
            break;
        case '+':
            op = opAdd;
            break;
        case '-':
            op = opSub;
            break;
        case '*':
            op = opMul;
            break;
        case '/':
            op = opDiv;
            break;
        case '=':
            op = opEqual;
            break;
        case '<': {
            const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
            op = next == '=' ? opLessEqual : next == '>' ? opNotEqual : opLess;
            length = op == opLess ? 1 : 2;
            break;
        }
        case '>':
            op = pos + 1 < line.size() && line[pos + 1] == '=' ? opGreaterEqual : opGreater;
            length = op == opGreater ? 1 : 2;
            break;
        default:
            ScanOperand(w, pos);
            continue;
        }
        // Filled in place: a slot built aside and copied in is read back before its bytes are
        // all stored, which stalls every token.
        Slot& s = w.tokens.emplace_back();
        s.SymbolKind = kind;
        s.Operator = op;
        s.Position = static_cast<std::int32_t>(pos + 1);
        pos += length;
    }
    Simplify(w);

    // Whatever happens, the parser's output goes to PostfixQueue and the tokens it has not read
    // to InfixQueue.
    auto hand = [this, &w] {
        if (w.read < w.tokens.size()) {
            std::vector<Slot> unread(w.tokens.begin() + static_cast<std::ptrdiff_t>(w.read), w.tokens.end());
            for (Slot& t : unread) {
                if (t.SymbolKind == skLeftParen || t.SymbolKind == skRightParen)
                    t.A = 0; // what the matching kept there
            }
            InfixQueue.Assign(std::move(unread), w.texts, w.floats);
        }
        w.tokens.resize(w.written);
        PostfixQueue.Assign(std::move(w.tokens), std::move(w.texts), std::move(w.floats));
    };
    try {
        ParseLevel(w, 0);
    } catch (...) {
        hand();
        throw;
    }
    const bool surplus = w.read < w.tokens.size();
    const std::int32_t surplusPosition = surplus ? w.tokens[w.read].Position : 0;
    hand();
    if (surplus)
        EcRaise(ekSyntax, surplusPosition, "%d 处及以后的符号多余");
}

namespace {

// A string literal's bytes. One that makes up at least half of the line shares the line's
// buffer instead of being copied, so a long literal is read once, by the search for its closing
// quote; a short one is copied, so that it does not keep a long line alive. A line of raw data
// has no buffer of its own to share.
QByteArray LiteralBytes(QByteArray& line, std::size_t pos, std::size_t length) {
    QByteArray::DataPointer& d = line.data_ptr();
    if (d.d_ptr() && length * 2 >= static_cast<std::size_t>(line.size())) {
        d.ref();
        return QByteArray(QByteArray::DataPointer(d.d_ptr(), d.data() + pos, static_cast<qsizetype>(length)));
    }
    return line.mid(static_cast<qsizetype>(pos), static_cast<qsizetype>(length));
}

} // namespace

// A string literal, a number or a name.
void TecExpCalc::ScanOperand(Work& w, std::size_t& pos) {
    const std::string_view text = View(w.line);
    const std::int32_t position = static_cast<std::int32_t>(pos + 1);
    const char c = text[pos];
    // Filled in place; a token that fails is dropped with the whole array.
    Slot& s = w.tokens.emplace_back();
    s.Position = position;
    s.SymbolKind = skOperand;

    auto text_form = [&](std::uint8_t form, QByteArray bytes) {
        s.Form = form;
        s.A = static_cast<std::int32_t>(w.texts.size());
        w.texts.push_back({std::move(bytes), 0});
    };
    if (c == '"') {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos)
            EcRaise(ekSyntax, position, "%d 处字符串必须使用双引号");
        s.ValueType = vtString;
        text_form(TecQueue::fmStr, LiteralBytes(w.line, pos + 1, close - pos - 1));
        pos = close + 1;
        return;
    }
    // A number or a name runs up to the next delimiter; blanks belong to it.
    std::size_t end = pos;
    while (end < text.size() && !IsDelimiter(text[end]))
        ++end;
    const std::string_view token = text.substr(pos, end - pos);
    if (c >= '0' && c <= '9') {
        if (token.find('.') == std::string_view::npos) {
            const std::optional<std::int32_t> v = kx::ParseInt32Strict(token);
            if (!v)
                EcRaise(ekSyntax, position, "%d 处字符串 \"%s\" 不是有效数值",
                        {QByteArray(token.data(), static_cast<qsizetype>(token.size()))});
            s.ValueType = vtInteger;
            s.A = *v;
        } else {
            const std::optional<double> v = ParseFloatToken(token);
            if (!v)
                EcRaise(ekSyntax, position, "%d 处字符串 \"%s\" 不是有效数值",
                        {QByteArray(token.data(), static_cast<qsizetype>(token.size()))});
            s.ValueType = vtFloat;
            s.Form = TecQueue::fmFloat;
            s.A = static_cast<std::int32_t>(w.floats.size());
            w.floats.push_back(*v);
        }
    } else {
        QByteArray name(token.data(), static_cast<qsizetype>(token.size()));
        kx::Cp936AsciiUpperInPlace(name.data(), static_cast<std::size_t>(name.size()));
        bool isFunction = false;
        for (int i = 0; i < Functions.Count() && !isFunction; ++i)
            isFunction = Functions.Items(i).Name == name; // exactly: Names are kept in capitals
        if (isFunction) {
            s.SymbolKind = skFunction;
            text_form(TecQueue::fmFunc, std::move(name));
        } else {
            if (OnCheckVariable) {
                bool valid = true;
                OnCheckVariable(name, valid);
                if (!valid)
                    throw TecException(EcFormat("变量名称%s错误!", {name}), ekVariable, position);
            }
            s.ValueType = vtVariable;
            text_form(TecQueue::fmVar, std::move(name));
        }
    }
    pos = end;
}

// Doubled parentheses "((...))" lose their inner pair. A left parenthesis is dropped when the
// token before it is a left parenthesis and its match is directly followed by the outer one's
// match. Dropping a pair neither makes nor unmakes another such pair, so one pass equals
// removing them one at a time, and the outermost parenthesis keeps its position.
// The pairs are found while scanning, with the open left parentheses chained through their A
// (the index of the next one out; they have no value). When a right parenthesis closes the left
// one at o and the token before it is a right parenthesis whose match is o + 1, that one is
// removed at once, and the left one is marked; Simplify removes the marked ones. The kept right
// parenthesis holds its match in A. Dropping only ever removes the last token, so the indices
// of the left parentheses stay valid. The parser never outputs a parenthesis, and Compile clears
// A and Form in those it hands back unread.
namespace {
constexpr std::uint8_t kDropped = 0xFF;
}

void TecExpCalc::CloseParenthesis(Work& w, std::int32_t position) {
    std::int32_t match = -1;
    if (w.open >= 0) {
        match = w.open;
        w.open = w.tokens[static_cast<std::size_t>(match)].A;
        Slot& before = w.tokens.back(); // there is one: the left parenthesis at least
        if (before.SymbolKind == skRightParen && before.A == match + 1) {
            w.tokens[static_cast<std::size_t>(match) + 1].Form = kDropped;
            w.tokens.pop_back();
            w.dropped = true;
        }
    }
    w.tokens.push_back({position, match, skRightParen});
}

void TecExpCalc::Simplify(Work& w) {
    if (!w.dropped)
        return;
    std::vector<Slot>& tokens = w.tokens;
    std::size_t out = 0;
    for (const Slot& t : tokens) {
        if (t.Form != kDropped)
            tokens[out++] = t;
    }
    tokens.resize(out);
}

// One level of the recursive parser: an expression up to a right parenthesis, a comma or the
// end. Returns whether it parsed anything.
bool TecExpCalc::ParseLevel(Work& w, int depth) {
    const std::size_t base = w.operators.size(); // this level's operators lie above base
    bool operandLast = false;                    // the balance: false while an operand is expected
    bool parsed = false;
    bool ended = false;
    while (!ended && w.read < w.tokens.size()) {
        const Slot front = w.tokens[w.read];
        const std::int32_t position = front.Position;
        switch (front.SymbolKind) {
        case skOperand:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            ++w.read;
            w.tokens[w.written++] = front;
            operandLast = true;
            parsed = true;
            break;
        case skOperator: {
            if (!operandLast)
                EcRaise(ekSyntax, position, "%d 处运算符太多");
            ++w.read;
            const int precedence = Precedence(front.Operator);
            while (w.operators.size() > base && Precedence(w.operators.back().Operator) >= precedence) {
                w.tokens[w.written++] = w.operators.back();
                w.operators.pop_back();
            }
            w.operators.push_back(front);
            operandLast = false;
            parsed = true;
            break;
        }
        case skLeftParen:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            if (depth >= kMaxDepth)
                EcRaise(ekSyntax, position, "%d 处括号嵌套太深");
            ++w.read;
            ParseLevel(w, depth + 1);
            if (w.read == w.tokens.size())
                EcRaise(ekSyntax, position, "%d 处左括号没有与之匹配的右括号");
            if (w.tokens[w.read].SymbolKind == skComma)
                EcRaise(ekSyntax, position, "%d 处左括号里包括多余的逗号");
            ++w.read; // the right parenthesis
            operandLast = true;
            parsed = true;
            break;
        case skFunction:
            if (operandLast)
                EcRaise(ekSyntax, position, "%d 处操作数太多");
            ParseFunction(w, depth);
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
    while (w.operators.size() > base) {
        w.tokens[w.written++] = w.operators.back();
        w.operators.pop_back();
    }
    return parsed;
}

void TecExpCalc::ParseFunction(Work& w, int depth) {
    Slot function = w.tokens[w.read++];
    const std::int32_t position = function.Position;
    if (w.read == w.tokens.size() || w.tokens[w.read].SymbolKind != skLeftParen)
        EcRaise(ekSyntax, position, "%d 处函数调用必须跟随左括号");
    if (depth >= kMaxDepth)
        EcRaise(ekSyntax, w.tokens[w.read].Position, "%d 处括号嵌套太深");
    ++w.read;

    std::int32_t count = 0;
    while (true) {
        if (ParseLevel(w, depth + 1))
            ++count;
        if (w.read == w.tokens.size())
            EcRaise(ekSyntax, position, "%d 处函数调用异常结束");
        if (w.tokens[w.read].SymbolKind != skComma)
            break; // the right parenthesis
        ++w.read;
        if (w.read == w.tokens.size())
            EcRaise(ekSyntax, position, "%d 处函数调用异常结束");
        if (w.tokens[w.read].SymbolKind == skRightParen)
            EcRaise(ekSyntax, w.tokens[w.read].Position, "%d 处逗号后面缺少内容");
    }

    // The function may have left the table since the scan; evaluation reports that.
    const QByteArray& name = w.texts[static_cast<std::size_t>(function.A)].Bytes;
    if (const TecFunction* f = Functions.Find(name)) {
        if (f->MinArgs != f->MaxArgs) {
            if (count < f->MinArgs || count > f->MaxArgs)
                EcRaise(ekSyntax, position, "%d 处函数 %s 调用错误, 需要 %d ~ %d 个参数, 实际提供 %d 个参数",
                        {name, f->MinArgs, f->MaxArgs, count});
        } else if (count != f->MinArgs) {
            EcRaise(ekSyntax, position, "%d 处函数 %s 调用错误, 需要 %d 个参数, 实际提供 %d 个参数",
                    {name, f->MinArgs, count});
        }
    }
    ++w.read; // the right parenthesis
    w.texts[static_cast<std::size_t>(function.A)].ArgCount = count;
    w.tokens[w.written++] = function;
}

void TecExpCalc::Evaluate(TecEvaluationResult& result) {
    // The queue is consumed whatever happens, so a second Evaluate finds it empty.
    TecQueue postfix;
    std::swap(postfix, PostfixQueue);
    PostfixQueue.Clear();

    TecStack stack;
    for (std::size_t i = postfix.head_; i < postfix.slots_.size(); ++i) {
        const Slot& s = postfix.slots_[i];
        switch (s.SymbolKind) {
        case skOperator:
            ApplyOperator(s.Operator, s.Position, stack);
            break;
        case skFunction: {
            TecSymbol symbol;
            TecQueue::Unpack(postfix, s, symbol);
            TecFunction* f = Functions.Find(symbol.FuncName);
            if (!f)
                EcRaise(ekUndefinedFunction, symbol.Position, "%d 处函数 %s 未定义", {symbol.FuncName});
            f->Execute(symbol, stack);
            break;
        }
        default:
            // Unpacked straight onto the stack.
            TecQueue::Unpack(postfix, s, stack.items_.emplace_back());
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

void TecExpCalc::ApplyOperator(std::uint8_t op, std::int32_t position, TecStack& stack) {
    const bool comparison = op >= opEqual;
    // The operands stay on the stack; the result takes the left one's place.
    std::vector<TecSymbol>& items = stack.items_;
    if (items.size() < 2)
        EcRaise(ekSyntax, position, comparison ? "%d 处的运算符需要两个操作数" : "%d 处运算符需要两个操作数");
    TecSymbol* const left = &items[items.size() - 2];
    TecSymbol* const right = &items[items.size() - 1];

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
        EcRaise(ekType, position, "%d 处的运算符不支持字符型数据");
    if (lt == vtBoolean)
        EcRaise(ekType, position, "%d 处的运算符不支持布尔型数据");
    if (rt == vtString || rt == vtBoolean) {
        if (comparison && lt != vtVariable)
            EcRaise(ekType, position, "%d 处运算符两个操作数类型不匹配");
        EcRaise(ekType, position, "%d 处运算符第 2 个操作数类型错误");
    }

    // The result, written over the left operand once both are read.
    std::uint8_t type = vtInteger;
    std::int32_t intValue = 0;
    double floatValue = 0.0;
    std::uint8_t boolValue = 0;
    if (lt == vtInteger && rt == vtInteger) {
        const std::int32_t a = left->IntValue;
        const std::int32_t b = right->IntValue;
        if (comparison) {
            type = vtBoolean;
            boolValue = Compare(op, a, b) ? 1 : 0;
        } else {
            // 32-bit arithmetic wraps around: computed unsigned, where wrapping is defined.
            const auto ua = static_cast<std::uint32_t>(a);
            const auto ub = static_cast<std::uint32_t>(b);
            type = vtInteger;
            switch (op) {
            case opAdd:
                intValue = static_cast<std::int32_t>(ua + ub);
                break;
            case opSub:
                intValue = static_cast<std::int32_t>(ua - ub);
                break;
            case opMul:
                intValue = static_cast<std::int32_t>(ua * ub);
                break;
            default:
                if (b == 0)
                    throw EcMathError(EcMathError::Reason::DivideByZero);
                if (a == std::numeric_limits<std::int32_t>::min() && b == -1)
                    throw EcMathError(EcMathError::Reason::Overflow);
                intValue = a / b;
                break;
            }
        }
    } else {
        const double a = lt == vtInteger ? left->IntValue : left->FloatValue;
        const double b = rt == vtInteger ? right->IntValue : right->FloatValue;
        if (comparison) {
            type = vtBoolean;
            boolValue = Compare(op, a, b) ? 1 : 0;
        } else {
            double v = 0.0;
            switch (op) {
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
            type = vtFloat;
            floatValue = EcCheckFinite(v);
        }
    }
    items.pop_back();
    TecSymbol& r = items.back();
    r.SymbolKind = skOperand;
    r.ValueType = type;
    r.IntValue = intValue;
    r.FloatValue = floatValue;
    r.BoolValue = boolValue;
    r.Operator = 0;
    r.ArgCount = 0;
    r.Position = position;
    for (QByteArray* text : {&r.StrValue, &r.VarName, &r.FuncName}) {
        if (!text->isNull())
            *text = QByteArray();
    }
}

TecExpCalc& GetExpCalc() {
    static TecExpCalc calculator;
    return calculator;
}
