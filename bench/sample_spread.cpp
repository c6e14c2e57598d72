/*
 * Reads the performance counter as seconds and condenses a set of samples into one printed line,
 * its percentiles picked from a sorted copy.
 */
#include "sample_spread.h"

#include <windows.h>

#include <algorithm>
#include <numeric>
#include <stdio.h>

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Spread Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // Nearest rank, without interpolation: of ten samples, q 0.9 gives 8.1 + 0.5, cut to index 8;
    // of four, the median is index 2, the upper middle one.
    auto at = [&](double q) { return samples[static_cast<size_t>(q * (samples.size() - 1) + 0.5)]; };
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    return {at(0.5), mean, at(0.1), at(0.9)};
}

void PrintTimes(const char *name, const std::vector<double> &ms)
{
    const Spread s = Summarise(ms);
    printf("  %-36s median %9.3f ms  mean %9.3f  (p10 %9.3f, p90 %9.3f)\n", name, s.median, s.mean, s.low, s.high);
}
