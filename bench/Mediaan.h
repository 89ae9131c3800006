#pragma once
// The median wall time of repeated runs, in milliseconds.

#include <algorithm>
#include <chrono>
#include <vector>

namespace tamme::bench {

template <class F> double medianMs(int repetitions, F&& f)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace tamme::bench
