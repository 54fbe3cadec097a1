#pragma once
// Shared by the exprcalc driver, the gtests and the fuzz target: the test events and the one
// formatter of outcomes.
#include "untExpCalc.h"

#include <QByteArray>

#include <string>

// Binds the six events to the fixed table of test variables (A, B, 单价; names beginning with
// BAD are invalid), or unbinds them all.
void BindTestEvents(TecExpCalc& calc, bool bind);

// "int 7", "float 3.5", "bool true", "string x:6162".
std::string FormatResult(const TecEvaluationResult& result);

// Compiles and evaluates one code page 936 expression and prints the outcome as one line
// (UTF-8, no line end): a result as FormatResult, or "error KIND POSITION MESSAGE",
// "plain MESSAGE", "math divide-by-zero|invalid|overflow". Other exceptions pass through.
std::string RunExpression(TecExpCalc& calc, const QByteArray& expression);

// Fixes the clock of DATE and TIME; text yyyy-mm-ddThh:mm:ss. False when the text is no such time.
bool SetTestClock(const std::string& text);
