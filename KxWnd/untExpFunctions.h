/*
 * Declares the 32 formula function classes and the three free functions around them.
 * RegisterFunctionLibrary enters the functions into a TecFunctions table. FunctionCategoryName
 * maps a one-byte category code to its display bytes. SetExpFunctionClock replaces the one
 * process-wide time source that DATE and TIME share. Every class derives from TecFunction and is
 * used only through its constructor and its Execute override.
 */
#pragma once
// The function library: 32 formula functions for the process-wide calculator.
#include "untExpCalc.h"

#include <cstdint>
#include <functional>

// Category display names, as code page 936 bytes ("数学与三角函数", "逻辑函数", "字符串函数",
// "日期时间函数" for 0 to 3); empty for any other code.
const QByteArray& FunctionCategoryName(std::uint8_t category);

// Registers the 32 functions in their order. Functions whose names the table already holds are
// skipped, so a second call adds nothing.
void RegisterFunctionLibrary(TecFunctions& table);

// The clock DATE and TIME read: a local date-time as a day count since 1899-12-30 plus the
// fraction of the day. An empty function restores the default, kx::Now().
void SetExpFunctionClock(std::function<double()> clock);

// All 32 classes from here to the end have the same shape: a constructor with no arguments and one
// override of TecFunction::Execute. Execute returns nothing and gets the symbol as const, so its
// result can reach the caller only through the non-const TecStack it is given.
class TIfFunction : public TecFunction {
public:
    TIfFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TAndFunction : public TecFunction {
public:
    TAndFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TOrFunction : public TecFunction {
public:
    TOrFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TNotFunction : public TecFunction {
public:
    TNotFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TTrueFunction : public TecFunction {
public:
    TTrueFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TFalseFunction : public TecFunction {
public:
    TFalseFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

// DATE and TIME read the clock set by SetExpFunctionClock, a day count since 1899-12-30 plus the
// fraction of the day. Their results therefore change between evaluations unless a fixed clock
// function is installed.
class TDateFunction : public TecFunction {
public:
    TDateFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TTimeFunction : public TecFunction {
public:
    TTimeFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TLeftFunction : public TecFunction {
public:
    TLeftFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TMidFunction : public TecFunction {
public:
    TMidFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TRightFunction : public TecFunction {
public:
    TRightFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TCompareStringFunction : public TecFunction {
public:
    TCompareStringFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TUpperCaseFunction : public TecFunction {
public:
    TUpperCaseFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TLowerCaseFunction : public TecFunction {
public:
    TLowerCaseFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TLengthFunction : public TecFunction {
public:
    TLengthFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TTrimLeftFunction : public TecFunction {
public:
    TTrimLeftFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TTrimRightFunction : public TecFunction {
public:
    TTrimRightFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TConcatenateFunction : public TecFunction {
public:
    TConcatenateFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TSinFunction : public TecFunction {
public:
    TSinFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TCosFunction : public TecFunction {
public:
    TCosFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TTanFunction : public TecFunction {
public:
    TTanFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TCotFunction : public TecFunction {
public:
    TCotFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TLog2Function : public TecFunction {
public:
    TLog2Function();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TLog10Function : public TecFunction {
public:
    TLog10Function();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TPowerFunction : public TecFunction {
public:
    TPowerFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TSumFunction : public TecFunction {
public:
    TSumFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TAverageFunction : public TecFunction {
public:
    TAverageFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TMaxFunction : public TecFunction {
public:
    TMaxFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TMinFunction : public TecFunction {
public:
    TMinFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TAbsFunction : public TecFunction {
public:
    TAbsFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TOppFunction : public TecFunction {
public:
    TOppFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};

class TPiFunction : public TecFunction {
public:
    TPiFunction();
    void Execute(const TecSymbol& symbol, TecStack& stack) override;
};
