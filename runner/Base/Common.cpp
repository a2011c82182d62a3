/*
 * Keeps one 16-word generator state with a moving index, which every draw changes. Setting a seed
 * rebuilds the words and the index, and saving or restoring the state copies them together with
 * the seed. Random_Int and Random_Real each scale one Random_Next, so the order and number of
 * calls decide what later calls return. Nothing here is locked.
 */
#include "runner/Base/Common.h"

#include <array>
#include <cstddef>

namespace {
using GeneratorWords = std::array<uint32_t, 16>;

// Each word is the top half of a 32-bit step, so it lies in 0 to 65535, and it feeds the next
// step. Seed 0 gives 38, then 162. The words can't all be zero, a state the generator would never
// leave, because a 0 is followed by 38.
constexpr GeneratorWords StateFromSeed(uint32_t seed)
{
    GeneratorWords state{};
    uint32_t s = seed;
    for (uint32_t& word : state) {
        s = (s * 214013u + 2531011u) >> 16;
        word = s;
    }
    return state;
}

// Constant-initialised so that a draw made during static initialisation already sees
// the start-up state of seed 0.
constinit GeneratorWords g_State = StateFromSeed(0);
// Stays in 0 to 15; every change is masked or sets it to 0.
constinit uint32_t g_Index = 0;
constinit uint32_t g_Seed = 0;
}  // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_Seed = seed;
    g_State = StateFromSeed(seed);
    g_Index = 0;
    return seed;
}

uint32_t Random_GetSeed() { return g_Seed; }

RandomState Random_GetState()
{
    RandomState state{g_Seed, g_Index, {}};
    for (size_t i = 0; i < g_State.size(); ++i) state.words[i] = g_State[i];
    return state;
}

void Random_SetState(const RandomState& state)
{
    g_Seed = state.seed;
    // The mask keeps an index from outside within the 16 words.
    g_Index = state.index & 15;
    for (size_t i = 0; i < g_State.size(); ++i) g_State[i] = state.words[i];
}

uint32_t Random_Next()
{
    uint32_t a = g_State[g_Index];
    uint32_t c = g_State[(g_Index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = g_State[(g_Index + 9) & 15];
    c ^= c >> 11;
    a = g_State[g_Index] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // Adding 15 modulo 16 steps back by one: 0 goes to 15, then 14.
    g_Index = (g_Index + 15) & 15;
    a = g_State[g_Index];
    g_State[g_Index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return g_State[g_Index];
}

int Random_Int(int n)
{
    if (n == 0) return 0;
    // Unsigned magnitude so that INT_MIN has one too.
    const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    // With n = -5 the result is 0 to 4. For INT_MIN the remainder is at most 2147483647, which
    // still fits an int.
    return static_cast<int>(Random_Next() % m);
}

// The divisor is 2^32, one more than the largest draw, so the quotient stays below 1. A negative x
// gives results from above x up to 0.
double Random_Real(double x) { return Random_Next() / 4294967296.0 * x; }
