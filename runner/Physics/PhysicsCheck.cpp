/*
 * Repeats conditions the physics library asserts as ordinary tests that answer false. A failed
 * test goes through Physics_Refuse, which raises a script error while the handler is installed and
 * stays quiet otherwise; callers must therefore act on the returned value, not count on an error.
 * The tests read points, shapes and bodies without changing them, but the body definition has its
 * damping corrected in place. Mass tests rebuild the library's sums beforehand, because its own
 * check would come after the body had changed.
 */
#include "runner/Physics/PhysicsCheck.h"

#include <cmath>
#include <cstdio>

#include "runner/Code/ScriptError.h"

namespace {
bool s_handlerInstalled = false;
// The handler's context text: emptied when it is installed and never filled.
char s_context[256] = {};

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Adds the signed areas of triangles fanned out from the first vertex, so counter-clockwise order
// in the library's axes gives a positive result. For (0,0), (2,0), (2,1), (0,1) the four steps add
// 0, 1, 1 and 0, which makes 2. There must be at least one vertex, since vs[0] is read before the
// loop.
float PolygonArea(const b2Vec2* vs, int32_t count)
{
    // The library measures from the first vertex; the same reference gives the same rounding.
    const b2Vec2 s = vs[0];
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 e1 = vs[i] - s;
        const b2Vec2 e2 = (i + 1 < count ? vs[i + 1] : vs[0]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}
}  // namespace

void Physics_SetAssertHandler()
{
    s_context[0] = '\0';
    s_handlerInstalled = true;
}

void Physics_RemoveAssertHandler() { s_handlerInstalled = false; }

void Physics_AssertHandler(bool ok, const wchar_t* check)
{
    if (ok) return;
    char text[512];
    std::snprintf(text, sizeof text, "%ls %s", check, s_context);
    // Passed as an argument, not as the format, so a percent sign in the check's text is never
    // taken for a conversion.
    VM_Error("%s", text);
}

bool Physics_Refuse(const wchar_t* check)
{
    if (s_handlerInstalled) Physics_AssertHandler(false, check);
    return false;
}

// Callers with one or two values leave the rest at 0, which is finite and so passes.
bool PhysicsCheck_Finite(float a, float b, float c)
{
    if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) return true;
    return Physics_Refuse(L"b2IsValid(value)");
}

// Merges close points, wraps a hull round the rest, then measures its edges and area. Points
// inside the hull drop out on the way, so a concave outline can still pass here.
bool PhysicsCheck_Polygon(const b2Vec2* points, int32_t count)
{
    // Comes first because the two arrays below have room for b2_maxPolygonVertices points and no
    // more.
    if (count < 3 || count > b2_maxPolygonVertices) return Physics_Refuse(L"3 <= count && count <= b2_maxPolygonVertices");
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    // Squared, to be compared with squared distances. With a slop of 0.005, points nearer than
    // 0.0025 count as one.
    constexpr float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return Physics_Refuse(L"v.IsValid()");
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j) unique = b2DistanceSquared(points[i], ps[j]) >= weld;
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return Physics_Refuse(L"polygon is degenerate");
    // Gift wrapping, as the library builds the hull.
    int32_t i0 = 0;
    // The rightmost point, the lowest y among equals, is certain to be a corner of the hull.
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;) {
        // Rounding could keep the walk from coming back to its start; this stops it before the
        // write below leaves the array.
        if (m >= b2_maxPolygonVertices) return Physics_Refuse(L"m < b2_maxPolygonVertices");
        hull[m] = ps[ih];
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            // The current corner cannot be its own successor: r would be zero and no cross product
            // could turn negative.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - hull[m];
            const b2Vec2 v = ps[j] - hull[m];
            const float c = b2Cross(r, v);
            // A negative cross product means point j lies clockwise of the candidate. From (2,0)
            // with candidate (0,0), the point (2,2) gives -2 * 2 = -4 and takes over. On a
            // straight line the farther point wins, which drops the ones between.
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return Physics_Refuse(L"polygon is degenerate");
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 edge = hull[(i + 1) % m] - hull[i];
        if (edge.LengthSquared() <= b2_epsilon * b2_epsilon) return Physics_Refuse(L"edge.LengthSquared() > b2_epsilon * b2_epsilon");
    }
    if (PolygonArea(hull, m) <= b2_epsilon) return Physics_Refuse(L"area > b2_epsilon");
    return true;
}

