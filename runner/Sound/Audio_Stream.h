#pragma once
// Streams (Ogg files opened by name at run time, decoded while they play) and sync groups
// (compressed or streamed sounds started together by the Ogg manager). Main thread only.
#include <cstdint>

// The file is looked up in the save area first, then in the program folder; -1 (logged) when
// neither has it.
int32_t Audio_CreateStream(const char* fileName);
// Stops its voices at once and marks it destroyed (the Ogg manager releases the record once no
// channel plays it): 1, or -1.
int32_t Audio_DestroyStream(int32_t id);
// The stream slot holds a record, destroyed or not.
bool Audio_StreamSlotUsed(int32_t id);

int32_t Audio_CreateSyncGroup(bool looping);
// The sound's channel index within the group, or -1 (logged).
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
