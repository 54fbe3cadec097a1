#pragma once
// Internal to the grid view's sources (CKXGridEditor.cpp, its state and painting, and
// CKXGridEditorInput.cpp, its keys, mouse and drags): what both walk and cut.
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"
#include "CKXGridSheetAxis.h"

#include <QRect>

#include <algorithm>
#include <cstdint>

// One direction of the shown sheet as its geometry walks it, with the client's extent.
struct CKXGridEditor::Axis : KXGridAxis {
    std::int64_t clientEnd = 0;

    // Where the scrolled lines start.
    std::int64_t FixedEnd() const { return Edge(fixed); }
    // Calls f(index, leading edge, size) for the shown lines in view order until f says stop.
    template <class F> void Walk(F f) const {
        std::int64_t x = header;
        for (std::int32_t i = 0; i < fixed; x += Size(i), ++i)
            if (!f(i, x, Size(i)))
                return;
        for (std::int32_t i = first; i < count; x += Size(i), ++i)
            if (!f(i, x, Size(i)))
                return;
    }
};

// Client rectangles reach at most a little beyond the client; anything farther is cut there so
// QRect sums cannot overflow.
inline QRect ClientBox(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, const QRect& client) {
    const auto cut = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp(v, lo, hi); };
    const std::int64_t x0 = client.left() - 8, y0 = client.top() - 8;
    const std::int64_t x1 = std::int64_t(client.right()) + 8, y1 = std::int64_t(client.bottom()) + 8;
    const std::int64_t L = cut(l, x0, x1), T = cut(t, y0, y1), R = cut(r, x0, x1), B = cut(b, y0, y1);
    if (R <= L || B <= T)
        return {};
    return QRect(int(L), int(T), int(R - L), int(B - T));
}
