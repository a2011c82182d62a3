#pragma once
// Debug output and runtime switches of the "Misc.." group: show_debug_message,
// show_debug_overlay and debug_event, with the fast path compiled code calls.
#include <cstdint>

#include "runner/Base/DebugMessages.h"

struct RValue;
class CInstance;

// The group's debug rows, debug_get_callstack among them.
void Debug_AddRows();
void Direct_ShowDebugMessage(RValue* value);
