#pragma once
// The "SEQN" chunk reader: the data file's sequences, their tracks, keys and curves, and the
// start-up step that turns their event-function names into methods.
#include <cstddef>
#include <cstdint>

class CSequence;

// Link tags name tracks by the ids the file's own tracks get; a data file loaded after
// another (an in-process restart) starts from the track counter's value at its start.
void Sequence_BeginDataFile();

// Fails the load, naming the chunk, when a count, reference or key block lies outside the
// image or a track type is unknown.
bool SEQN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// One sequence record at an offset of the file into an existing sequence (the sprite reader
// uses it for the sequences sprites embed); chunk names the chunk in failure messages.
bool Sequence_LoadFromChunk(CSequence* sequence, const uint8_t* file, size_t fileSize, uint32_t at,
                            const char* chunk);

// After all chunks are read: event-function ids and moment names become methods.
bool Sequence_ResolveEventFunctions();

bool Sequence_Exists(int32_t index);
// Exact, case-sensitive; unnamed sequences are skipped; -1 when none.
int32_t Sequence_FindIndexByName(const char* name);
// Null for an index out of range or an empty slot.
const char* Sequence_GetName(int32_t index);
