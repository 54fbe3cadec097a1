// Compile + Evaluate of the formula engine: a typical formula line, and three shapes at 16 KiB,
// 256 KiB and 1 MiB. Each run reports its time per byte ("s_per_byte"); the goal is that the time
// per byte at 1 MiB is at most 1.5 times that at 16 KiB for every shape (linear time).
#include "untExpCalc.h"

#include "kx/Cp936.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

QByteArray Cp(const std::string& utf8) {
    const std::optional<std::string> b = kx::Utf8ToCp936(utf8);
    if (!b)
        std::abort();
    return QByteArray(b->data(), static_cast<qsizetype>(b->size()));
}

void Run(benchmark::State& state, const QByteArray& expression, TecExpCalc& calc) {
    for (auto _ : state) {
        calc.Compile(expression);
        TecEvaluationResult r = calc.Evaluate();
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * expression.size());
    state.counters["s_per_byte"] =
        benchmark::Counter(static_cast<double>(expression.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypicalLine(benchmark::State& state) {
    TecExpCalc calc;
    const QByteArray price = Cp("单价"), quantity = Cp("数量"), freight = Cp("运费"), discount = Cp("优惠");
    calc.OnCheckVariable = [](const QByteArray&, bool&) {};
    calc.OnGetNumber = [&](const QByteArray& name, double& value) {
        if (name == price)
            value = 12.5;
        else if (name == quantity)
            value = 3;
        else if (name == freight)
            value = 10;
        else if (name == discount)
            value = 2;
    };
    Run(state, Cp("(单价*数量+运费)*0.95-优惠"), calc);
}
BENCHMARK(BM_TypicalLine);

// ((((...1...)))): the doubled parentheses are simplified away in one pass.
void BM_DoubledParentheses(benchmark::State& state) {
    const auto n = static_cast<qsizetype>((state.range(0) - 1) / 2);
    TecExpCalc calc;
    Run(state, QByteArray(n, '(') + '1' + QByteArray(n, ')'), calc);
}

// 1+1+...+1
void BM_FlatSum(benchmark::State& state) {
    QByteArray e("1");
    while (e.size() + 2 <= state.range(0))
        e += "+1";
    TecExpCalc calc;
    Run(state, e, calc);
}

// "aaa...a"
void BM_StringLiteral(benchmark::State& state) {
    TecExpCalc calc;
    Run(state, '"' + QByteArray(static_cast<qsizetype>(state.range(0) - 2), 'a') + '"', calc);
}

BENCHMARK(BM_DoubledParentheses)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatSum)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringLiteral)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
