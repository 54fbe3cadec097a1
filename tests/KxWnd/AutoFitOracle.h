#pragma once
// The fit search auto-fit once ran at every trial: halves [low, high] from [0, 1] until
// high - low < 0.005 (8 halvings), keeping low where `fits` says yes. The tests hold today's
// few-measurement search to its answers.
#include <functional>

inline double AutoFitFactor(const std::function<bool(double factor)>& fits) {
    double low = 0, high = 1;
    while (high - low >= 0.005) {
        const double f = low + (high - low) / 2;
        if (fits(f))
            low = f;
        else
            high = f;
    }
    return low;
}
