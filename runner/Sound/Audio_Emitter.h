#pragma once
// Positional sound: emitters (numbered sources that carry their voices with them), plays at a
// fixed position, and the engine-wide falloff model handed to every positional source. The
// emitter table only grows; freed emitters stay as inactive slots for reuse. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

struct CVoice;

struct CEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    // A slot may be empty (null).
    std::vector<CVoice*> voices;

    void Reset();
    void AddVoice(CVoice* voice);
    void RemoveVoice(CVoice* voice);
};

extern std::vector<std::unique_ptr<CEmitter>> g_Emitters;

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
// The slot's record whether active or not; null outside the table or for an empty slot.
CEmitter* Audio_GetEmitter(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz);
void Audio_SetEmitterGain(int32_t id, float gain);
void Audio_SetEmitterPitch(int32_t id, float pitch);
void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor);
int32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, int32_t mask);
// Which value an emitter getter reads.
enum class EmitterValue { Gain, Pitch, X, Y, Z, VX, VY, VZ };
// Gain 0, pitch 1, the rest 0 while audio is off or for an id outside the table.
float Audio_GetEmitterValue(int32_t id, EmitterValue which);
// Non-empty slots, active or not: the resource report's count (and the slot count).
int32_t Audio_CountEmitters(int32_t* slots);

int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loops, float priority);
int32_t Audio_PlayAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                     int32_t loops, float priority);

void Audio_SetFalloffModel(int32_t model);
// The library's constant for the stored model; -1 (logged) for a model outside 0..6.
int32_t Audio_GetFalloffConstant();

// The voice's emitter gain and pitch factors (1 without an emitter).
float Audio_EmitterGainOf(const CVoice* voice);
float Audio_EmitterPitchOf(const CVoice* voice);
// Takes the voice off its emitter, if any.
void Audio_DetachVoice(CVoice* voice);
// The tick's emitter step: moves emitter voices and drops finished ones.
void Audio_UpdateEmitters();
// Every voice record is about to go: the emitters forget theirs.
void Audio_ForgetEmitterVoices();
// Shutdown: the table and the falloff model go back to their start.
void Audio_FreeEmitters();
