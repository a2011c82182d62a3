#pragma once
// The machine's one-minute load, reported beside figures taken on a shared machine, and the
// middle figure of a run's iterations, which such a machine tilts less than their mean.
#include <algorithm>
#include <cstdio>
#include <vector>

inline double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

// 0 for none.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
