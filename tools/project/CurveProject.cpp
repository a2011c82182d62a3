// Animation curves of a project.
#include "tools/project/AssetProject.h"

#include <algorithm>

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Turns a JSON list of curves into descriptions appended to m_curves, going from curve to channel
// to point. Each level builds its own path first, so a failure names the exact element. A failure
// throws out of the loops and leaves the curves before the bad one in m_curves.
void AssetProject::Curves(json_object* list, const std::string& path)
{
    // The position in this table is the number stored as the channel's type, so the order matters:
    // "catmull_rom" is 1 and "bezier" is 2.
    static const char* const kTypes[] = {"linear", "catmull_rom", "bezier"};
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "channels"});
        AnimCurveDesc curve;
        OptString(o, p, "name", &curve.name);
        json_object* channels = Member(o, "channels");
        // Missing channels count as none, so a curve without channels is accepted; points are
        // treated the same way below.
        const size_t channelCount = channels ? NeedArray(channels, Join(p, "channels")) : 0;
        for (size_t c = 0; c < channelCount; ++c) {
            json_object* co = json_object_array_get_idx(channels, c);
            const std::string cp = At(Join(p, "channels"), c);
            NeedObject(co, cp);
            OnlyKeys(co, cp, {"name", "type", "iterations", "points"});
            CurveChannelDesc channel;
            OptString(co, cp, "name", &channel.name);
            if (json_object* t = Member(co, "type")) {
                const std::string type = String(t, Join(cp, "type"));
                const auto* found = std::find(std::begin(kTypes), std::end(kTypes), type);
                if (found == std::end(kTypes)) Fail(Join(cp, "type"), "must be linear, catmull_rom or bezier");
                channel.type = int32_t(found - std::begin(kTypes));
            }
            Opt(co, cp, "iterations", &channel.iterations, 1, 1024);
            json_object* points = Member(co, "points");
            const size_t pointCount = points ? NeedArray(points, Join(cp, "points")) : 0;
            for (size_t k = 0; k < pointCount; ++k) {
                json_object* po = json_object_array_get_idx(points, k);
                const std::string pp = At(Join(cp, "points"), k);
                const size_t numbers = NeedArray(po, pp);
                if (numbers != 2 && numbers != 6) Fail(pp, "must hold 2 or 6 numbers: x, value[, in dx, in dy, out dx, out dy]");
                // Zeroed so that a point of two numbers gets 0 for its four deltas: [0.5, 1] is
                // stored as {0.5, 1, 0, 0, 0, 0}.
                float f[6] = {};
                for (size_t j = 0; j < numbers; ++j) f[j] = float(Real(json_object_array_get_idx(po, j), At(pp, j)));
                channel.points.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
            }
            curve.channels.push_back(std::move(channel));
        }
        m_curves.push_back(std::move(curve));
    }
}

}  // namespace project
