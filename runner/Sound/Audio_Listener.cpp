/*
 * Holds the settings of a single listener and passes them to OpenAL. The setters for position,
 * velocity and orientation only store values, which Audio_UpdateListener sends on each call, while
 * the master gain goes out at once from its own setter. The default listener mask is kept apart
 * from the listener, so it can be read and set even when none exists.
 */
#include "runner/Sound/Audio_Listener.h"

#include <algorithm>
#include <memory>

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Support/DS_Direct.h"

namespace {

std::unique_ptr<CListener> s_listener;
int32_t s_defaultMask = AUDIO_DEFAULT_LISTENER_MASK;

// Listener 0 while it exists; setters ignore every other index.
CListener* Listener(int32_t index) { return index == 0 ? s_listener.get() : nullptr; }

void Set3(float* to, float a, float b, float c)
{
    to[0] = a;
    to[1] = b;
    to[2] = c;
}

void CheckListenerError(const char* format)
{
    // Reading the error also clears it, so each message belongs to the one call before it.
    if (const ALenum error = alGetError()) g_ReleaseLog->Output(format, int(error));
}

}  // namespace

void Audio_CreateListener()
{
    // A second call keeps the existing listener and its settings.
    if (!s_listener) s_listener = std::make_unique<CListener>();
}

void Audio_FreeListener()
{
    s_listener.reset();
    // The mask goes back to its start along with the listener, so a later Audio_CreateListener
    // begins afresh.
    s_defaultMask = AUDIO_DEFAULT_LISTENER_MASK;
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z)
{
    if (CListener* l = Listener(index)) {
        Set3(l->position, x, y, z);
        l->changed = true;
    }
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CListener* l = Listener(index)) {
        Set3(l->velocity, vx, vy, vz);
        l->changed = true;
    }
}

void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ)
{
    if (CListener* l = Listener(index)) {
        Set3(l->orientation, lookX, lookY, lookZ);
        // The up vector fills elements 3 to 5, giving the six floats in the order AL_ORIENTATION
        // expects.
        Set3(l->orientation + 3, upX, upY, upZ);
        l->changed = true;
    }
}

int32_t Audio_GetListenerData(int32_t index)
{
    const CListener* l = Listener(index);
    if (!l) return -1;
    const float* o = l->orientation;
    return DsMap_CreateWithPairs({{"x", l->position[0], nullptr},
                                  {"y", l->position[1], nullptr},
                                  {"z", l->position[2], nullptr},
                                  {"vx", l->velocity[0], nullptr},
                                  {"vy", l->velocity[1], nullptr},
                                  {"vz", l->velocity[2], nullptr},
                                  {"lookat_x", o[0], nullptr},
                                  {"lookat_y", o[1], nullptr},
                                  {"lookat_z", o[2], nullptr},
                                  {"up_x", o[3], nullptr},
                                  {"up_y", o[4], nullptr},
                                  {"up_z", o[5], nullptr}});
}

int32_t Audio_GetListenerInfo(int32_t index)
{
    // Only the index is tested, so this answers even before a listener is created, unlike
    // Audio_GetListenerData.
    if (index != 0) return -1;
    return DsMap_CreateWithPairs({{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}});
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    CListener* l = Listener(index);
    // While audio is off the gain is not even stored, so Audio_GetMasterGain keeps giving the old
    // one.
    if (!l || Audio_IsDisabled()) return;
    // A gain of -0.5 becomes 0, since OpenAL refuses negative gains.
    l->gain = std::max(gain, 0.0f);
    l->changed = true;
    // Sent here because Audio_UpdateListener does not pass the gain on.
    alListenerf(AL_GAIN, l->gain);
}

float Audio_GetMasterGain(int32_t index)
{
    const CListener* l = Listener(index);
    return l ? l->gain : 0.0f;
}

// Emitters copy this when they are created and voices when they are played, so a change affects
// only later ones.
int32_t Audio_GetDefaultListenerMask() { return s_defaultMask; }
void Audio_SetDefaultListenerMask(int32_t mask) { s_defaultMask = mask; }

void Audio_UpdateListener()
{
    CListener* l = s_listener.get();
    // Without a current context the calls below would have nothing to act on; the stored values
    // wait for a later tick.
    if (!l || !AL_CurrentContext()) return;
    alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
    CheckListenerError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
    CheckListenerError("Error setting listener velocity %d\n");
    alListenerfv(AL_ORIENTATION, l->orientation);
    CheckListenerError("Error setting listener orientation %d\n");
    l->changed = false;
}
