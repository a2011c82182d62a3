#pragma once
// The input recorder of hvt_record_input_playback, hvt_save_input_playback and
// hvt_input_playback: chosen parts of each frame's input go into a growable buffer after a
// header with the random generator's state; the buffer is saved zlib-compressed and played back
// frame by frame. Recording and playing exclude each other; every refusal is a console line.
#include <cstddef>
#include <cstdint>

constexpr int32_t INPUT_PLAYBACK_VERSION = 20817;
// Flags: one mouse device, all ten (wins over one), the keyboard.
constexpr int32_t INPUT_PLAYBACK_MOUSE = 1;
constexpr int32_t INPUT_PLAYBACK_ALL_MICE = 2;
constexpr int32_t INPUT_PLAYBACK_KEYBOARD = 4;

void InputPlayback_StartRecording(int32_t flags);
void InputPlayback_RecordFrame();
void InputPlayback_Save(const char* name);
// The file from the program folder, else the save area; its header restores the generator.
void InputPlayback_Load(const char* name);
// The same from a recording's compressed bytes; false when they do not inflate.
bool InputPlayback_LoadPacked(const void* bytes, size_t size);
void InputPlayback_StartPlayback();
void InputPlayback_PlayFrame();
// IO_Update's recorder step: records while recording, else plays while playing.
void InputPlayback_Update();
// Shutdown: back to idle, the buffers freed.
void InputPlayback_Reset();
bool InputPlayback_IsPlaying();
