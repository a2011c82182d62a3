// The gesture recogniser. Touch histories follow each finger; gestures read them once per frame
// and queue events, which fire after every gesture has been updated.
#include "runner/IO/Gesture.h"

#include "platform/window/Window.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Object/Object_EventPass.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_BuiltinTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

// One sample is added per processed frame, so a finger's history reaches back at most 64 frames.
// IsRotation cannot look further than that.
constexpr int kRingSize = 64;
constexpr int kDevices = IO_MOUSE_DEVICES;
constexpr float kStill = 0.001f;  // inches: less counts as not moved
constexpr double kPi = std::numbers::pi;

// Positions are kept in pixels for conversion to room and GUI, and in inches so that the detection
// thresholds do not depend on the display's density.
struct TouchSample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float ix = 0, iy = 0;  // inches
    float vx = 0, vy = 0;  // inches per second
};

// A finger from press to lift. The first sample is stored apart because the ring overwrites its
// oldest entry after 64 samples, while IsPinch measures from where the touch began. A released
// history stays for the rest of that frame and is erased at the start of the next update.
struct TouchHistory {
    int device = 0;
    int64_t id = 0;
    TouchSample first;
    TouchSample ring[kRingSize];
    int head = 0;   // newest
    int count = 0;
    bool released = false;
    int64_t releaseTime = 0;

    const TouchSample& Latest() const { return ring[head]; }
    // The i-th newest sample (0 the newest); i < count.
    const TouchSample& Back(int i) const { return ring[(head - i + kRingSize) % kRingSize]; }
};

struct Dpi {
    float x = 96, y = 96;
};

class CGesture;

// The state shared by everything below. Touches and gestures are held by unique_ptr, so their
// addresses survive when the vectors grow, which happens while a gesture's own Update is running.
// Two-finger gestures refer to touches by id, not by pointer, because a touch can vanish before
// the gesture does.
struct Recogniser {
    GestureSettings settings;
    std::vector<std::unique_ptr<TouchHistory>> touches;
    std::vector<std::unique_ptr<CGesture>> gestures;
    std::vector<GestureEvent> queued;
    int enabled = -1;  // -1: not counted yet
    int64_t nextTouchId = 0, nextGestureId = 0;
    Dpi dpi;
};
Recogniser s_r;

bool FingerDown(int device) { return IO_MouseIsDown(1, device); }

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// A window point in the room (through view when there is one, else the topmost view under it),
// in the GUI, and its view.
struct Spaces {
    float roomX, roomY, guiX, guiY;
};
Spaces SpacesOf(int32_t view, int32_t wx, int32_t wy)
{
    Spaces s{};
    int32_t rx = 0, ry = 0;
    // Any negative view, be it "none there" or "not looked up yet", makes the view under the point
    // be searched for on this call.
    const int32_t v = view >= 0 ? view : Window_ViewUnderPoint(wx, wy);
    if (v >= 0) Window_WindowToViewRoom(v, wx, wy, &rx, &ry);
    else Window_MouseToRoom(wx, wy, &rx, &ry);
    s.roomX = float(rx);
    s.roomY = float(ry);
    Window_ToGUI(float(wx), float(wy), &s.guiX, &s.guiY);
    return s;
}

// Instances of the objects that have any of the events, under the room point, in object-list
// order, none twice.
void AddTargets(std::vector<int32_t>* out, std::initializer_list<int32_t> numbers, float roomX, float roomY)
{
    // One pass serves the whole list of numbers. An object with several of the events is visited
    // once per number, so the check by id below is what keeps its instances from being listed
    // twice.
    const int64_t pass = Event_BeginPass();
    for (int32_t n : numbers)
        Event_ForEachListed(EVENT_GESTURE, n, pass, [&](CInstance* i) {
            if (std::find(out->begin(), out->end(), i->id) != out->end()) return;
            if (Instance_CollidePoint(i, roomX, roomY, true)) out->push_back(i->id);
        });
}

void Queue(int32_t number, int32_t map, std::vector<int32_t> targets)
{
    // Targets are ids rather than pointers, since an instance may be gone by the time the event
    // fires. The map belongs to the queue from here until FreeQueued destroys it.
    s_r.queued.push_back({number, map, std::move(targets)});
}

// One gesture in progress, advanced by a call to Update per frame. While Update runs, lastUpdate
// still holds the time of the previous one, because Gesture_ProcessFrame writes it afterwards;
// elapsed times rely on that. Setting kFinished only marks the gesture: it is removed after the
// queued events have fired.
class CGesture {
public:
    enum State { kNew = 0, kRunning = 1, kSecondPress = 2, kFinished = -1 };
    explicit CGesture(int kind, int64_t now) : id(s_r.nextGestureId++), kind(kind), startTime(now), lastUpdate(now) {}
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    // Tells whether a device already feeds this gesture, in which case its finger gets no new
    // CGestureUnknown.
    virtual bool DrivenBy(int /*device*/) const { return false; }
    virtual bool UsesTouch(int64_t /*touch*/) const { return false; }
    virtual int Touches() const = 0;

