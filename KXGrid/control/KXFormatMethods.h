#pragma once
// Methods 101-106, which cell and range objects share (font, number formats and the
// number-format dialog), over a range of a sheet.
#include "KXRANGE.h"

#include "kx/kxcom.h"

#include <span>

class CKXGridSheet;
class QWidget;

// Runs the method when dispid is one of them (true), else does nothing (false).
bool RunFormatMethod(CKXGridSheet& sheet, const KXRANGE& range, kxcom::DISPID dispid,
                     std::span<kxcom::Variant> args, QWidget* owner);
