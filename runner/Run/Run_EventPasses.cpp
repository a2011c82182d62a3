/*
 * Runs the event passes of a game step over the current room's instances: step events, alarm
 * countdowns, time line moments, and the events for leaving or touching the room and its views.
 * Each walk works under a number from Event_BeginPass, which goes to Event_ForEachListed or
 * Event_SkippedInPass to decide which instances take part. For the view events, a view is first
 * reduced to a ViewArea, a bounding rectangle plus, for a camera or a rotated view, its four
 * corners; an instance's point or bounding box is then tested against the rectangle first and the
 * corners second.
 */
#include <cmath>
#include <vector>

#include "runner/Camera/Camera_Class.h"
#include "runner/Code/RValue.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Object/Object_EventPass.h"
#include "runner/Run/Run_Events.h"
#include "runner/Script/Script_Main.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

struct Box {
    float left, top, right, bottom;
};

// Instances without a sprite or mask are tested by their point.
bool UsesPoint(const CInstance* instance) { return instance->spriteIndex < 0 && instance->maskIndex < 0; }

Box BoxOf(CInstance* i)
{
    // Handlers run during a pass can move instances, so a box marked dirty is recomputed before it
    // is read.
    if (i->instanceFlags & INSTANCE_BBOX_DIRTY) i->Compute_BoundingBox(false);
    return Box{i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
}

// The bounding rectangle x0 to y1 is filled in both forms. The corners go around the quad in order
// and count only when plain is false.
struct ViewArea {
    bool plain;
    int32_t x0, y0, x1, y1;
    float cx[4], cy[4];
};

// Converting a float outside the int32_t range is undefined in C++, so such values become 0. NaN
// fails both comparisons and becomes 0 as well.
int32_t Truncate(float v) { return v > -2e9f && v < 2e9f ? int32_t(v) : 0; }

// The view's camera area: the corners of clip space through its inverse view-projection.
ViewArea CameraAreaOf(const RoomView* v)
{
    ViewArea a{};
    a.plain = true;
    CCamera* camera = Camera_FindById(v->camera);
    // Without its camera the view is left as an empty rectangle at the origin.
    if (!camera) return a;
    if (camera->IsDirty()) camera->Update();
    float m[16];
    camera->GetInvViewProjMat(m);
    const float nx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, ny[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        // Transforms the corner as a row vector with z = 0, so m[12] and m[13] are the
        // translation. With m[0] and m[12] both 320 and no rotation, the corners fall at x = 0 and
        // x = 640.
        const float px = nx[k] * m[0] + ny[k] * m[4] + m[12];
        const float py = nx[k] * m[1] + ny[k] * m[5] + m[13];
        a.cx[k] = float(Truncate(px));
        a.cy[k] = float(Truncate(py));
        minX = k == 0 ? px : std::fmin(minX, px);
        maxX = k == 0 ? px : std::fmax(maxX, px);
        minY = k == 0 ? py : std::fmin(minY, py);
        maxY = k == 0 ? py : std::fmax(maxY, py);
    }
    a.plain = false;
    a.x0 = Truncate(minX);
    a.y0 = Truncate(minY);
    a.x1 = Truncate(maxX);
    a.y1 = Truncate(maxY);
    return a;
}

ViewArea AreaOf(const RoomView* v)
{
    ViewArea a{};
    if (Game_IsNewFormat()) return CameraAreaOf(v);
    if (v->angle <= 0.0001f) {
        a.plain = true;
        // Rounded to the nearest integer before the conversion, which alone would cut 99.7 down to
        // 99.
        a.x0 = Truncate(std::nearbyint(v->xview));
        a.y0 = Truncate(std::nearbyint(v->yview));
        a.x1 = Truncate(std::nearbyint(v->xview + v->wview));
        a.y1 = Truncate(std::nearbyint(v->yview + v->hview));
        return a;
    }
    const double r = -double(v->angle) * 0.017453292;
    const double c = std::cos(r), s = std::sin(r);
    const double hw = v->wview / 2.0, hh = v->hview / 2.0;
    const double mx = v->xview + hw, my = v->yview + hh;
    // The corners are turned around the view's centre. A 640x480 view at the origin turned by 90
    // degrees spans about 80 to 560 across and -80 to 560 down, so its bounding rectangle is 480
    // wide and 640 high.
    const double px[4] = {mx - hw * c + hh * s, mx + hw * c + hh * s, mx + hw * c - hh * s, mx - hw * c - hh * s};
    const double py[4] = {my + hw * s + hh * c, my - hw * s + hh * c, my - hw * s - hh * c, my + hw * s - hh * c};
    double minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
    for (int k = 0; k < 4; ++k) {
        a.cx[k] = float(Truncate(float(px[k])));
        a.cy[k] = float(Truncate(float(py[k])));
        minX = std::fmin(minX, px[k]);
        maxX = std::fmax(maxX, px[k]);
        minY = std::fmin(minY, py[k]);
        maxY = std::fmax(maxY, py[k]);
    }
    a.plain = false;
    a.x0 = Truncate(float(minX));
    a.y0 = Truncate(float(minY));
    a.x1 = Truncate(float(maxX));
    a.y1 = Truncate(float(maxY));
    return a;
}

// The side of point p against edge k of the quad; points inside a quad all share one sign.
float Side(const ViewArea& a, int k, float x, float y)
{
    const int n = (k + 1) % 4;
    return (y - a.cy[k]) * (a.cx[n] - a.cx[k]) - (x - a.cx[k]) * (a.cy[n] - a.cy[k]);
}

// Inside (on or within every edge), for either winding of the corners.
bool InsideQuad(const ViewArea& a, float x, float y)
{
    bool negative = false, positive = false;
    for (int k = 0; k < 4; ++k) {
        const float s = Side(a, k, x, y);
        negative = negative || s < 0.0f;
        positive = positive || s > 0.0f;
    }
    return !(negative && positive);
}

// The quad's inside is the side that its opposite corners lie on.
bool BeyondEdge(const ViewArea& a, int k, const float* xs, const float* ys)
{
    const float inner = Side(a, k, a.cx[(k + 2) % 4], a.cy[(k + 2) % 4]);
    for (int p = 0; p < 4; ++p) {
        const float s = Side(a, k, xs[p], ys[p]);
        // One corner on the edge or on its inner side is enough to show that this edge does not
        // separate the box from the quad.
        if (s == 0.0f || (s > 0.0f) == (inner > 0.0f)) return false;
    }
    return true;
}

// Looks for an edge of the quad with the whole box beyond it. The box's own sides are not tried
// here; the callers cover them by comparing with the bounding rectangle first.
bool BoxOutsideQuad(const ViewArea& a, const Box& b)
{
    const float xs[4] = {b.left, b.right, b.right, b.left};
    const float ys[4] = {b.top, b.top, b.bottom, b.bottom};
    for (int k = 0; k < 4; ++k)
        if (BeyondEdge(a, k, xs, ys)) return true;
    return false;
}

// Four corners are enough because the quad is convex: if they lie inside, so does the rest of the
// box.
bool BoxInsideQuad(const ViewArea& a, const Box& b)
{
    return InsideQuad(a, b.left, b.top) && InsideQuad(a, b.right, b.top) && InsideQuad(a, b.right, b.bottom) &&
           InsideQuad(a, b.left, b.bottom);
}

bool OutsideView(const ViewArea& a, CInstance* i)
{
    if (UsesPoint(i)) {
        // The comparisons are strict, so an instance exactly on the view's edge is still in view.
        if (i->x < float(a.x0) || i->x > float(a.x1) || i->y < float(a.y0) || i->y > float(a.y1)) return true;
        return !a.plain && !InsideQuad(a, i->x, i->y);
    }
    const Box b = BoxOf(i);
    if (b.right < float(a.x0) || b.left > float(a.x1) || b.bottom < float(a.y0) || b.top > float(a.y1)) return true;
    return !a.plain && BoxOutsideQuad(a, b);
}

bool OnViewBoundary(const ViewArea& a, CInstance* i)
{
    if (UsesPoint(i)) return false;
    const Box b = BoxOf(i);
    const bool overlaps =
        b.right >= float(a.x0) && b.left <= float(a.x1) && b.bottom >= float(a.y0) && b.top <= float(a.y1);
    if (!overlaps) return false;
    if (a.plain)
        return b.right >= float(a.x1) || b.left <= float(a.x0) || b.bottom >= float(a.y1) || b.top <= float(a.y0);
    return !BoxOutsideQuad(a, b) && !BoxInsideQuad(a, b);
}

}  // namespace