    int64_t id;
    int kind;
    std::vector<int32_t> targets;
    int state = kNew;
    int64_t startTime, lastUpdate;
};

// The base for gestures that follow one device. Derived classes call Sample first in Update and
// then decide from down, pressed and the positions it left.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int kind, int64_t now, int device, int32_t x, int32_t y) : CGesture(kind, now), device(device)
    {
        curX = prevX = startX = x;
        curY = prevY = startY = y;
        // Taken from the device's present state, so a finger already down when the gesture is
        // created is not reported as a new press by the first Sample.
        down = FingerDown(device);
    }
    bool DrivenBy(int d) const override { return d == device; }
    int Touches() const override { return 1; }

    // The device's position while its finger is down; pressed tells a new press this frame.
    void Sample(int64_t now)
    {
        const bool nowDown = FingerDown(device);
        pressed = nowDown && !down;
        down = nowDown;
        // On a lift the positions and the movement stay as they were at the last sample with the
        // finger down. CGestureDrag needs that to work out its release speed.
        if (!down) return;
        prevX = curX;
        prevY = curY;
        curX = IO_GetDeviceX(device);
        curY = IO_GetDeviceY(device);
        moveX = curX - prevX;
        moveY = curY - prevY;
        // Microseconds to seconds. A gesture created during the present walk has lastUpdate equal
        // to now, hence the test for zero below. 12 pixels at 96 dpi are 0.125 inch; covered in
        // 16667 microseconds that is about 7.5 inches per second.
        const float elapsed = float(now - lastUpdate) / 1e6f;
        speed = elapsed > 0 ? MovedInches() / elapsed : 0.0f;
        // Looked up once, so a finger that crosses into another view is still measured through the
        // one it began in. If no view was there, the result is negative and SpacesOf searches
        // again on each call.
        if (view == kNoView) view = Window_ViewUnderPoint(curX, curY);
    }
    float MovedInches() const { return Length(float(moveX) / s_r.dpi.x, float(moveY) / s_r.dpi.y); }
    float InchesFromStart(int32_t x, int32_t y) const
    {
        return Length(float(x - startX) / s_r.dpi.x, float(y - startY) / s_r.dpi.y);
    }

    // The 20 keys, and the extra one when a key is given.
    int32_t MakeMap(int32_t atX, int32_t atY, int32_t fromX, int32_t fromY, const char* extra = nullptr,
                    double value = 0) const
    {
        // The three points go through the same view, so differences between them come from
        // movement and not from a change of view.
        const Spaces now = SpacesOf(view, atX, atY), before = SpacesOf(view, fromX, fromY);
        const Spaces start = SpacesOf(view, startX, startY);
        const DsMapPair pairs[] = {
            {"gesture", double(id), nullptr},
            {"touch", double(device), nullptr},
            {"posX", now.roomX, nullptr},
            {"posY", now.roomY, nullptr},
            {"rawposX", double(atX), nullptr},
            {"rawposY", double(atY), nullptr},
            {"guiposX", now.guiX, nullptr},
            {"guiposY", now.guiY, nullptr},
            {"diffX", now.roomX - before.roomX, nullptr},
            {"diffY", now.roomY - before.roomY, nullptr},
            {"rawdiffX", double(atX - fromX), nullptr},
            {"rawdiffY", double(atY - fromY), nullptr},
            {"guidiffX", now.guiX - before.guiX, nullptr},
            {"guidiffY", now.guiY - before.guiY, nullptr},
            {"rawstartposX", double(startX), nullptr},
            {"rawstartposY", double(startY), nullptr},
            {"guistartposX", start.guiX, nullptr},
            {"guistartposY", start.guiY, nullptr},
            {"viewstartposX", start.roomX, nullptr},
            {"viewstartposY", start.roomY, nullptr},
            {extra, value, nullptr},
        };
        // The extra pair is last in the array, so passing 20 simply leaves it off.
        return DsMap_CreateWithPairs(extra ? 21 : 20, pairs);
    }
    // Queues the event for the instances with it under the finger now.
    void QueueHere(int32_t number, const char* extra = nullptr, double value = 0)
    {
        // Targets are collected anew at the present position and for this one event, unlike a
        // drag, which fixes its targets when it starts.
        const Spaces here = SpacesOf(view, curX, curY);
        std::vector<int32_t> under;
        AddTargets(&under, {number}, here.roomX, here.roomY);
        Queue(number, MakeMap(curX, curY, prevX, prevY, extra, value), std::move(under));
    }

    // Differs from -1, which may be the outcome of a lookup, so that a failed lookup is not
    // repeated by Sample.
    static constexpr int32_t kNoView = -2;
    int device;
    int32_t view = kNoView;
    int32_t curX, curY, prevX, prevY, startX, startY;
    int32_t moveX = 0, moveY = 0;
    float speed = 0;
    bool down = false, pressed = false;
};

