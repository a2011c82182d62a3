#pragma once
// The machine's one-minute load, reported beside figures taken on a shared machine.
#include <cstdio>

inline double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}
