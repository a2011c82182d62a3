#pragma once
// The evaluation path: the sequences, tracks, keyframes and payloads being walked, innermost
// last. It gives every sound and spawned instance an identity that tells apart the same key
// reached through different nestings. Main thread only.
#include <cstdint>

// Words are pointer-sized; paths compare by whole words.
using TrackPathWord = uintptr_t;

void TrackPath_Push(const void* word);
// Nothing when empty.
void TrackPath_Pop();
int32_t TrackPath_Length();
const TrackPathWord* TrackPath_Words();
// A copy of the current path (MEM_ALLOC'd, the caller frees it) and its length.
TrackPathWord* TrackPath_Copy(int32_t* length);
// Each word is folded to 32 bits (low XOR high) before it is shifted in, so 32- and 64-bit
// builds agree on paths of small words. Never negative.
int32_t TrackPath_Hash(int32_t length, const TrackPathWord* words);
bool TrackPath_Equal(int32_t lengthA, const TrackPathWord* a, int32_t lengthB, const TrackPathWord* b);
// Shutdown: the storage goes.
void TrackPath_Free();

// Pushes on construction and pops on every way out, also when a script error unwinds.
class TrackPathScope {
public:
    explicit TrackPathScope(const void* word) { TrackPath_Push(word); }
    ~TrackPathScope() { TrackPath_Pop(); }
    TrackPathScope(const TrackPathScope&) = delete;
    TrackPathScope& operator=(const TrackPathScope&) = delete;
};
