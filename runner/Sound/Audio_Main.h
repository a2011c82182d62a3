#pragma once
// Audio start-up, preparation of the sounds' playable forms and shutdown, and whether audio is
// on at all: "-noaudio" turns every operation off, and so does a game without the audio option.
#include <cstdint>

struct CSound;
struct ALCdevice_struct;

void Audio_SetNoAudio(bool on);
bool Audio_NoAudio();
bool Audio_IsDisabled();

// Tests open their own device instead of the output device (null: the output device again).
void Audio_SetDeviceOpener(ALCdevice_struct* (*open)());

// Opens the device and its context, then (audio option on) the sources and the listener.
void Audio_Init();
void Audio_PrepareSound(CSound* sound, int32_t group);
// Every sound of the default group; fills the groups' sound arrays first.
void Audio_PrepareSounds();
// Stops every voice and frees sources, context and device.
void Audio_Shutdown();

// The start-up status event (system event, "audio_system_status" "available"), posted after the
// game has started whether or not audio is on.
void Audio_QueueSystemStatusEvent();

// Group 0 always; otherwise a group of the table in state "Loaded".
bool AudioGroup_IsLoaded(int32_t group);
// 100 for group 0 and loaded groups, the percent while loading, else 0.
int32_t AudioGroup_LoadProgress(int32_t group);
// "<undefined>" outside the table.
const char* AudioGroup_GetName(int32_t group);