template <class T, class... A>
T* Start(A&&... args)
{
    auto g = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = g.get();
    // The gesture is owned by the list from here. Started from within another gesture's Update, it
    // lands behind that one and is reached by the same walk, so it is updated in the same frame.
    s_r.gestures.push_back(std::move(g));
    return raw;
}

// Runs from the drag start until the finger lifts. Instances under the starting point with any of
// the four events become the targets, and they go on receiving the drag even when the finger has
// left them.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int64_t now, int device, int32_t x, int32_t y) : CSingleFingerGesture(3, now, device, x, y) {}
    void Update(int64_t now) override
    {
        Sample(now);
        if (state == kNew) {
            const Spaces at = SpacesOf(view, startX, startY);
            AddTargets(&targets, {GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK}, at.roomX,
                       at.roomY);
            // Both positions are the start, so the differences in this first map are zero.
            Queue(GESTURE_DRAG_START, MakeMap(startX, startY, startX, startY), targets);
            state = kRunning;
            // Movement and release wait for the next frame, so the start is queued in a frame
            // before any other event of the drag.
            return;
        }
        if (down) {
            if (moveX != 0 || moveY != 0) Queue(GESTURE_DRAGGING, MakeMap(curX, curY, prevX, prevY), targets);
            return;
        }
        // The finger is up, so MovedInches still gives the last movement made while it was down;
        // here it is divided by the time since the previous update. A last step of 24 pixels at 96
        // dpi, 0.25 inch, with a lift 20 ms later gives 12.5 inches per second.
        const float elapsed = float(now - lastUpdate) / 1e6f;
        const float releaseSpeed = elapsed > 0 ? MovedInches() / elapsed : 0.0f;
        const bool flick = releaseSpeed > s_r.settings.flickSpeed;
        Queue(GESTURE_DRAG_END, MakeMap(curX, curY, prevX, prevY, "isflick", flick ? 1 : 0), targets);
        if (flick) {
            // The flick goes to the drag's targets first and then to instances with a flick event
            // under the release point. AddTargets skips those already in the list.
            std::vector<int32_t> flickTargets = targets;
            const Spaces here = SpacesOf(view, curX, curY);
            AddTargets(&flickTargets, {GESTURE_FLICK}, here.roomX, here.roomY);
            Queue(GESTURE_FLICK, MakeMap(curX, curY, prevX, prevY), std::move(flickTargets));
        }
        state = kFinished;
    }
};

// A press held or moved far enough is a drag from where it began.
bool BecomesDrag(const CSingleFingerGesture& g, int64_t now, int64_t pressTime)
{
    // Times are in microseconds. MovedInches covers just the latest sampled step, not the way from
    // the start, so a finger creeping along becomes a drag through dragTime instead.
    return now - pressTime > s_r.settings.dragTime || g.MovedInches() > s_r.settings.dragDistance;
}

// Begins when a short press has been lifted, and behaves in two ways. With settings.tapCount off,
// the tap is held back until a second press can no longer make it a double tap. With it on, each
// tap is reported at once with a running count.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int kind, int64_t now, int device, int32_t x, int32_t y) : CSingleFingerGesture(kind, now, device, x, y)
    {
    }
    void Update(int64_t now) override;

    int tapCount = 0;
    int64_t liftTime = 0, pressTime = 0;

protected:
    void QueueTap(int count) { QueueHere(GESTURE_TAP, "tapcount", count); }
};

// Started by CGestureTap on the second press, so startTime is the moment of that press. A lift
// before the press becomes a drag gives the double tap.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int64_t now, int device, int32_t x, int32_t y) : CGestureTap(2, now, device, x, y) {}
    void Update(int64_t now) override
    {
        Sample(now);
        if (down) {
            if (!BecomesDrag(*this, now, startTime)) return;
            // With tap counting off, the first tap has not been reported yet, so it is queued now
            // together with the drag. With counting on, CGestureTap has queued that tap and starts
            // the drag itself; doing it here too would double both.
            if (!s_r.settings.tapCount) {
                Start<CGestureDrag>(now, device, startX, startY);
                QueueTap(1);
            }
            state = kFinished;
            return;
        }
        QueueHere(GESTURE_DOUBLE_TAP);
        state = kFinished;
    }
};

