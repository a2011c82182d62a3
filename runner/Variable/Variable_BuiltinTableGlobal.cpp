// The global block of the built-in variable table (indices 89-206): the running script's
// arguments, constants, game state, input, clocks and the event being run. The room family is
// in Variable_BuiltinTableRoom.cpp; registration interleaves the two in the fixed order.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "runner/Base/Utf8.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Date.h"
#include "runner/Graphics/Surface.h"
#include "runner/IO/IO_Input.h"
#include "runner/Support/LoadSave.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Room/Room_Class.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_BuiltinTables.h"

// The setters of lives and health test this pointer before calling, so null just suppresses their
// events.
void (*g_BuiltinPerformAll)(int32_t type, int32_t subtype) = Event_PerformAll;

namespace {

// Held without its last separator; RValue_SetDirectoryString appends one on each read.
std::string s_programDirectory;
bool s_programDirectorySet = false;

bool Answer(RValue* out, double x)
{
    *out = RValue_Real(x);
    return true;
}

bool AnswerText(RValue* out, const char* text)
{
    RValue_InitString(out, text ? text : "");
    return true;
}

// The signatures must match BuiltinGetter and BuiltinSetter, and the GV_ and SV_ prefixes are what
// RW and RO below paste together to find the routines.
#define GETTER(name) bool GV_##name(CInstance* self, int32_t arrayIndex, RValue* out)
#define SETTER(name) bool SV_##name(CInstance* self, int32_t arrayIndex, RValue* value)
#define UNUSED_GET (void)self, (void)arrayIndex
#define UNUSED_SET (void)self, (void)arrayIndex

GETTER(argument_relative)
{
    UNUSED_GET;
    return Answer(out, g_ArgumentRelative ? 1 : 0);
}

GETTER(argument)
{
    // Stricter than argument0 to argument15, which read as undefined when not supplied: with two
    // arguments, index 2 raises an error here.
    if (arrayIndex < 0 || arrayIndex >= g_ArgumentCount || !g_ArgumentArea) {
        VM_Error("illegal access of argument, argument is not provided to script");
        return false;
    }
    (void)self;
    RValue_Copy(out, &g_ArgumentArea[arrayIndex]);
    return true;
}
// Only an argument that exists is written; there is no area to grow.
SETTER(argument)
{
    // An index outside 0 to 15 is taken as 0, so a write at 20 lands in the first argument, if
    // there is one.
    const int32_t i = arrayIndex >= 0 && arrayIndex <= 15 ? arrayIndex : 0;
    (void)self;
    if (g_ArgumentArea && i < g_ArgumentCount) RValue_Assign(&g_ArgumentArea[i], value);
    return true;
}

// A getter is not told which entry it serves, so each argument number gets its own instantiation,
// with the number built in as N.
template <int N>
bool GetArgumentN(CInstance* self, int32_t arrayIndex, RValue* out)
{
    if (N >= g_ArgumentCount || !g_ArgumentArea) {
        *out = RValue_Undefined();
        return true;
    }
    RValue* cell = &g_ArgumentArea[N];
    // Without an index the whole value is copied. With one, an element of the argument is read:
    // argument2[3] arrives as N = 2 and arrayIndex = 3.
    if (arrayIndex == ARRAY_NO_INDEX) {
        RValue_Copy(out, cell);
        return true;
    }
    return RValue_ReadElement(out, cell, self, arrayIndex, false, false);
}
template <int N>
bool SetArgumentN(CInstance* self, int32_t arrayIndex, RValue* value)
{
    // A write to an argument that was not supplied is dropped, yet the setter still returns true,
    // so the caller sees a handled write.
    if (N < g_ArgumentCount && g_ArgumentArea) RValue_WriteElement(&g_ArgumentArea[N], value, self, arrayIndex);
    return true;
}

GETTER(argument_count)
{
    UNUSED_GET;
    return Answer(out, g_ArgumentCount);
}
GETTER(debug_mode)
{
    UNUSED_GET;
    // The answer is the inverse of the lowest bit: a debugFlag of 2 reads as 1, a debugFlag of 3
    // as 0.
    return Answer(out, (g_GameHeader.debugFlag & 1) == 0 ? 1 : 0);
}
GETTER(pointer_invalid)
{
    UNUSED_GET;
    *out = RValue_Ptr(reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}
GETTER(pointer_null)
{
    UNUSED_GET;
    *out = RValue_Ptr(nullptr);
    return true;
}
GETTER(undefined)
{
    UNUSED_GET;
    *out = RValue_Undefined();
    return true;
}
GETTER(NaN)
{
    UNUSED_GET;
    // The sign bit is set explicitly, so the result does not depend on the sign quiet_NaN happens
    // to have.
    return Answer(out, std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0));
}
GETTER(infinity)
{
    UNUSED_GET;
    return Answer(out, std::numeric_limits<double>::infinity());
}

GETTER(transition_kind)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinGame.transitionKind);
}
// Whatever is written, the kind becomes 0. The name does not follow the SV_ pattern of the
// variable, which is why its table row is spelled out instead of using RW.
bool SV_TransitionKind(CInstance* self, int32_t arrayIndex, RValue* value)
{
    UNUSED_SET;
    (void)value;
    g_ReleaseLog->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_BuiltinGame.transitionKind = 0;
    return true;
}
GETTER(transition_steps)
{
    UNUSED_GET;
    return Answer(out, 0);
}
// Accepts and drops the value. Without a setter the variable would be read-only and
// Variable_SetBuiltin would return false.
SETTER(transition_steps)
{
    UNUSED_SET;
    (void)value;
    return true;
}

