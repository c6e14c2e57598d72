// The benchmark's clock and how its samples are summed up.
#pragma once

#include <vector>

// Seconds, from the performance counter.
double Now();

struct Spread {
    double median, mean, low, high; // low and high: the 10th and 90th percentiles
};

// `samples` must not be empty.
Spread Summarise(std::vector<double> samples);

// One line of timings, in milliseconds: `name`, then the spread of `ms`, which must not be empty.
void PrintTimes(const char *name, const std::vector<double> &ms);
