// The room family of the built-in variable table: the current room, its size, speed and
// caption, its eight background slots and eight view slots. Without a room the getters answer
// their defaults and every setter but room's does nothing.
#include <cmath>

#include "runner/Background/Background.h"
#include "runner/Code/RefString.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_BuiltinTables.h"

namespace {

// Lives in the unnamed namespace, so it does not clash with the functions of the same name beside
// the other tables.
bool Answer(RValue* out, double x)
{
    *out = RValue_Real(x);
    return true;
}

// Decides who owns the game speed: up to major version 1 it belongs to the room, from 2 on to the
// game timer. It is evaluated on each access, so the game header has to be loaded before
// room_speed is used.
bool NewFormatGame() { return g_GameHeader.major > 1; }

// Slot of a background or view; a missing or out-of-range index is slot 0.
int32_t Slot(int32_t arrayIndex) { return arrayIndex >= 0 && arrayIndex < ROOM_SLOT_COUNT ? arrayIndex : 0; }

// The current room's background or view slot; null without a room (or slot record).
RoomBackground* Background(int32_t arrayIndex)
{
    // No room and an empty slot pointer both come out as null, so callers need one test only. The
    // index has been through Slot by then: with eight slots, 8 or -1 reaches slot 0 and never runs
    // past the array.
    return g_CurrentRoom ? g_CurrentRoom->backgrounds[Slot(arrayIndex)] : nullptr;
}
RoomView* View(int32_t arrayIndex) { return g_CurrentRoom ? g_CurrentRoom->views[Slot(arrayIndex)] : nullptr; }

#define GETTER(name) bool GV_##name(CInstance* self, int32_t arrayIndex, RValue* out)
#define SETTER(name) bool SV_##name(CInstance* self, int32_t arrayIndex, RValue* value)
// For handlers that need neither parameter. Slot handlers use arrayIndex and silence only self.
#define UNUSED (void)self, (void)arrayIndex

GETTER(room)
{
    UNUSED;
    // The pointer decides and not the index: without a current room the answer is -1, whatever
    // g_CurrentRoomIndex holds.
    return Answer(out, g_CurrentRoom ? g_CurrentRoomIndex : -1);
}
SETTER(room)
{
    UNUSED;
    // Nothing is stored here. The rounded index goes to Command_GotoRoom, and reading room keeps
    // following g_CurrentRoomIndex, so a script should not expect its own number back straight
    // after the assignment. No current room is needed, which is why this setter has no guard.
    Command_GotoRoom(Builtin_RoundedInt(value));
    return true;
}
GETTER(room_first)
{
    UNUSED;
    return Answer(out, Room_First());
}
GETTER(room_last)
{
    UNUSED;
    return Answer(out, Room_Last());
}

// Writes are rounded to a whole number but have no lower limit, so -5 is stored as -5. The cast to
// double gives both arms of the getter's conditional one type.
#define ROOM_ROUNDED(name, field)                                       \
    GETTER(name)                                                        \
    {                                                                   \
        UNUSED;                                                         \
        return Answer(out, g_CurrentRoom ? double(g_CurrentRoom->field) : -1.0); \
    }                                                                   \
    SETTER(name)                                                        \
    {                                                                   \
        UNUSED;                                                         \
        if (g_CurrentRoom) g_CurrentRoom->field = Builtin_RoundedInt(value); \
        return true;                                                    \
    }
// The answer changes type: a bool when there is a room, the real -1 when there is none. That lets
// a script tell a missing room from a flag that is off.
#define ROOM_FLAG(name, field)                                          \
    GETTER(name)                                                        \
    {                                                                   \
        UNUSED;                                                         \
        if (!g_CurrentRoom) return Answer(out, -1);                     \
        *out = RValue_Bool(g_CurrentRoom->field);                       \
        return true;                                                    \
    }                                                                   \
    SETTER(name)                                                        \
    {                                                                   \
        UNUSED;                                                         \
        if (g_CurrentRoom) g_CurrentRoom->field = Builtin_RoundedFlag(value); \
        return true;                                                    \
    }
ROOM_ROUNDED(room_width, width)
ROOM_ROUNDED(room_height, height)
GETTER(room_caption)
{
    UNUSED;
    // The caption can be null even when there is a room, since the setter leaves it so after a
    // value that is not a string. Both cases read as empty text.
    RValue_InitString(out, g_CurrentRoom && g_CurrentRoom->caption ? g_CurrentRoom->caption : "");
    return true;
}
SETTER(room_caption)
{
    UNUSED;
    if (!g_CurrentRoom) return true;
    // The room owns its caption, so the old text is released here. The next statement overwrites
    // the pointer on both of its branches, so no pointer to the released text stays behind.
    MEM_FREE(g_CurrentRoom->caption);
    // The room needs a copy of its own because it is released with MEM_FREE on the next write;
    // keeping the script value's pointer would free memory that belongs to the string. A number is
    // not turned into text: assigning 5 clears the caption.
    g_CurrentRoom->caption =
        RValue_GetKind(value) == KIND_STRING ? String_Duplicate(RValue_GetStringOrEmpty(value)) : nullptr;
    return true;
}
// A new-format game's speed is the game-speed clock's, else the room's.
GETTER(room_speed)
{
    UNUSED;
    // The timer is asked before the room is looked at, so a new-format game answers a speed even
    // when no room is current.
    if (NewFormatGame()) return Answer(out, g_GameTimer.FramesPerSecond());
    return Answer(out, g_CurrentRoom ? g_CurrentRoom->speed : -1);
}
SETTER(room_speed)
{
    UNUSED;
    // A write needs a current room in both formats, even though in a new-format game it goes to
    // the timer and leaves the room's own speed untouched.
    if (!g_CurrentRoom) return true;
    // Writing 0 or -3 raises the script error and leaves the old speed in force, because nothing
    // has been stored yet.
    if (Builtin_Rounded(value) < 1) {
        VM_Error("Trying to set the room speed to a value <= 0.");
        // False reports the assignment as failed. The other setters in this table return true,
        // even when they had nothing to write to.
        return false;
    }
    // The timer is handed the number with its fraction, while the room's field takes whole steps:
    // 59.94 goes to GameTimer_Set as 59.94, but an older game's room gets 59.
    const double n = Builtin_Number(value);
    if (NewFormatGame())
        GameTimer_Set(n);
    else
        g_CurrentRoom->speed = Double_ToInt32(std::trunc(n));
    return true;
}
ROOM_FLAG(room_persistent, persistent)

GETTER(background_color)
{
    UNUSED;
    // A double holds every 32-bit integer exactly, so the colour is not rounded on the way out.
    return Answer(out, g_CurrentRoom ? double(g_CurrentRoom->colour) : -1.0);
}
SETTER(background_color)
{
    UNUSED;
    // The number passes through a signed integer and is then reinterpreted, so a negative value
    // keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
    if (g_CurrentRoom) g_CurrentRoom->colour = static_cast<uint32_t>(Builtin_RoundedInt(value));
    return true;
}
ROOM_FLAG(background_showcolor, showColour)

// Slot families: Record(arrayIndex) gives the slot or null, Missing is read without one.
#define SLOT_FLAG(name, Record, field)                                    \
    GETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        auto* slot = Record(arrayIndex);                                  \
        if (!slot) return Answer(out, -1);                                \
        *out = RValue_Bool(slot->field);                                  \
        return true;                                                      \
    }                                                                     \
    SETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        if (auto* slot = Record(arrayIndex)) slot->field = Builtin_RoundedFlag(value); \
        return true;                                                      \
    }