GETTER(score)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinGame.score);
}
SETTER(score)
{
    UNUSED_SET;
    // Ties go to the even number: 2.5 is stored as 2, 3.5 as 4.
    g_BuiltinGame.score = Builtin_Rounded(value);
    return true;
}
GETTER(lives)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinGame.lives);
}
SETTER(lives)
{
    UNUSED_SET;
    // Read before the store so that the event runs only on the way down from above zero: 1 to 0
    // runs it, 0 to -1 does not. The new value is in place before the call, so code run by the
    // event sees it.
    const double old = g_BuiltinGame.lives;
    g_BuiltinGame.lives = Builtin_Rounded(value);
    if (old > 0 && g_BuiltinGame.lives < 1 && g_BuiltinPerformAll) g_BuiltinPerformAll(EVENT_OTHER, OTHER_NO_MORE_LIVES);
    return true;
}
GETTER(health)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinGame.health);
}
SETTER(health)
{
    UNUSED_SET;
    const double old = g_BuiltinGame.health;
    // Kept unrounded, unlike lives: going from 1 to 0.4 leaves health above zero and runs no
    // event, while lives would round to 0 and run one.
    g_BuiltinGame.health = Builtin_Number(value);
    if (old > 0 && g_BuiltinGame.health <= 0 && g_BuiltinPerformAll) g_BuiltinPerformAll(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
    return true;
}

GETTER(game_id)
{
    UNUSED_GET;
    return Answer(out, g_GameHeader.gameId);
}
GETTER(game_display_name)
{
    UNUSED_GET;
    return AnswerText(out, g_GameHeader.displayName);
}
GETTER(game_project_name)
{
    UNUSED_GET;
    return AnswerText(out, g_GameHeader.projectName);
}
GETTER(game_save_id)
{
    UNUSED_GET;
    RValue_SetDirectoryString(out, Runner_GetSavePrePend().c_str());
    return true;
}
GETTER(working_directory)
{
    UNUSED_GET;
    RValue_SetDirectoryString(out, Variable_WorkingDirectory());
    return true;
}
GETTER(temp_directory)
{
    UNUSED_GET;
    // This buffer is ours to free. RValue_SetDirectoryString builds its own text from it first, so
    // freeing it afterwards is fine.
    char* path = Support_GetTempDirectory();
    RValue_SetDirectoryString(out, path);
    MEM_FREE(path);
    return true;
}
GETTER(program_directory)
{
    UNUSED_GET;
    // Looked up on the first read and cached, unless Variable_SetProgramDirectory has already
    // supplied a path.
    if (!s_programDirectorySet) {
        char path[4096];
        // readlink writes no terminating zero, hence the byte held back and the zero stored below.
        // On failure n is -1 and the path becomes empty.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        path[n > 0 ? n : 0] = '\0';
        Variable_SetProgramDirectory(path);
    }
    RValue_SetDirectoryString(out, s_programDirectory.c_str());
    return true;
}
GETTER(instance_count)
{
    UNUSED_GET;
    // -1 tells "no current room" apart from a room with 0 active instances.
    return Answer(out, g_CurrentRoom ? g_CurrentRoom->activeInstances.count : -1);
}
GETTER(instance_id)
{
    (void)self;
    // -4 is TARGET_NOONE, the answer for an index past either end as well as for no room.
    if (!g_CurrentRoom || arrayIndex < 0 || arrayIndex >= g_CurrentRoom->activeInstances.count) return Answer(out, -4);
    CInstance* inst = g_CurrentRoom->activeInstances.head;
    // Walks the list from its head on each read, so visiting all of 100 instances by index takes
    // 4950 steps. The test of inst stops the walk should the chain end before the count does.
    for (int32_t i = 0; i < arrayIndex && inst; ++i) inst = inst->roomNext;
    return Answer(out, inst ? inst->id : -4);
}

GETTER(mouse_x)
{
    UNUSED_GET;
    return Answer(out, Window_GetMouseX(0));
}
GETTER(mouse_y)
{
    UNUSED_GET;
    return Answer(out, Window_GetMouseY(0));
}
// The field is both read and assigned, so it must be something assignable, not just an expression.
#define ROUNDED_INT(name, field)                  \
    GETTER(name)                                  \
    {                                             \
        UNUSED_GET;                               \
        return Answer(out, field);                \
    }                                             \
    SETTER(name)                                  \
    {                                             \
        UNUSED_SET;                               \
        field = Builtin_RoundedInt(value);        \
        return true;                              \
    }
// Here getter is an expression evaluated on each read, while setter is anything callable with one
// int32_t.
#define INPUT_INT(name, getter, setter)           \
    GETTER(name)                                  \
    {                                             \
        UNUSED_GET;                               \
        return Answer(out, getter);               \
    }                                             \
    SETTER(name)                                  \
    {                                             \
        UNUSED_SET;                               \
        setter(Builtin_RoundedInt(value));        \
        return true;                              \
    }
// The lambdas supply the second argument that the mouse functions take. Their commas sit inside
// parentheses, so the preprocessor does not split them into further macro arguments.
INPUT_INT(mouse_button, IO_GetMouseButton(0), [](int32_t v) { IO_SetMouseButton(v, 0); })
INPUT_INT(mouse_lastbutton, IO_GetMouseLastButton(0), [](int32_t v) { IO_SetMouseLastButton(v, 0); })
INPUT_INT(keyboard_key, IO_GetCurrentKey(), IO_SetCurrentKey)
INPUT_INT(keyboard_lastkey, IO_GetLastKey(), IO_SetLastKey)
ROUNDED_INT(cursor_sprite, g_BuiltinGame.cursorSprite)

GETTER(keyboard_lastchar)
{
    UNUSED_GET;
    // A UTF-8 character takes up to four bytes; the zeroed fifth ends the string.
    char text[5] = {};
    char* cursor = text;
    Utf8_WriteChar(&cursor, IO_GetLastChar());
    return AnswerText(out, text);
}
SETTER(keyboard_lastchar)
{
    UNUSED_SET;
    // A value that is not a string changes nothing.
    if (RValue_GetKind(value) == KIND_STRING) IO_SetLastCharText(RValue_GetStringOrEmpty(value));
    return true;
}
GETTER(keyboard_string)
{
    UNUSED_GET;
    return AnswerText(out, IO_GetKeyboardString());
}
SETTER(keyboard_string)
{
    UNUSED_SET;
    // Unlike keyboard_lastchar, a value that is not a string is still passed on, as null.
    IO_SetKeyboardString(RValue_GetKind(value) == KIND_STRING ? RValue_GetStringOrEmpty(value) : nullptr);
    return true;
}

// Makes the getter only. The setters are written out because show_score has a second flag to keep
// in step.
#define ROUNDED_FLAG(name, field)                 \
    GETTER(name)                                  \
    {                                             \
        UNUSED_GET;                               \
        *out = RValue_Bool(field);                \
        return true;                              \
    }
ROUNDED_FLAG(show_score, g_BuiltinGame.showScore)
ROUNDED_FLAG(show_lives, g_BuiltinGame.showLives)
ROUNDED_FLAG(show_health, g_BuiltinGame.showHealth)
SETTER(show_score)
{
    UNUSED_SET;
    g_BuiltinGame.showScore = g_BuiltinGame.showScoreSecond = Builtin_RoundedFlag(value);
    return true;
}
SETTER(show_lives)
{
    UNUSED_SET;
    g_BuiltinGame.showLives = Builtin_RoundedFlag(value);
    return true;
}
SETTER(show_health)
{
    UNUSED_SET;
    g_BuiltinGame.showHealth = Builtin_RoundedFlag(value);
    return true;
}

// Texts held as shared records: a string value replaces them, other values are ignored.
#define RECORD_TEXT(name, field)                  \
    GETTER(name)                                  \
    {                                             \
        UNUSED_GET;                               \
        RValue_SetFromStringRecord(out, field);   \
        return true;                              \
    }                                             \
    SETTER(name)                                  \
    {                                             \
        UNUSED_SET;                               \
        Builtin_StoreRecord(&field, value);       \
        return true;                              \
    }
// Each field must be a RefCountedString pointer variable, since the setter passes its address.
// error_last works on the error state's own record, not on a copy in g_BuiltinGame.
RECORD_TEXT(caption_score, g_BuiltinGame.captionScore)
RECORD_TEXT(caption_lives, g_BuiltinGame.captionLives)
RECORD_TEXT(caption_health, g_BuiltinGame.captionHealth)
RECORD_TEXT(error_last, g_ErrorLast)

GETTER(fps)
{
    UNUSED_GET;
    return Answer(out, g_Fps);
}
GETTER(fps_real)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinFrame.fpsReal);
}
GETTER(current_time)
{
    UNUSED_GET;
    // Microseconds become milliseconds: 2500000 reads as 2500.
    return Answer(out, double(Timing_GetMicros() / 1000));
}
// The expression is pasted in after t is filled, so it can name t. Each read fetches the time
// anew, so hour and minute read one after the other may fall on two sides of a change.
#define CURRENT_PART(name, expression)            \
    GETTER(name)                                  \
    {                                             \
        UNUSED_GET;                               \
        struct tm t = {};                         \
        Date_CurrentParts(&t);                    \
        return Answer(out, expression);           \
    }
// tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. The weekday is
// passed on as it is, with Sunday as 0.
CURRENT_PART(current_year, 1900 + t.tm_year)
CURRENT_PART(current_month, t.tm_mon + 1)
CURRENT_PART(current_day, t.tm_mday)
CURRENT_PART(current_weekday, t.tm_wday)
CURRENT_PART(current_hour, t.tm_hour)
CURRENT_PART(current_minute, t.tm_min)
CURRENT_PART(current_second, t.tm_sec)
GETTER(event_type)
{
    UNUSED_GET;
    return Answer(out, g_EventType);
}
GETTER(event_number)
{
    UNUSED_GET;
    return Answer(out, g_EventNumber);
}
GETTER(event_object)
{
    UNUSED_GET;
    return Answer(out, g_EventObject);
}
GETTER(event_action)
{
    UNUSED_GET;
    return Answer(out, g_EventAction);
}
GETTER(error_occurred)
{
    UNUSED_GET;
    *out = RValue_Bool(g_ErrorOccurred);
    return true;
}
SETTER(error_occurred)
{
    UNUSED_SET;
    // Compared without rounding, so 0.5 sets this flag, while the show flags round 0.5 to 0 and
    // stay off. Negative numbers clear it.
    g_ErrorOccurred = Builtin_Number(value) >= 0.5;
    return true;
}
GETTER(application_surface)
{
    UNUSED_GET;
    return Answer(out, Surface_GetApplicationId());
}
GETTER(font_texture_page_size)
{
    UNUSED_GET;
    return Answer(out, g_BuiltinGame.fontTexturePageSize);
}
SETTER(font_texture_page_size)
{
    UNUSED_SET;
    // The value is treated as the first entry of an argument list, so the conversion is the one
    // for function arguments, not Builtin_RoundedInt.
    g_BuiltinGame.fontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}