void CGestureTap::Update(int64_t now)
{
    Sample(now);
    const GestureSettings& s = s_r.settings;
    // Measured from where the first press began, and only on the frame of a new press.
    const bool near = pressed && InchesFromStart(curX, curY) < s.doubleTapDistance;
    if (!s.tapCount) {
        if (state == kNew) {
            // The gesture is created on the frame of the lift and updated in the same walk, so now
            // is the lift time from which doubleTapTime runs.
            liftTime = now;
            state = kRunning;
        }
        const bool inTime = now - liftTime <= s.doubleTapTime;
        if (pressed && inTime && near) {
            Start<CGestureDoubleTap>(now, device, curX, curY);
            state = kFinished;
        } else if (pressed || !inTime) {
            // Either the time ran out or the new press came too late or too far away. In the
            // latter cases finishing frees the device, and Gesture_ProcessFrame gives the press a
            // gesture of its own in the same frame.
            QueueTap(1);
            state = kFinished;
        }
        return;
    }
    const bool inTime = now - liftTime <= s.doubleTapTime;
    switch (state) {
    case kNew:
        tapCount = 1;
        QueueTap(tapCount);
        liftTime = now;
        state = kRunning;
        break;
    case kRunning:
        if (pressed && inTime && near) {
            state = kSecondPress;
            pressTime = now;
            // Only the second press can make a double tap; a third or fourth just raises the
            // count. The double tap runs beside this gesture, which keeps following the finger.
            if (tapCount == 1) Start<CGestureDoubleTap>(now, device, curX, curY);
        } else if (pressed || !inTime) {
            // Nothing to queue, as every tap was reported on its lift.
            state = kFinished;
        }
        break;
    case kSecondPress:
        if (down) {
            if (BecomesDrag(*this, now, pressTime)) {
                Start<CGestureDrag>(now, device, curX, curY);
                state = kFinished;
            }
        } else {
            // The second lift reports 2, the third 3. Restarting liftTime gives each further tap
            // the full doubleTapTime again.
            QueueTap(++tapCount);
            liftTime = now;
            state = kRunning;
        }
        break;
    }
}

// The first gesture of a newly pressed finger. It queues nothing and only waits: a press that
// BecomesDrag accepts starts a drag from the original point, an earlier lift starts a tap. The
// successor is updated in the same walk, so no frame is lost.
class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int64_t now, int device, int32_t x, int32_t y) : CSingleFingerGesture(0, now, device, x, y) {}
    void Update(int64_t now) override
    {
        Sample(now);
        if (down) {
            if (!BecomesDrag(*this, now, startTime)) return;
            Start<CGestureDrag>(now, device, startX, startY);
        } else {
            CGestureTap* tap = Start<CGestureTap>(1, now, device, startX, startY);
            // The constructor put the press point into these fields, and with the finger up Sample
            // will not refresh them. Copying both makes the tap report where the finger left, with
            // zero difference.
            tap->curX = tap->prevX = curX;
            tap->curY = tap->prevY = curY;
        }
        state = kFinished;
    }
};

// Null once the touch has been erased, which happens on the update after its release.
TouchHistory* FindTouch(int64_t id)
{
    for (auto& t : s_r.touches)
        if (t->id == id) return t.get();
    return nullptr;
}

TouchSample SampleOf(int device, int64_t now, const TouchSample* previous)
{
    TouchSample s;
    s.time = now;
    s.x = IO_GetDeviceX(device);
    s.y = IO_GetDeviceY(device);
    s.ix = float(s.x) / s_r.dpi.x;
    s.iy = float(s.y) / s_r.dpi.y;
    // A first sample has no predecessor and equal times would divide by zero; both leave the
    // velocity at 0.
    if (previous && now > previous->time) {
        const float dt = float(now - previous->time) / 1e6f;
        s.vx = (s.ix - previous->ix) / dt;
        s.vy = (s.iy - previous->iy) / dt;
    }
    return s;
}

void AddSample(TouchHistory* t, const TouchSample& s)
{
    // The slot after the newest is the oldest once the ring is full, so it is the one overwritten.
    // The cap on count keeps Back within samples that were really written.
    t->head = (t->head + 1) % kRingSize;
    t->ring[t->head] = s;
    t->count = std::min(t->count + 1, kRingSize);
}

// The angle of t1 -> t2 in 0..2 pi.
double AngleOf(float x1, float y1, float x2, float y2)
{
    const double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return 0;
    // acos covers only 0 to pi, so a negative dy is mirrored into the other half: from (0,0) to
    // (0,-1) it yields pi/2, returned as 3 pi/2. The clamp keeps rounding from pushing the
    // quotient outside acos's range.
    const double a = std::acos(std::clamp(dx / len, -1.0, 1.0));
    return dy < 0 ? 2 * kPi - a : a;
}

