#pragma once
// The bisection every sequence search uses: midpoints (lo + hi) / 2 until hi - lo < 2, and the
// last index whose test held (lo when none did). Keeping the midpoints these searches always
// took keeps the answers over samples whose x runs back and forth (bezier handles) as before.
#include <cstdint>

template <class Test>
inline int32_t Bisect(int32_t lo, int32_t hi, Test atOrAfter)
{
    while (hi - lo > 1) {
        // lo and hi are never negative: the shift is the same midpoint without a sign fix-up.
        const int32_t mid = int32_t(uint32_t(lo + hi) >> 1);
        if (atOrAfter(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The same answers (same midpoints), with as many passes as the longest path takes, so the
// loop's own branch depends on the length alone; a pass after the range has closed tests lo
// again and leaves it. Faster over the longer sample rows, where the plain loop's exit
// mispredicts. Keyframe stores whose keys do not rise strictly keep the plain loop.
template <class Test>
inline int32_t BisectSteady(int32_t lo, int32_t hi, Test atOrAfter)
{
    for (int32_t size = hi - lo; size > 1; size = size / 2 + (size & 1)) {
        const int32_t mid = int32_t(uint32_t(lo + hi) >> 1);
        const bool after = atOrAfter(mid);
        lo = after ? mid : lo;
        hi = after ? hi : mid;
    }
    return lo;
}
