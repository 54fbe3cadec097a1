#pragma once
// What the grid's windows tell the control that hosts them: the control's events. The control
// implements it and hands it to the view (CKXGridEditor::SetEventSink, not owned). Each call
// comes synchronously inside the user action or operation that causes it, once the sheet is
// consistent; a handler may call back into the view and the sheet.
#include <QByteArray>

#include <cstdint>

class IKXGridEventSink {
public:
    virtual ~IKXGridEventSink() = default;

    // The sheet's selection or focus changed (range inclusive, focus cell).
    virtual void FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                     std::int32_t row2, std::int32_t focusCol, std::int32_t focusRow) = 0;
    // A double click at client coordinates of the view.
    virtual void FireDblClick(std::int32_t x, std::int32_t y) = 0;
    // An in-place edit ends with this text (code page 936); the host may replace the bytes
    // before they are stored.
    virtual void FireEditFinish(std::int32_t col, std::int32_t row, QByteArray& cp936Text) = 0;
    // The clipboard changed: what it holds may be pasted.
    virtual void FireCanPast() = 0;
    // A sheet tab was clicked.
    virtual void SelectSheet(std::int32_t index) = 0;

protected:
    IKXGridEventSink() = default;
    IKXGridEventSink(const IKXGridEventSink&) = default;
    IKXGridEventSink& operator=(const IKXGridEventSink&) = default;
};