// Brings a difference of angles to the shorter way round. Going from 350 to 10 degrees gives -340,
// which becomes +20.
double Wrap(double a)
{
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

// The shared course of pinch and rotate: Begin on the first update, Move while both fingers are
// down, End when one lifts. Derived classes supply the three steps and their events.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int kind, int64_t now, int64_t t1, int64_t t2) : CGesture(kind, now), touch1(t1), touch2(t2) {}
    bool UsesTouch(int64_t t) const override { return t == touch1 || t == touch2; }
    bool DrivenBy(int d) const override
    {
        const TouchHistory* a = FindTouch(touch1);
        const TouchHistory* b = FindTouch(touch2);
        return (a && a->device == d) || (b && b->device == d);
    }
    int Touches() const override { return 2; }
    void Update(int64_t /*now*/) override
    {
        const TouchHistory* a = FindTouch(touch1);
        const TouchHistory* b = FindTouch(touch2);
        if (state == kNew && a && b) {
            Begin(a, b);
            state = kRunning;
        } else if (!a || !b || a->released || b->released) {
            // End builds a map from both histories, so it needs both to exist. A released touch is
            // still listed in the frame of its release, which is when this runs.
            if (a && b) End();
            state = kFinished;
        } else {
            Move(a, b);
        }
    }

protected:
    virtual void Begin(const TouchHistory* a, const TouchHistory* b) = 0;
    virtual void Move(const TouchHistory* a, const TouchHistory* b) = 0;
    virtual void End() = 0;

    // The 15 shared keys, the three centre pairs under prefix and the two values.
    int32_t MakeMap(const char* centre, const char* rawCentre, const char* guiCentre, const char* keyA, double a,
                    const char* keyB, double b) const
    {
        // Used without a null test, so callers must make sure both touches are still listed;
        // Update does this before each of the three steps.
        const TouchHistory* t1 = FindTouch(touch1);
        const TouchHistory* t2 = FindTouch(touch2);
        const TouchSample& p1 = t1->Latest();
        const TouchSample& p2 = t2->Latest();
        const Spaces s1 = SpacesOf(view, p1.x, p1.y), s2 = SpacesOf(view, p2.x, p2.y);
        const Spaces m = SpacesOf(view, midX, midY);
        // These strings must be named locals: the pairs hold only their c_str pointers, which have
        // to stay valid until the map is created.
        const std::string cx = std::string(centre) + "X", cy = std::string(centre) + "Y";
        const std::string rx = std::string(rawCentre) + "X", ry = std::string(rawCentre) + "Y";
        const std::string gx = std::string(guiCentre) + "X", gy = std::string(guiCentre) + "Y";
        const DsMapPair pairs[] = {
            {"gesture", double(id), nullptr},     {"touch1", double(t1->device), nullptr},
            {"touch2", double(t2->device), nullptr}, {"posX1", s1.roomX, nullptr},
            {"posY1", s1.roomY, nullptr},          {"rawposX1", double(p1.x), nullptr},
            {"rawposY1", double(p1.y), nullptr},   {"guiposX1", s1.guiX, nullptr},
            {"guiposY1", s1.guiY, nullptr},        {"posX2", s2.roomX, nullptr},
            {"posY2", s2.roomY, nullptr},          {"rawposX2", double(p2.x), nullptr},
            {"rawposY2", double(p2.y), nullptr},   {"guiposX2", s2.guiX, nullptr},
            {"guiposY2", s2.guiY, nullptr},        {cx.c_str(), m.roomX, nullptr},
            {cy.c_str(), m.roomY, nullptr},        {rx.c_str(), double(midX), nullptr},
            {ry.c_str(), double(midY), nullptr},   {gx.c_str(), m.guiX, nullptr},
            {gy.c_str(), m.guiY, nullptr},         {keyA, a, nullptr},
            {keyB, b, nullptr},
        };
        return DsMap_CreateWithPairs(23, pairs);
    }
    void StartAtMidpoint(std::initializer_list<int32_t> numbers)
    {
        const TouchSample& p1 = FindTouch(touch1)->Latest();
        const TouchSample& p2 = FindTouch(touch2)->Latest();
        // Worked out once and never moved, so later events report the centre of the start even
        // when the fingers have wandered. The targets found here likewise serve the whole gesture.
        midX = (p1.x + p2.x) / 2;
        midY = (p1.y + p2.y) / 2;
        view = Window_ViewUnderPoint(midX, midY);
        const Spaces m = SpacesOf(view, midX, midY);
        AddTargets(&targets, numbers, m.roomX, m.roomY);
    }

    int64_t touch1, touch2;
    int32_t midX = 0, midY = 0;
    int32_t view = -1;
    int64_t seen1 = -1, seen2 = -1;  // sample times already looked at
};

float Separation(const TouchHistory* a, const TouchHistory* b)
{
    return Length(a->Latest().ix - b->Latest().ix, a->Latest().iy - b->Latest().iy);
}

// Reports changes in the distance between two fingers, in inches. Each event carries the scale
// since the last reported distance and the scale since the start.
class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int64_t t1, int64_t t2) : CTwoFingerGesture(4, now, t1, t2) {}

