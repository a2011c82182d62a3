#pragma once
// How every cache of the sequence objects tells it still holds (the once-per-edit refreshes,
// a keyframe store's sort, a parameter track's sample rows, a curve channel's samples, the
// spawned-target memo): it keeps the stamp its source showed when the cache was made good, and
// holds while the source shows that very stamp. Any edit of the source moves its stamp, and no
// two sources share a stamp they moved to, so a cache handed another source does not hold either.
#include <cstdint>

template <class Stamp>
constexpr bool CacheStamp_Holds(Stamp kept, Stamp source)
{
    return kept == source;
}