bool PhysicsCheck_ShapeMass(const b2Shape* shape, float density)
{
    if (!std::isfinite(density)) return Physics_Refuse(L"b2IsValid(density)");
    if (density <= 0.0f || shape->GetType() != b2Shape::e_polygon) return true;
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    // The count is tested first, since PolygonArea reads the first vertex of a shape that may have
    // none.
    if (polygon->m_count < 3 || PolygonArea(polygon->m_vertices, polygon->m_count) <= b2_epsilon)
        return Physics_Refuse(L"area > b2_epsilon");
    return true;
}

bool PhysicsCheck_Chain(const b2Vec2* points, int32_t count, bool loop)
{
    if (count < (loop ? 3 : 2)) return Physics_Refuse(loop ? L"count >= 3" : L"count >= 2");
    for (int32_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return Physics_Refuse(L"v.IsValid()");
        if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop)
            return Physics_Refuse(L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    }
    return true;
}

bool PhysicsCheck_BodyDef(b2BodyDef* def)
{
    if (!Finite(def->position)) return Physics_Refuse(L"def->position.IsValid()");
    if (!std::isfinite(def->angle)) return Physics_Refuse(L"b2IsValid(def->angle)");
    if (!Finite(def->linearVelocity)) return Physics_Refuse(L"def->linearVelocity.IsValid()");
    if (!std::isfinite(def->angularVelocity)) return Physics_Refuse(L"b2IsValid(def->angularVelocity)");
    // Has to precede the correction below, where NaN would fail the comparison with 0 and be
    // turned into 0.
    if (!std::isfinite(def->linearDamping) || !std::isfinite(def->angularDamping))
        return Physics_Refuse(L"b2IsValid(def->linearDamping)");
    def->linearDamping = PhysicsCheck_Damping(def->linearDamping);
    def->angularDamping = PhysicsCheck_Damping(def->angularDamping);
    return true;
}

float PhysicsCheck_Damping(float damping)
{
    if (damping >= 0.0f) return damping;
    Physics_Refuse(L"damping >= 0.0f");
    return 0.0f;
}

bool PhysicsCheck_MassData(const b2Body* body, const b2MassData& data)
{
    if (!PhysicsCheck_Finite(data.mass, data.I) || !PhysicsCheck_Finite(data.center.x, data.center.y)) return false;
    if (body->GetType() != b2_dynamicBody || body->IsFixedRotation() || data.I <= 0.0f) return true;
    // The library treats a mass of 0 or less as 1, so the same value is used here.
    const float mass = data.mass > 0.0f ? data.mass : 1.0f;
    if (data.I - mass * b2Dot(data.center, data.center) <= 0.0f) return Physics_Refuse(L"m_I > 0.0f");
    return true;
}

bool PhysicsCheck_ResetMass(const b2Body* body, b2BodyType type, const b2Shape* extra, float extraDensity,
                            bool (*skip)(const b2Fixture*, const void*), const void* context, bool fixedRotation)
{
    if (type != b2_dynamicBody || fixedRotation) return true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    auto add = [&](const b2Shape* shape, float density) {
        if (density == 0.0f) return;
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        // Until the division further down, centre holds the sum weighted by mass.
        centre += data.mass * data.center;
        inertia += data.I;
    };
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
        if (!skip || !skip(f, context)) add(f->GetShape(), f->GetDensity());
    if (extra) add(extra, extraDensity);
    if (mass > 0.0f) centre *= 1.0f / mass;
    // Tested before the subtraction because comparisons with NaN are false, so the next line would
    // let it through.
    if (!std::isfinite(inertia) || !std::isfinite(mass)) return Physics_Refuse(L"b2IsValid(m_I)");
    // A shape of mass 1 and own inertia 0.01 at distance 1000 shows the loss: floats near 1000000
    // are 0.0625 apart, so the sum stays 1000000 and the difference is 0.
    if (inertia > 0.0f && inertia - mass * b2Dot(centre, centre) <= 0.0f) return Physics_Refuse(L"m_I > 0.0f");
    return true;
}
