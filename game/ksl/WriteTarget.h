#pragma once
// The collector's write target around a store into an object. Leaving the scope, however it is
// left, brings the write-target stack back to the depth it had on entry, so a store that threw
// half-way cannot leave a stale parent for later barriers.
#include "runner/Code/GC.h"

namespace ksl {

class WriteTarget {
public:
    explicit WriteTarget(QBObjectBase* object) : m_depth(object ? GC_PopWriteTargets(0) : -1)
    {
        if (object) GC_PushWriteTarget(object);
    }
    ~WriteTarget()
    {
        if (m_depth < 0) return;
        const int now = GC_PopWriteTargets(0);
        if (now > m_depth) GC_PopWriteTargets(now - m_depth);
    }
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

private:
    int m_depth;
};

}  // namespace ksl
