#pragma once
// Paths installed in the real table for tests; the table is emptied when the scope ends.
#include <initializer_list>

#include "runner/Path/Path.h"

struct PathTableScope {
    PathTableScope() { Path_FreeAll(); }
    ~PathTableScope() { Path_FreeAll(); }
    PathTableScope(const PathTableScope&) = delete;
    PathTableScope& operator=(const PathTableScope&) = delete;
};

// A straight path through the points; speeds 100 unless given.
inline int32_t AddStraightPath(std::initializer_list<PathPoint> points, bool closed = false)
{
    const int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    path->SetClosed(closed);
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    return index;
}