// The same token gives the visible name and the routine names, so renaming a routine renames the
// variable too. A null setter is what makes an entry read-only.
#define RW(name) {#name, GV_##name, SV_##name}
#define RO(name) {#name, GV_##name, nullptr}
#define ARGN(n) {"argument" #n, GetArgumentN<n>, SetArgumentN<n>}

// Row order is id order. With the block starting at 89, argument_relative is 89, argument is 90
// and argument0 to argument15 are 91 to 106. A row inserted or moved here shifts the ids of those
// after it.
const BuiltinVariableRow kArgumentRows[] = {
    RO(argument_relative), RW(argument),
    ARGN(0), ARGN(1), ARGN(2), ARGN(3), ARGN(4), ARGN(5), ARGN(6), ARGN(7),
    ARGN(8), ARGN(9), ARGN(10), ARGN(11), ARGN(12), ARGN(13), ARGN(14), ARGN(15),
    RO(argument_count), RO(debug_mode), RO(pointer_invalid), RO(pointer_null), RO(undefined), RO(NaN),
    RO(infinity),
};
// Follows the first group of room rows, so its ids depend on the length of that group too.
const BuiltinVariableRow kStateRows[] = {
    {"transition_kind", GV_transition_kind, SV_TransitionKind}, RW(transition_steps), RW(score), RW(lives),
    RW(health),
    RO(game_id), RO(game_display_name), RO(game_project_name), RO(game_save_id), RO(working_directory),
    RO(temp_directory), RO(program_directory), RO(instance_count), RO(instance_id),
};
const BuiltinVariableRow kInputRows[] = {
    RO(mouse_x), RO(mouse_y),
    RW(mouse_button), RW(mouse_lastbutton), RW(keyboard_key), RW(keyboard_lastkey), RW(keyboard_lastchar),
    RW(keyboard_string), RW(cursor_sprite), RW(show_score), RW(show_lives), RW(show_health), RW(caption_score),
    RW(caption_lives), RW(caption_health),
    RO(fps), RO(fps_real), RO(current_time), RO(current_year), RO(current_month), RO(current_day),
    RO(current_weekday), RO(current_hour), RO(current_minute), RO(current_second), RO(event_type),
    RO(event_number), RO(event_object), RO(event_action),
    RW(error_occurred), RW(error_last),
    RO(application_surface),
    RW(font_texture_page_size),
};

