#pragma once
// The built-in variable tables' registration and the rows they share: start-up registers the
// tables in their fixed order, as it registers the built-in function groups.
#include <cstddef>

struct BuiltinVariableRow;

// The whole table in its fixed order: a fresh name map, all entries cleared, then the instance
// variables (0-88), the global ones (89-206) and the operating system's (207-212).
void Variable_InitBuiltins();
void Variable_AddInstanceBuiltins();
// Records the instance-variable count first.
void Variable_AddGlobalBuiltins();
// os_type, os_device, os_version, os_browser, browser_width, browser_height, read-only.
void Variable_AddOSBuiltins();

// program_directory: the folder of the program file at this path. Until start-up sets it, the
// first read takes the running program's path.
void Variable_SetProgramDirectory(const char* path);

// Registration rows of the room family: room, room_first, room_last (114-116) and
// room_width .. view_camera (131-173).
const BuiltinVariableRow* Variable_RoomRowsFirst(size_t* count);
const BuiltinVariableRow* Variable_RoomRowsSecond(size_t* count);