void HandleStep(int32_t kind)
{
    const int64_t pass = Event_BeginPass();
    Event_ForEachListed(EVENT_STEP, kind, pass, [&](CInstance* i) { Event_Perform(i, i, EVENT_STEP, kind); });
}

void HandleAlarm()
{
    // One pass number covers all the alarm slots, unlike HandleOther, which begins a new pass for
    // each event.
    const int64_t pass = Event_BeginPass();
    for (int32_t n = 0; n < INSTANCE_ALARM_COUNT; ++n) {
        Event_ForEachListed(EVENT_ALARM, n, pass, [&](CInstance* i) {
            const int32_t alarm = i->GetAlarm(n);
            if (alarm < 0) return;
            // The count is stored before the event runs, so a handler that sets the alarm again
            // keeps its new value. An alarm at 1 drops to 0 and fires; one at 0 drops to -1
            // without firing and is skipped from then on.
            i->SetAlarm(n, alarm - 1);
            if (alarm - 1 == 0) Event_Perform(i, i, EVENT_ALARM, n);
        });
    }
}

void Event_PerformTimeLineMoment(CInstance* instance, CInstance* other, int32_t timeLineIndex, int32_t momentIndex)
{
    // Checked for each moment, so once a moment has asked for another room the remaining ones of
    // this step do nothing.
    if (g_PendingRoom != PENDING_ROOM_NONE) return;
    const CTimeLine* t = TimeLine_Get(timeLineIndex);
    if (!t) return;
    CObjectEvent* handler = t->GetEvent(momentIndex);
    int32_t script = -1;
    const bool isScript = t->GetScript(momentIndex, &script);
    if (!handler && !isScript) return;
    const EventContext context;
    g_EventObject = timeLineIndex;
    g_EventType = EVENT_TIMELINE_MOMENT;
    g_EventNumber = t->GetTime(momentIndex);
    // A moment that has both a handler and a script runs the handler only.
    if (handler) {
        TimeLine_RunHandler(handler, instance, other);
        return;
    }
    // The script may free or empty this time line: nothing of it is read after the call.
    RValue result = RValue_Undefined();
    Script_Run(script, instance, other, 0, &result, nullptr);
    RValue_Free(&result);
}

