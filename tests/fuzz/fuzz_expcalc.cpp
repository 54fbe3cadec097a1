/*
 * Runs one fuzz expression through a calculator. The first byte picks the calculator: an odd byte
 * uses the shared one with the function library registered, and an even byte uses a bare one. The
 * rest of the bytes are compiled and evaluated. The calculator's own error types are expected.
 * Afterwards "1+1" must still give the integer 2, or the run aborts.
 */
#include "fuzz_expcalc.h"

#include "ExpCalcDriver.h"
#include "untExpFunctions.h"

#include <cstdlib>
#include <typeinfo>

namespace {

// On the first call both calculators get test events, and the clock is fixed so time functions
// give repeatable results.
TecExpCalc& Calculator(bool library) {
    static TecExpCalc empty;
    static bool ready = false;
    if (!ready) {
        BindTestEvents(empty, true);
        RegisterFunctionLibrary(GetExpCalc().Functions);
        BindTestEvents(GetExpCalc(), true);
        SetTestClock("2008-01-05T13:04:05");
        ready = true;
    }
    return library ? GetExpCalc() : empty;
}

} // namespace

void fuzzExpCalcOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    TecExpCalc& calc = Calculator((data[0] & 1) != 0);
    // The expression is the remaining size-1 bytes and may be empty.
    const QByteArray expression(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        calc.Compile(expression);
        (void)FormatResult(calc.Evaluate());
    } catch (const TecException&) {
    } catch (const EcMathError&) {
    } catch (const std::runtime_error& e) {
        // Only a plain runtime_error is swallowed; any type derived from it is rethrown and
        // reaches libFuzzer as a crash.
        if (typeid(e) != typeid(std::runtime_error))
            throw;
    }
    // Whatever happened, the calculator must still work.
    calc.Compile("1+1");
    const TecEvaluationResult r = calc.Evaluate();
    if (r.ValueType != vtInteger || r.IntValue != 2)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzExpCalcOne(data, size);
    return 0;
}