#define SLOT_GET(name, Record, field, missing)                            \
    GETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        auto* slot = Record(arrayIndex);                                  \
        return Answer(out, slot ? double(slot->field) : (missing));       \
    }
#define SLOT_ROUNDED(name, Record, field, missing)                        \
    SLOT_GET(name, Record, field, missing)                                \
    SETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        if (auto* slot = Record(arrayIndex)) slot->field = Builtin_RoundedInt(value); \
        return true;                                                      \
    }
#define SLOT_SINGLE(name, Record, field)                                  \
    SLOT_GET(name, Record, field, -1.0)                                   \
    SETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        if (auto* slot = Record(arrayIndex)) slot->field = static_cast<float>(Builtin_Number(value)); \
        return true;                                                      \
    }
#define BACKGROUND_FLAG(name, field) SLOT_FLAG(name, Background, field)
#define BACKGROUND_ROUNDED(name, field) SLOT_ROUNDED(name, Background, field, -1.0)
#define BACKGROUND_SINGLE(name, field) SLOT_SINGLE(name, Background, field)
BACKGROUND_FLAG(background_visible, visible)
BACKGROUND_FLAG(background_foreground, foreground)
BACKGROUND_ROUNDED(background_index, index)
BACKGROUND_SINGLE(background_x, x)
BACKGROUND_SINGLE(background_y, y)
// The size of the background the slot names; a missing one measures 0.
GETTER(background_width)
{
    (void)self;
    // The size belongs to the background that the slot's index names and not to the slot, so
    // background_xscale is not applied. Without a slot the answer is 0, where the slot's other
    // numbers give -1.
    const RoomBackground* slot = Background(arrayIndex);
    return Answer(out, slot ? Background_GetWidth(slot->index) : 0);
}
GETTER(background_height)
{
    (void)self;
    const RoomBackground* slot = Background(arrayIndex);
    return Answer(out, slot ? Background_GetHeight(slot->index) : 0);
}
// Each of these goes through Background, so the slot rule holds for reads and writes alike: an
// assignment to background_htiled[9] changes slot 0.
BACKGROUND_FLAG(background_htiled, tileHorizontally)
BACKGROUND_FLAG(background_vtiled, tileVertically)
BACKGROUND_SINGLE(background_xscale, xscale)
BACKGROUND_SINGLE(background_yscale, yscale)
BACKGROUND_SINGLE(background_hspeed, hspeed)
BACKGROUND_SINGLE(background_vspeed, vspeed)
BACKGROUND_ROUNDED(background_blend, blend)
BACKGROUND_SINGLE(background_alpha, alpha)

