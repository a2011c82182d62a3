#pragma once
// What the debugger reads of the runtime and the edits it may make: values, data-structure
// ranges, variables of globals, locals, structs and instances, the room's instances, the call
// stack and the paused and running states. Writers answer well-formed replies for anything
// missing; pointers the debugger sends are used only when they name a live object.
#include <cstdint>

class CInstance;
class DebugWriter;
class QBObjectBase;
struct RValue;
struct VMFrame;

constexpr uint32_t kDebugMissing = 0xFFFFFFFFu;

void Debug_WriteValue(DebugWriter& out, const RValue* value);
// u32 size, u32 count; a negative start becomes 0. Answers the count (negative: no items).
int32_t Debug_WriteRange(DebugWriter& out, int32_t size, int32_t* start);

// Data-structure kinds of the debugger's requests.
enum DebugDsKind : uint32_t { kDebugDsList, kDebugDsMap, kDebugDsStack, kDebugDsQueue, kDebugDsPriority, kDebugDsGrid };
// The range of that structure, or u32 0xFFFFFFFF when it is missing; a grid's start is its
// column (-1 all, when there are at most 400 cells).
void Debug_WriteDsRange(DebugWriter& out, uint32_t kind, int32_t index, int32_t start);
void Debug_WriteDsCounts(DebugWriter& out);
// Stores the value at the position (grid: x, y); false when the kind, structure or position
// is not valid.
bool Debug_SetDsItem(uint32_t kind, int32_t index, int32_t position, int32_t y, const RValue* value);

void Debug_WriteGlobals(DebugWriter& out, bool enabled);
void Debug_WriteLocals(DebugWriter& out, QBObjectBase* locals, bool enabled);
void Debug_WriteStructVariables(DebugWriter& out, QBObjectBase* object, bool enabled);
void Debug_WriteInstance(DebugWriter& out, CInstance* instance);
void Debug_WriteRoomInstances(DebugWriter& out, bool enabled);
void Debug_WriteCallStack(DebugWriter& out, VMFrame* frame, bool enabled);
void Debug_WritePausedState(DebugWriter& out, uint32_t flags);
// u32 pages and u32 surfaces, then with enabled each page id in use and each {surface id, page}.
void Debug_WriteImageList(DebugWriter& out, bool enabled);
// s32 -1 when the page (or the surface's page) cannot be read back, else page id, surface id (-1
// for a page), u32 width, height, byte count and the pixels, rows top to bottom.
void Debug_WriteImage(DebugWriter& out, int32_t id, bool texturePage);
void Debug_WriteRunningState(DebugWriter& out, uint32_t flags);

// The object with that address is in the collector's table (and is of that object kind, when
// kind is 0 or more).
bool Debug_IsLiveObject(uint64_t address, int32_t kind);