void HandleTimeLines()
{
    if (!g_CurrentRoom) return;
    const int64_t pass = Event_BeginPass();
    for (CInstance* i = g_CurrentRoom->activeInstances.head; i;) {
        // Fetched before any moment runs, so that the walk does not depend on this instance's link
        // afterwards.
        CInstance* next = i->roomNext;
        PathFollowState* state = i->pathState;
        const CTimeLine* t = state ? TimeLine_Get(state->timelineIndex) : nullptr;
        // An instance without path state has a null t, so passing this test also guarantees that
        // state can be read below.
        if (Event_SkippedInPass(i, pass) || !(i->instanceFlags & INSTANCE_TIMELINE_RUNNING) || !t || t->GetCount() == 0) {
            i = next;
            continue;
        }
        // A moment may delete or clear the time line: each one is looked up again by index,
        // and t is not read once the first has run.
        const int32_t index = state->timelineIndex;
        const float p = state->timelinePosition;
        const float v = state->timelineSpeed;
        if (v > 0.0f) {
            // Covers the moments of [p, p + v): from 4 at speed 2 those at 4 and 5 run, and the
            // one at 6 is left for the next step.
            const int32_t end = t->FirstMomentAtOrAfter(p + v);
            for (int32_t m = t->FirstMomentAtOrAfter(p); m < end; ++m) Event_PerformTimeLineMoment(i, i, index, m);
        } else if (v < 0.0f) {
            // The moments of (p + v, p], latest first. Stopping at the first moment at or after
            // p + v instead would skip the moment at p and run those at p + v early.
            const int32_t end = t->LastMomentAtOrBefore(p + v);
            // From 10 at speed -2 this runs the moments at 10 and 9 and leaves 8 for the next
            // step.
            for (int32_t m = t->LastMomentAtOrBefore(p); m > end; --m) Event_PerformTimeLineMoment(i, i, index, m);
        } else {
            // At speed 0 only a position moved from outside runs moments: going from 3 to 7 runs
            // those in [3, 7). An unchanged position, or one moved back, runs none.
            const int32_t end = t->FirstMomentAtOrAfter(p);
            for (int32_t m = t->FirstMomentAtOrAfter(state->timelinePrevious); m < end; ++m)
                Event_PerformTimeLineMoment(i, i, index, m);
        }
        // A moment may have ended the instance's path state; it is kept until the instance goes.
        state = i->pathState;
        // Advances only if no moment has changed the position, so a jump made by a handler is
        // kept.
        if (state->timelinePosition == p) state->timelinePosition = p + v;
        state->timelinePrevious = p;
        const CTimeLine* after = TimeLine_Get(index);
        if ((i->instanceFlags & INSTANCE_TIMELINE_LOOPS) && after) {
            const float last = float(after->GetTime(after->GetCount() - 1));
            if (v < 0.0f) {
                if (state->timelinePosition < 0.0f) state->timelinePosition = last;
            } else if (state->timelinePosition > last) {
                state->timelinePosition = 0.0f;
            }
        }
        i = next;
    }
}

