#pragma once
// The collector's roots that exist only while a room is current: the engine-held instances
// that serve as self for code run outside any instance.

// Installed as the collector's room-roots hook at start-up.
void Room_AddRoots();
