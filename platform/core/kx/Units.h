#pragma once
// Lengths in template units and millimetres. A unit is 1/96 inch: the unit of template files and
// of the print dialog's offsets, and the grid's 96-dpi pixel.
//
// Templates have always been measured at 3.779527 units a millimetre, a shade under 96 / 25.4:
// the lengths the inspector shows, the sizes and margins typed in millimetres and the rulers
// depend on that constant, so it is kept and not the exact ratio. Paper sizes the printers
// give in tenths of a millimetre are taken at the exact 96 / 254.
//
// Units holds a length before any rounding: each caller rounds as its output always has (halves
// to even with Rounded, or its own rule), so a conversion here never moves a drawn or stored
// value.
#include "kx/Rounding.h"

#include <optional>

namespace kx {

// Template units a millimetre.
inline constexpr double kUnitsPerMm = 3.779527;
// Units a tenth of a millimetre of paper, exactly.
inline constexpr double kUnitsPerPaperTenthMm = 96.0 / 254.0;

class Units {
public:
    constexpr explicit Units(double units)
        : units_(units) {}

    // Millimetres and tenths of a millimetre at the template's measure.
    static constexpr Units FromMm(double mm) { return Units(mm * kUnitsPerMm); }
    static constexpr Units FromTenthMm(double tenths) { return Units(tenths * kUnitsPerMm / 10.0); }
    // Tenths of a millimetre of paper, at the exact measure.
    static constexpr Units FromPaperTenthMm(double tenths) { return Units(tenths * kUnitsPerPaperTenthMm); }

    constexpr double Value() const { return units_; }
    // The length in millimetres at the template's measure.
    constexpr double Mm() const { return units_ / kUnitsPerMm; }

    // Halves to even; none when the result does not fit Int or is not finite.
    template <class Int> std::optional<Int> Rounded() const { return RoundToInt<Int>(units_); }
    // Whole millimetres, halves to even; none as Rounded.
    std::optional<int> WholeMm() const { return RoundToInt<int>(Mm()); }

private:
    double units_;
};

} // namespace kx