private:
    void Begin(const TouchHistory* a, const TouchHistory* b) override
    {
        StartAtMidpoint({GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
        startSeparation = lastSeparation = Separation(a, b);
        Queue(GESTURE_PINCH_START, Map(1, 1), targets);
        seen1 = a->Latest().time;
        seen2 = b->Latest().time;
    }
    void Move(const TouchHistory* a, const TouchHistory* b) override
    {
        const bool fresh = a->Latest().time != seen1 || b->Latest().time != seen2;
        seen1 = a->Latest().time;
        seen2 = b->Latest().time;
        const float s = Separation(a, b);
        // Without a new sample or a change there is nothing to report, and the last two tests keep
        // the divisions below from a zero separation.
        if (!fresh || s == lastSeparation || lastSeparation <= 0 || startSeparation <= 0) return;
        // With a start of 2 inches, a last report at 3 and 4 now, relative is about 1.33 and
        // absolute is 2, which makes a pinch out.
        const float relative = s / lastSeparation;
        Queue(relative > 1 ? GESTURE_PINCH_OUT : GESTURE_PINCH_IN, Map(relative, s / startSeparation), targets);
        lastSeparation = s;
    }
    void End() override { Queue(GESTURE_PINCH_END, Map(1, 1), targets); }
    int32_t Map(double relative, double absolute) const
    {
        return MakeMap("midpoint", "rawmidpoint", "guimidpoint", "relativescale", relative, "absolutescale", absolute);
    }
    float startSeparation = 0, lastSeparation = 0;
};

// Reports turning of the line from the first touch to the second, in degrees in the maps and
// radians inside.
class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int64_t t1, int64_t t2) : CTwoFingerGesture(5, now, t1, t2) {}

