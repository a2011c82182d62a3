/*
 * Keeps fixture definitions in one table by id and builds the library shapes they hold. Circle,
 * box and edge setters build their shape at once. Polygon and chain setters only choose the kind;
 * AddPoint then gathers points and FinishShape builds from them, so those calls must come in that
 * order. Shapes lends out pointers to the result while the definition keeps ownership. A refused
 * value leaves the definition without a shape, which HasShape reports.
 */
#include "runner/Physics/PhysicsFixture_Class.h"

#include <unordered_map>

#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Code/ScriptError.h"

namespace {
// Null until the first definition is made and again after a release, so lookups test the pointer
// first.
std::unique_ptr<std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>> s_fixtures;
// One counter for the whole run: ids are never reused.
int32_t s_nextFixtureId = 1;

constexpr int32_t kPolygonPointLimit = b2_maxPolygonVertices;
}  // namespace

// An existing table is kept with its contents, which makes repeated calls harmless.
void PhysicsFixture_MakeTable()
{
    if (!s_fixtures) {
        s_fixtures = std::make_unique<std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>>();
        s_fixtures->reserve(1024);
    }
}

void PhysicsFixture_ReleaseTable() { s_fixtures.reset(); }

// The table owns the definition. The returned pointer survives growth of the map, which moves only
// the owning pointers, and ends with a delete or release.
CPhysicsFixture* PhysicsFixture_Create()
{
    PhysicsFixture_MakeTable();
    const int32_t id = s_nextFixtureId++;
    auto& slot = (*s_fixtures)[id];
    slot = std::make_unique<CPhysicsFixture>(id);
    return slot.get();
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    if (!s_fixtures) return nullptr;
    auto it = s_fixtures->find(id);
    return it == s_fixtures->end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return s_fixtures && s_fixtures->erase(id) > 0; }

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId)
{
    definition.friction = 0.2f;
    definition.restitution = 0.0f;
    definition.density = 0.0f;
    definition.isSensor = false;
    definition.filter.groupIndex = 0;
}

// Each shape setter starts here, so nothing of the previous shape can outlast a change of kind.
// Material, filter and damping are kept.
void CPhysicsFixture::ReplaceShape(PhysicsShapeKind newKind, int32_t capacity)
{
    shape.reset();
    chain.clear();
    points.clear();
    pointCapacity = capacity;
    kind = newKind;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ReplaceShape(PhysicsShapeKind::Circle, 0);
    if (!PhysicsCheck_Finite(radius)) {
        // Back to None, so that a later AddPoint raises its error instead of working on a circle
        // that was never made.
        kind = PhysicsShapeKind::None;
        return;
    }
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = radius;
    circle->m_p.Set(0.0f, 0.0f);
    shape = std::move(circle);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ReplaceShape(PhysicsShapeKind::Box, 0);
    if (!PhysicsCheck_Finite(halfWidth, halfHeight)) {
        kind = PhysicsShapeKind::None;
        return;
    }
    auto box = std::make_unique<b2PolygonShape>();
    // SetAsBox takes half sizes: 2 and 1 give a box 4 wide and 2 high.
    box->SetAsBox(halfWidth, halfHeight);
    shape = std::move(box);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ReplaceShape(PhysicsShapeKind::Edge, 2);
    if (!PhysicsCheck_Finite(x1, y1) || !PhysicsCheck_Finite(x2, y2)) {
        kind = PhysicsShapeKind::None;
        return;
    }
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    auto edge = std::make_unique<b2EdgeShape>();
    edge->SetTwoSided(points[0], points[1]);
    shape = std::move(edge);
}

void CPhysicsFixture::SetPolygonShape()
{
    ReplaceShape(PhysicsShapeKind::Polygon, kPolygonPointLimit);
    points.reserve(kPolygonPointLimit);
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    ReplaceShape(PhysicsShapeKind::Chain, 8);
    loop = closed;
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    switch (kind) {
    case PhysicsShapeKind::None:
        VM_Error("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Polygon: {
        if (int32_t(points.size()) >= kPolygonPointLimit) return false;
        points.emplace_back(x, y);
        const int32_t n = int32_t(points.size());
        if (n < 3) return true;
        // Clockwise on screen, where y grows downward.
        for (int32_t i = 0; i < n; ++i) {
            // Each edge is tested against the points not on it, and they must all lie on one side.
            // For the edge (0,0) to (10,0) the point (10,10) gives 10 * 10 - 10 * 0 = 100 and
            // passes; for (0,0) to (10,10) the point (10,0) gives -100 and raises the error.
            const b2Vec2 a = points[i];
            const b2Vec2 b = points[(i + 1) % n];
            for (int32_t j = 0; j < n; ++j) {
                if (j == i || j == (i + 1) % n) continue;
                const b2Vec2 p = points[j];
                const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
                // The small tolerance lets points on a straight line pass despite rounding.
                if (cross <= -0.00001f) {
                    VM_Error("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                    return false;
                }
            }
        }
        return true;
    }
    case PhysicsShapeKind::Chain:
        // The vector looks after its own memory; this only keeps the reported capacity, which goes
        // from 8 to 12 to 18.
        if (int32_t(points.size()) >= pointCapacity) pointCapacity = pointCapacity * 3 / 2;
        points.emplace_back(x, y);
        return true;
    default:
        return false;
    }
}

// The old polygon or chain is dropped before any test, so a refusal leaves no stale shape behind.
// Kinds whose setter already built the shape have nothing to do here and answer true.
bool CPhysicsFixture::FinishShape(CInstance* instance)
{
    if (kind == PhysicsShapeKind::Polygon) {
        shape.reset();
        if (points.size() < 3) {
            const char* name = instance ? Object_GetName(instance->objectIndex) : nullptr;
            VM_Error("Too few vertices in polygon shape fixture for %s", name ? name : "<undefined>");
            return false;
        }
        if (!PhysicsCheck_Polygon(points.data(), int32_t(points.size()))) return false;
        auto polygon = std::make_unique<b2PolygonShape>();
        // Set builds its own hull, so the on-screen order of the points does not matter to it.
        polygon->Set(points.data(), int32_t(points.size()));
        shape = std::move(polygon);
    } else if (kind == PhysicsShapeKind::Chain) {
        chain.clear();
        const int32_t n = int32_t(points.size());
        if (!PhysicsCheck_Chain(points.data(), n, loop)) return false;
        // The library's chains collide on one side only; the engine's on both.
        const int32_t segments = loop ? n : n - 1;
        chain.resize(segments);
        // Four points give three edges, or four in a loop, where the modulo leads the last edge
        // from point 3 back to point 0.
        for (int32_t i = 0; i < segments; ++i) chain[i].SetTwoSided(points[i], points[(i + 1) % n]);
    }
    return true;
}

bool CPhysicsFixture::HasShape() const { return kind == PhysicsShapeKind::Chain ? !chain.empty() : shape != nullptr; }

// The pointers reach into this object, so they hold until the shape is set or finished again.
std::vector<const b2Shape*> CPhysicsFixture::Shapes() const
{
    std::vector<const b2Shape*> out;
    if (kind == PhysicsShapeKind::Chain) {
        for (const b2EdgeShape& edge : chain) out.push_back(&edge);
    } else if (shape) {
        out.push_back(shape.get());
    }
    return out;
}