// N comes from the array itself, so it cannot disagree with the rows. A plain pointer would not
// match, which is why the room rows are added with an explicit count.
template <size_t N>
void AddRows(const BuiltinVariableRow (&rows)[N])
{
    Variable_AddBuiltinRows(rows, N);
}

}  // namespace

void Variable_SetProgramDirectory(const char* path)
{
    s_programDirectorySet = true;
    const std::string p = path ? path : "";
    // Cuts at whichever separator comes last and drops it: "/opt/game/runner" gives "/opt/game". A
    // path without one gives an empty directory.
    const size_t cut = p.find_last_of("/\\");
    s_programDirectory = cut == std::string::npos ? std::string() : p.substr(0, cut);
}

void Variable_AddGlobalBuiltins()
{
    // Taken before the first global row is added, because ids below this count are treated as
    // instance variables. The instance rows must therefore already be in the table.
    g_InstanceVariableCount = Variable_BuiltinCount();
    size_t count = 0;
    AddRows(kArgumentRows);
    // The call fills count for its own group; the second call overwrites it, so each group is
    // added before the next is fetched.
    const BuiltinVariableRow* first = Variable_RoomRowsFirst(&count);
    Variable_AddBuiltinRows(first, count);
    AddRows(kStateRows);
    const BuiltinVariableRow* second = Variable_RoomRowsSecond(&count);
    Variable_AddBuiltinRows(second, count);
    AddRows(kInputRows);
    Variable_AddOSBuiltins();
}

void Variable_InitBuiltins()
{
    // Clearing comes first because adding appends: filling the table twice without it would move
    // the ids up and soon reach the capacity of 500.
    Variable_ClearBuiltins();
    Variable_AddInstanceBuiltins();
    Variable_AddGlobalBuiltins();
}
