#pragma once
// A view for tests and gridprobe: the client rectangle is given, every call is counted and
// every SelectionChange is recorded with its six values. An optional handler runs inside each
// event, as a host's would.
#include "IKXSheetView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class RecordingView : public IKXSheetView {
public:
    using Event = std::array<std::int32_t, 6>;

    explicit RecordingView(kx::LRect client = {0, 0, 800, 600})
        : client(client) {}

    void Relayout() override { ++relayouts; }
    void InvalidateAll(bool erase) override { ++(erase ? erasedInvalidations : invalidations); }
    void InvalidateRect(const kx::LRect& rect) override { rects.push_back(rect); }
    void UpdateNow() override { ++updates; }
    kx::LRect ClientRect() const override { return client; }
    void FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             std::int32_t focusCol, std::int32_t focusRow) override {
        events.push_back({col1, row1, col2, row2, focusCol, focusRow});
        if (onEvent)
            onEvent();
    }

    // Forgets what was recorded.
    void Clear() {
        relayouts = invalidations = erasedInvalidations = updates = 0;
        rects.clear();
        events.clear();
    }
    int Repaints() const { return invalidations + erasedInvalidations + static_cast<int>(rects.size()); }

    kx::LRect client;
    int relayouts = 0;
    int invalidations = 0;       // InvalidateAll(false)
    int erasedInvalidations = 0; // InvalidateAll(true)
    int updates = 0;
    std::vector<kx::LRect> rects;
    std::vector<Event> events;
    std::function<void()> onEvent;
};
