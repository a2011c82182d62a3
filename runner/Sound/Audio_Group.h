#pragma once
// Loading and unloading audio groups: a group's file is read on request, its sounds prepared on
// a worker thread, and the tick finishes loads (posting "audiogroup_load") and unloads.
#include <cstdint>

// False for group 0, a group outside the table or without sounds, one not unloaded, a missing
// file ("Failed to load %s\n") or a damaged one ("Format error loading %s\n").
bool AudioGroup_LoadGroup(int32_t group);
// False unless the group is loaded; its voices are stopped (deferred) and the tick frees it.
bool AudioGroup_Unload(int32_t group);
// Main thread, each audio tick.
void AudioGroup_Update();
// Waits for every load thread (shutdown).
void AudioGroup_WaitForLoads();
