/*
 * Writes each present path as a fixed head, a point count and three floats per point, so a path
 * without points ends at a zero count.
 */
#include "tools/datawriter/PathWriter.h"

#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

namespace datawriter {

void WritePath(DataWriter& w, const std::vector<PathDesc>& paths)
{
    w.BeginChunk(DataFormat::CHUNK_PATH.text);
    SlotTable(w, paths, [&](const PathDesc& p) {
        const uint32_t record = w.Here();
        w.StringRef(p.name);
        w.Int(p.kind);
        w.Int(p.closed ? 1 : 0);
        w.Int(p.precision);
        // Guards the head's layout: a field added or dropped above throws instead of shifting the
        // count.
        if (w.Here() - record != DataFormat::PATH_POINT_COUNT)
            throw std::logic_error("WritePath: point count misplaced");
        w.Int(int32_t(p.points.size()));
        for (const PathPointDesc& point : p.points) {
            w.Float(point.x);
            w.Float(point.y);
            w.Float(point.speed);
        }
    });
    w.EndChunk();
}

}  // namespace datawriter
