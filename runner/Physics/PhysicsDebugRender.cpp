// Debug drawing of a world through the engine's drawing primitives, and overlap tests.
#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Physics/PhysicsWorld_Internal.h"

namespace {
void SetColour(const b2Color& c)
{
    Draw_SetColour(int32_t(Colour_PackRGB(int32_t(c.r * 256.0f) & 0xFF, int32_t(c.g * 256.0f) & 0xFF,
                                          int32_t(c.b * 256.0f) & 0xFF)));
}
}  // namespace

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    SetColour(colour);
    // The library works in metres and drawing in room units, so dividing by the scale converts
    // back: at scale 0.1 a vertex at 3 m is drawn at 30.
    const float k = 1.0f / world->scale;
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2& a = v[i];
        // The modulo joins the last vertex to the first and closes the outline.
        const b2Vec2& b = v[(i + 1) % n];
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    SetColour(colour);
    const float k = 1.0f / world->scale;
    // Fans out from the first vertex, which fills convex polygons correctly. Five vertices give
    // the triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three give none.
    for (int32 i = 1; i + 1 < n; ++i)
        Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour)
{
    SetColour(colour);
    const float k = 1.0f / world->scale;
    // The ellipse is given by opposite corners of its box. Centre (2,1) with radius 1 at scale 0.5
    // runs from (2,0) to (6,4).
    Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

// The axis argument is left unnamed and unused, so the disc does not show which way the body is
// turned.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour)
{
    SetColour(colour);
    const float k = 1.0f / world->scale;
    Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const uint8_t (*colours)[4], int32 n)
{
    const float k = 1.0f / world->scale;
    for (int32 i = 0; i < n; ++i) {
        // Without colours the particles take whatever drawing colour is current.
        if (colours) {
            const uint8_t* c = colours[i];
            // The first byte goes lowest and the fourth highest: 10, 20, 30, 255 becomes
            // 0xFF1E140A.
            Draw_SetColour(int32_t(uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]));
        }
        const b2Vec2& p = centres[i];
        Draw_Ellipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
    }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    SetColour(colour);
    const float k = 1.0f / world->scale;
    Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = 1.0f / world->scale;
    const b2Vec2 p = xf.p;
    // q holds the cosine and sine of the turn, so these are the body's own x and y axes, each
    // drawn 0.4 m long.
    const b2Vec2 x = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 y = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
    Draw_SetColour(255);
    Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
    Draw_SetColour(0xFF0000);
    Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

// Translates the caller's bits one by one because the pair bit sits at 0x40; bits 0x10 and 0x20
// are ignored. A value of 0x41 draws shapes and pairs.
void PhysicsWorld_DrawDebug(CPhysicsWorld* world, uint32_t flags)
{
    uint32 drawFlags = 0;
    if (flags & 0x01) drawFlags |= b2Draw::e_shapeBit;
    if (flags & 0x02) drawFlags |= b2Draw::e_jointBit;
    if (flags & 0x04) drawFlags |= b2Draw::e_centerOfMassBit;
    if (flags & 0x08) drawFlags |= b2Draw::e_aabbBit;
    if (flags & 0x40) drawFlags |= b2Draw::e_pairBit;
    world->debugRender->SetFlags(drawFlags);
    world->world->DebugDraw();
    // Cleared again so that the flags last for this one drawing.
    world->debugRender->SetFlags(0);
}

// Tests instance a as if it stood at x, y and angle, while b stays where its body is; nothing is
// moved. The position enters the transform unscaled, so it has to be in metres, with the angle in
// radians. Instances without a physics object overlap nothing.
bool PhysicsWorld_TestOverlap(CPhysicsWorld*, CInstance* a, CInstance* b, float x, float y, float angle)
{
    if (!a->physicsObject || !b->physicsObject) return false;
    if (!PhysicsCheck_Finite(x, y, angle)) return false;
    const b2Transform xfA(b2Vec2(x, y), b2Rot(angle));
    const b2Body* bodyB = b->physicsObject->body;
    for (const b2Fixture* fa = a->physicsObject->body->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = bodyB->GetFixtureList(); fb; fb = fb->GetNext())
            // Every child: a chain's segments past the first overlap too.
            for (int32 ca = 0; ca < fa->GetShape()->GetChildCount(); ++ca)
                for (int32 cb = 0; cb < fb->GetShape()->GetChildCount(); ++cb)
                    if (b2TestOverlap(fa->GetShape(), ca, fb->GetShape(), cb, xfA, bodyB->GetTransform())) return true;
    return false;
}