private:
    void Begin(const TouchHistory* a, const TouchHistory* b) override
    {
        StartAtMidpoint({GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
        lastAngle = Angle(a, b);
        Queue(GESTURE_ROTATE_START, Map(0, 0), targets);
    }
    void Move(const TouchHistory* a, const TouchHistory* b) override
    {
        const double angle = Angle(a, b);
        if (angle == lastAngle) return;
        // Wrapping each step keeps a crossing of the 0 / 2 pi seam small, and summing the steps
        // lets total pass a full turn, which the angle alone could not show.
        const double change = Wrap(angle - lastAngle);
        total += change;
        lastAngle = angle;
        Queue(GESTURE_ROTATING, Map(change * 180 / kPi, total * 180 / kPi), targets);
    }
    void End() override { Queue(GESTURE_ROTATE_END, Map(0, total * 180 / kPi), targets); }
    static double Angle(const TouchHistory* a, const TouchHistory* b)
    {
        return AngleOf(a->Latest().ix, a->Latest().iy, b->Latest().ix, b->Latest().iy);
    }
    int32_t Map(double relative, double absolute) const
    {
        return MakeMap("pivot", "rawpivot", "guipivot", "relativeangle", relative, "absoluteangle", absolute);
    }
    double lastAngle = 0, total = 0;
};

// Whether the pair may start a two-finger gesture of this kind: neither is taken by one yet.
bool PairFree(const TouchHistory* a, const TouchHistory* b, int kind)
{
    for (auto& g : s_r.gestures) {
        if (g->Touches() != 2) continue;
        const bool ua = g->UsesTouch(a->id), ub = g->UsesTouch(b->id);
        // A pair already in a gesture of the same kind is refused, and so is one that shares just
        // one finger with a two-finger gesture. The same pair may pinch and rotate at once.
        if ((ua && ub && g->kind == kind) || ua != ub) return false;
    }
    return true;
}

// Judges the displacement of both fingers since they went down: at least one must have gone beyond
// pinchDistance, and the movement must lie near the line between them.
bool IsPinch(const TouchHistory* a, const TouchHistory* b)
{
    const GestureSettings& s = s_r.settings;
    const float d1x = a->Latest().ix - a->first.ix, d1y = a->Latest().iy - a->first.iy;
    const float d2x = b->Latest().ix - b->first.ix, d2y = b->Latest().iy - b->first.iy;
    const float l1 = Length(d1x, d1y), l2 = Length(d2x, d2y);
    if (l1 <= s.pinchDistance && l2 <= s.pinchDistance) return false;
    const float ux0 = b->Latest().ix - a->Latest().ix, uy0 = b->Latest().iy - a->Latest().iy;
    const float ul = Length(ux0, uy0);
    if (ul <= 0) return false;
    const float ux = ux0 / ul, uy = uy0 / ul;
    // Cosines of the angle between each finger's displacement and the direction to the other
    // finger: 1 is straight towards it, -1 straight away. The minus sign turns the shared a-to-b
    // direction round for b.
    const float r = l1 > 0 ? (d1x * ux + d1y * uy) / l1 : 0, q = l2 > 0 ? -(d2x * ux + d2y * uy) / l2 : 0;
    // A larger cosine means a smaller angle. If pinchAngleTowards were 45, the limit would be
    // about 0.707: a heading 30 degrees off gives 0.866 and counts, one 60 degrees off gives 0.5
    // and does not.
    const float towards = std::cos(s.pinchAngleTowards * float(kPi) / 180);
    const float away = -std::cos(s.pinchAngleAway * float(kPi) / 180);
    auto counts = [&](float m) { return m > towards || m < away; };
    const bool moved1 = l1 >= kStill, moved2 = l2 >= kStill;
    if (moved1 && !moved2) return counts(r);
    if (moved2 && !moved1) return counts(q);
    // Both are still here, so there is no direction to judge, and the division by l1 * l2 below is
    // kept from zero.
    if (!moved1 || !moved2) return false;
    const float opposed = (d1x * d2x + d1y * d2y) / (l1 * l2);
    // With two moving fingers the displacements must also point opposite ways, to within
    // opposingAngle, so two fingers sliding along together are no pinch. One of them lying near
    // the connecting line is then enough.
    return opposed < -std::cos(s.opposingAngle * float(kPi) / 180) && (counts(r) || counts(q));
}

// Walks back through both histories as one timeline, adding up how far the connecting line turned.
// It is a rotation when the turn kept one direction over at least rotateTime and exceeds
// rotateAngle.
bool IsRotation(const TouchHistory* a, const TouchHistory* b, int64_t now)
{
    const GestureSettings& s = s_r.settings;
    int ia = 0, ib = 0;
    double last = AngleOf(a->Latest().ix, a->Latest().iy, b->Latest().ix, b->Latest().iy), total = 0;
    int direction = 0;
    bool covered = false;
    while (ia + 1 < a->count || ib + 1 < b->count) {
        // Step back whichever touch has the later older sample.
        const bool stepA = ib + 1 >= b->count || (ia + 1 < a->count && a->Back(ia + 1).time >= b->Back(ib + 1).time);
        if (stepA) ++ia;
        else ++ib;
        const int64_t time = std::max(a->Back(ia).time, b->Back(ib).time);
        const double angle = AngleOf(a->Back(ia).ix, a->Back(ia).iy, b->Back(ib).ix, b->Back(ib).iy);
        // The walk goes backwards, so last is the newer angle and the difference has the sign of
        // the turn as it happened.
        const double change = Wrap(last - angle);
        const int turning = change > 0 ? 1 : change < 0 ? -1 : 0;
        // A reversal ends the walk with covered still false, so the pair is turned down. Steps
        // without any turn neither set nor break the direction.
        if (turning && direction && turning != direction) break;
        if (turning) direction = turning;
        total += change;
        last = angle;
        if (now - time >= s.rotateTime) {
            covered = true;
            break;
        }
    }
    return covered && std::abs(total) * 180 / kPi > s.rotateAngle;
}

void DetectTwoFingerGestures(int64_t now)
{
    // Every pair is tried for pinch (4) before any is tried for rotation (5). Gestures started
    // here come after the frame's walk, so their first Update is in the next frame.
    for (int kind : {4, 5})
        for (size_t i = 0; i < s_r.touches.size(); ++i)
            for (size_t j = i + 1; j < s_r.touches.size(); ++j) {
                const TouchHistory* a = s_r.touches[i].get();
                const TouchHistory* b = s_r.touches[j].get();
                if (a->released || b->released || !PairFree(a, b, kind)) continue;
                if (kind == 4 && IsPinch(a, b)) Start<CGesturePinch>(now, a->id, b->id);
                if (kind == 5 && IsRotation(a, b, now)) Start<CGestureRotate>(now, a->id, b->id);
            }
}

void FreeQueued()
{
    if (s_r.queued.empty()) return;
    // Held over the whole loop, as every map is destroyed under the same lock. The early return
    // avoids taking it in frames with nothing queued.
    const ScopedLock hold(DsMutex());
    for (const GestureEvent& e : s_r.queued) DsMap_Destroy(e.map);
    s_r.queued.clear();
}

bool AnyGestureObject()
{
    for (int32_t o = 0; o < Object_Count(); ++o) {
        CObject* object = Object_Get(o);
        if (!object) continue;
        // Looks for the instance events and their global counterparts, as either kind is reason
        // enough to run the recogniser.
        for (int32_t n = 0; n < GESTURE_EVENT_COUNT; ++n)
            if (object->HasEvent(EVENT_GESTURE, n) || object->HasEvent(EVENT_GESTURE, GESTURE_GLOBAL_OFFSET + n))
                return true;
    }
    return false;
}

void UpdateTouches(int64_t now)
{
    // These were released in the previous frame, and the gestures have had their one look at them
    // since.
    std::erase_if(s_r.touches, [](const std::unique_ptr<TouchHistory>& t) { return t->released; });
    bool tracked[kDevices] = {};
    for (auto& t : s_r.touches) {
        tracked[t->device] = true;
        if (FingerDown(t->device)) {
            // The new sample is complete before AddSample writes it, so the reference to the
            // previous one is still valid while velocities are computed.
            AddSample(t.get(), SampleOf(t->device, now, &t->Latest()));
        } else {
            t->released = true;
            t->releaseTime = now;
        }
    }
    for (int d = 0; d < kDevices; ++d) {
        // A device lifted in the loop above still counts as tracked, so its next press gets a new
        // history and a new id in a later frame.
        if (tracked[d] || !FingerDown(d)) continue;
        auto t = std::make_unique<TouchHistory>();
        t->device = d;
        t->id = s_r.nextTouchId++;
        t->first = SampleOf(d, now, nullptr);
        t->ring[0] = t->first;
        t->count = 1;
        s_r.touches.push_back(std::move(t));
    }
}

void Fire()
{
    // One pass number is used for the targeted events of the whole queue, whereas each global
    // event below begins its own.
    const int64_t pass = Event_BeginPass();
    for (const GestureEvent& e : s_r.queued) {
        g_BuiltinFrame.eventData = e.map;
        for (int32_t id : e.targets) {
            // An earlier event may have removed the instance, so the id is resolved again for each
            // event.
            CInstance* i = Instance_FindById(id);
            if (!i || Event_SkippedInPass(i, pass)) continue;
            CObject* object = Object_Get(i->objectIndex);
            // A drag's target list mixes instances having any of its events, so the particular one
            // is checked here.
            if (object && object->HasEvent(EVENT_GESTURE, e.number)) Event_Perform(i, i, EVENT_GESTURE, e.number);
        }
        const int32_t global = GESTURE_GLOBAL_OFFSET + e.number;
        // Global handlers do not depend on the finger's position and run after the targeted ones
        // of the same event, with the same map.
        Event_ForEachListed(EVENT_GESTURE, global, Event_BeginPass(),
                            [&](CInstance* i) { Event_Perform(i, i, EVENT_GESTURE, global); });
        // Cleared after each event, so the map is exposed only while its own handlers run.
        g_BuiltinFrame.eventData = -1;
    }
}

}  // namespace