ROOM_FLAG(view_enabled, viewsEnabled)
GETTER(view_current)
{
    UNUSED;
    // g_CurrentView is a global and not part of the room, so the test on the room is what makes
    // this -1 when no room is current.
    return Answer(out, g_CurrentRoom ? g_CurrentView : -1);
}

// The missing value is a parameter because view_camera answers 0 without a slot, while the other
// rounded view fields answer -1. These setters store and do no more; fields that shape the visible
// area belong in the two macros below.
#define VIEW_ROUNDED(name, field, missing) SLOT_ROUNDED(name, View, field, missing)
#define VIEW_SINGLE(name, field) SLOT_SINGLE(name, View, field)
// A view's rectangle, angle and port decide what is visible: the cached bounds go stale.
#define VIEW_AREA_SINGLE(name, field)                                     \
    SLOT_GET(name, View, field, -1.0)                                     \
    SETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        if (auto* slot = View(arrayIndex)) slot->field = static_cast<float>(Builtin_Number(value)); \
        Graphics_InvalidateVisibleBounds();                               \
        return true;                                                      \
    }
// Ports are whole pixels, so 100.7 is stored as 101, while the area fields keep their fraction.
// The bounds are invalidated after the store, so anything worked out from then on uses the new
// value. The call is outside the if and runs even when there was no slot to write.
#define VIEW_PORT_ROUNDED(name, field)                                    \
    SLOT_GET(name, View, field, -1.0)                                     \
    SETTER(name)                                                          \
    {                                                                     \
        (void)self;                                                       \
        if (auto* slot = View(arrayIndex)) slot->field = Builtin_RoundedInt(value); \
        Graphics_InvalidateVisibleBounds();                               \
        return true;                                                      \
    }
