#pragma once
// Asset and resource built-ins: sprites, fonts, scripts, paths, time lines, objects, rooms, sequences, animation curves, effects and tags.

// Registers the group in its fixed order.
void InitResourceFunctions();