void HandleOther()
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const float width = float(room->width), height = float(room->height);

    int64_t pass = Event_BeginPass();
    Event_ForEachListed(EVENT_OTHER, OTHER_OUTSIDE_ROOM, pass, [&](CInstance* i) {
        bool outside;
        if (UsesPoint(i)) {
            outside = i->x < 0.0f || i->x > width || i->y < 0.0f || i->y > height;
        } else {
            const Box b = BoxOf(i);
            outside = b.right < 0.0f || b.left > width || b.bottom < 0.0f || b.top > height;
        }
        // The flag makes this event fire once on leaving the room instead of in each step spent
        // outside. Coming back in clears it, so the next exit fires again.
        const bool was = (i->instanceFlags & INSTANCE_WAS_OUTSIDE) != 0;
        if (outside && !was) Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
        if (outside) i->instanceFlags |= INSTANCE_WAS_OUTSIDE;
        else i->instanceFlags &= ~INSTANCE_WAS_OUTSIDE;
    });

    pass = Event_BeginPass();
    Event_ForEachListed(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, pass, [&](CInstance* i) {
        bool crossing;
        if (UsesPoint(i)) {
            crossing = i->x < 0.0f || i->x > width || i->y < 0.0f || i->y > height;
        } else {
            const Box b = BoxOf(i);
            // Any part of the box past an edge counts, so this also holds for a box wholly
            // outside. No flag is kept, and the event repeats in each step while it lasts.
            crossing = b.left < 0.0f || b.right > width || b.top < 0.0f || b.bottom > height;
        }
        if (crossing) Event_Perform(i, i, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
    });

    if (!room->viewsEnabled) return;
    for (int32_t n = 0; n < ROOM_SLOT_COUNT; ++n) {
        const RoomView* view = room->views[n];
        if (!view->visible) continue;
        // Worked out once for both of the view's passes, so a handler that moves the view does not
        // change what the remaining instances are tested against.
        const ViewArea area = AreaOf(view);
        pass = Event_BeginPass();
        Event_ForEachListed(EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + n, pass, [&](CInstance* i) {
            if (OutsideView(area, i)) Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + n);
        });
        pass = Event_BeginPass();
        Event_ForEachListed(EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + n, pass, [&](CInstance* i) {
            if (OnViewBoundary(area, i)) Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + n);
        });
    }
}
