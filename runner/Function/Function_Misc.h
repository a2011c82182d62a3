#pragma once
// The "Misc.." group of built-ins: events, debugging, extensions, the GIF writer, alarms,
// variables by name, the collector, the clipboard, dates and the game speed, registered in one
// fixed order.
#include <cstdint>

// Registers the group. With bit 0x1000 of the header's info flags the three external_ rows are
// left out; the GIF and collector rows exist only for new-format games (major version above 1).
// A left-out name does not exist, so the later indices close up.
void InitMiscFunctions();

constexpr uint32_t GAME_INFO_NO_EXTERNAL_CALLS = 0x1000;
