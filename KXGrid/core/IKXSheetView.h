#pragma once
#include "kx/LRect.h"

#include <cstdint>

// What a sheet needs of the view that shows it (its OwnerWnd). The grid view implements it;
// tests and gridprobe use a recording one. The sheet calls it last in each operation, when it
// is consistent again: a handler may call back into the sheet.
class IKXSheetView {
public:
    virtual ~IKXSheetView() = default;

    // Sizes or counts changed: recompute the scroll bars.
    virtual void Relayout() = 0;
    virtual void InvalidateAll(bool erase) = 0;
    // A client rectangle, right and bottom excluded.
    virtual void InvalidateRect(const kx::LRect& rect) = 0;
    // Paint what is invalid now.
    virtual void UpdateNow() = 0;
    // The client area in pixels; the sheet's geometry is laid out in it.
    virtual kx::LRect ClientRect() const = 0;
    // Passed on to the control's SelectionChange event.
    virtual void FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                     std::int32_t row2, std::int32_t focusCol, std::int32_t focusRow) = 0;

protected:
    IKXSheetView() = default;
    IKXSheetView(const IKXSheetView&) = default;
    IKXSheetView& operator=(const IKXSheetView&) = default;
};