// When adding a view field, choose its macro by effect: AREA or PORT if it changes what can be
// seen, ROUNDED or FLAG if it does not. With a field of the first kind in the second group, the
// cached bounds would outlive the change.
SLOT_FLAG(view_visible, View, visible)
VIEW_AREA_SINGLE(view_xview, xview)
VIEW_AREA_SINGLE(view_yview, yview)
VIEW_AREA_SINGLE(view_wview, wview)
VIEW_AREA_SINGLE(view_hview, hview)
VIEW_PORT_ROUNDED(view_xport, xport)
VIEW_PORT_ROUNDED(view_yport, yport)
VIEW_PORT_ROUNDED(view_wport, wport)
VIEW_PORT_ROUNDED(view_hport, hport)
VIEW_AREA_SINGLE(view_angle, angle)
VIEW_ROUNDED(view_hborder, hborder, -1.0)
VIEW_ROUNDED(view_vborder, vborder, -1.0)
VIEW_ROUNDED(view_hspeed, hspeed, -1.0)
VIEW_ROUNDED(view_vspeed, vspeed, -1.0)
VIEW_ROUNDED(view_object, object, -1.0)
VIEW_ROUNDED(view_surface_id, surface, -1.0)
VIEW_ROUNDED(view_camera, camera, 0.0)

#define RW(name) {#name, GV_##name, SV_##name}
#define RO(name) {#name, GV_##name, nullptr}

const BuiltinVariableRow kRoomRowsFirst[] = {RW(room), RO(room_first), RO(room_last)};
// The two colour spellings share their handlers, so either name reads and writes the same field,
// yet each takes an index of its own. Those rows are written out because RW would look for
// handlers named after the British spelling. Order matters as in the instance table: a row
// inserted here moves the ones after it.
const BuiltinVariableRow kRoomRowsSecond[] = {
    RW(room_width), RW(room_height), RW(room_caption), RW(room_speed), RW(room_persistent),
    RW(background_color), RW(background_showcolor),
    {"background_colour", GV_background_color, SV_background_color},
    {"background_showcolour", GV_background_showcolor, SV_background_showcolor},
    RW(background_visible), RW(background_foreground), RW(background_index), RW(background_x), RW(background_y),
    RO(background_width), RO(background_height),
    RW(background_htiled), RW(background_vtiled), RW(background_xscale), RW(background_yscale),
    RW(background_hspeed), RW(background_vspeed), RW(background_blend), RW(background_alpha),
    RW(view_enabled), RO(view_current),
    RW(view_visible), RW(view_xview), RW(view_yview), RW(view_wview), RW(view_hview), RW(view_xport),
    RW(view_yport), RW(view_wport), RW(view_hport), RW(view_angle), RW(view_hborder), RW(view_vborder),
    RW(view_hspeed), RW(view_vspeed), RW(view_object), RW(view_surface_id), RW(view_camera),
};
// The 43 includes both spellings of the two colour variables. It guards the count and not the
// order.
static_assert(sizeof(kRoomRowsSecond) / sizeof(kRoomRowsSecond[0]) == 43, "room_width .. view_camera");

}  // namespace

// These rows are handed out and not registered here, so the caller decides where they go in the
// table. The count is written unconditionally, so the pointer must not be null.
const BuiltinVariableRow* Variable_RoomRowsFirst(size_t* count)
{
    *count = sizeof(kRoomRowsFirst) / sizeof(kRoomRowsFirst[0]);
    // The array is static and constant: it stays valid for the whole run and must not be freed.
    return kRoomRowsFirst;
}

// Being separate from the first block, these rows can be registered with other variables between
// room_last and room_width. The same rules hold for count and for the returned array.
const BuiltinVariableRow* Variable_RoomRowsSecond(size_t* count)
{
    *count = sizeof(kRoomRowsSecond) / sizeof(kRoomRowsSecond[0]);
    return kRoomRowsSecond;
}
