/*
 * Keeps the evaluation path as one growing stack of words shared by all callers, with copying,
 * hashing and comparing for those who store paths. Pushes and pops must pair up, or every later
 * path is wrong.
 */
#include "runner/Sequence/TrackPath.h"

#include <cstring>

#include "runner/Platform/MemoryManager.h"

namespace {
TrackPathWord* s_words = nullptr;
int32_t s_length = 0;
int32_t s_capacity = 0;
}  // namespace

void TrackPath_Push(const void* word)
{
    if (s_length == s_capacity) {
        // Capacity goes 0, 1, 2, 4, 8. Growing may move the array, so a pointer from
        // TrackPath_Words holds only until the next push.
        const int32_t grown = s_capacity == 0 ? 1 : s_capacity * 2;
        s_words = static_cast<TrackPathWord*>(MEM_REALLOC(s_words, size_t(grown) * sizeof(TrackPathWord)));
        s_capacity = grown;
    }
    s_words[s_length++] = reinterpret_cast<TrackPathWord>(word);
}

void TrackPath_Pop()
{
    if (s_length > 0) s_length -= 1;
}

int32_t TrackPath_Length() { return s_length; }
const TrackPathWord* TrackPath_Words() { return s_words; }

TrackPathWord* TrackPath_Copy(int32_t* length)
{
    *length = s_length;
    if (s_length == 0) return nullptr;
    auto* copy = static_cast<TrackPathWord*>(MEM_ALLOC(size_t(s_length) * sizeof(TrackPathWord)));
    std::memcpy(copy, s_words, size_t(s_length) * sizeof(TrackPathWord));
    return copy;
}

int32_t TrackPath_Hash(int32_t length, const TrackPathWord* words)
{
    uint32_t hash = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint64_t wide = words[i];
        const uint32_t w = uint32_t(wide) ^ uint32_t(wide >> 32);
        // The index sets both shifts, so word order affects the hash. They stay within 0 to 31, as
        // C++ requires: index 0 gives 24 and 7, index 25 gives 31 and 0.
        const uint32_t left = uint32_t(((24 - i) % 32 + 32) % 32);
        const uint32_t right = uint32_t((i + 7) % 32);
        hash ^= (w << left) | (w >> right);
    }
    return int32_t(hash & 0x7FFFFFFFu);
}

bool TrackPath_Equal(int32_t lengthA, const TrackPathWord* a, int32_t lengthB, const TrackPathWord* b)
{
    if (lengthA != lengthB) return false;
    for (int32_t i = 0; i < lengthA; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void TrackPath_Free()
{
    MEM_FREE(s_words);
    s_words = nullptr;
    s_length = s_capacity = 0;
}