GestureSettings& Gesture_Settings() { return s_r.settings; }

// One step of the recogniser per frame. The order matters: touches are sampled first, gestures
// then read them and queue events, events fire, finished gestures go, and only then are new ones
// started for fingers left over.
void Gesture_ProcessFrame()
{
    if (s_r.enabled < 0) {
        // Looked up on the first frame and kept until Gesture_FreeAll, so a game without gesture
        // events pays for a single scan of its objects.
        s_r.enabled = AnyGestureObject() ? 1 : 0;
        s_r.dpi.x = s_r.dpi.y = window::DisplayDpi(0) > 0 ? window::DisplayDpi(0) : 96.0f;
    }
    if (!s_r.enabled) return;
    // Last frame's maps are destroyed only now, so they stay readable after their events until the
    // next frame.
    FreeQueued();
    const int64_t now = Timing_GetMicros();
    UpdateTouches(now);
    // Gestures started during the walk are updated in it too.
    for (size_t i = 0; i < s_r.gestures.size(); ++i) {
        // Fetched by index each time, because Update may append to the vector and move its
        // storage; an iterator would not survive that.
        CGesture* g = s_r.gestures[i].get();
        g->Update(now);
        g->lastUpdate = now;
    }
    Fire();
    // Done before the search for free fingers, so a press whose gesture ended in this frame is
    // picked up again at once.
    std::erase_if(s_r.gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == CGesture::kFinished; });
    for (int d = 0; d < kDevices; ++d) {
        if (!FingerDown(d)) continue;
        // A two-finger gesture drives both its devices as well, so neither finger gets a new
        // single-finger gesture while it lasts.
        const bool driven = std::any_of(s_r.gestures.begin(), s_r.gestures.end(),
                                        [d](const std::unique_ptr<CGesture>& g) { return g->DrivenBy(d); });
        if (!driven) Start<CGestureUnknown>(now, d, IO_GetDeviceX(d), IO_GetDeviceY(d));
    }
    DetectTwoFingerGestures(now);
}

void Gesture_FreeAll()
{
    FreeQueued();
    s_r.gestures.clear();
    s_r.touches.clear();
    // Makes the next frame look for gesture events and read the dpi again. The settings and the id
    // counters are left alone, so ids go on without repeating.
    s_r.enabled = -1;
}

const std::vector<GestureEvent>& Gesture_Queued() { return s_r.queued; }
// Includes touches released in the latest frame, as they are erased only in the next one.
int Gesture_TouchCount() { return int(s_r.touches.size()); }
int Gesture_GestureCount() { return int(s_r.gestures.size()); }
