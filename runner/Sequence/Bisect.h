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
