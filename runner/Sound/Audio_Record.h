#pragma once
// Recording: capture devices delivering 16000 Hz mono 16-bit audio, handed to the game in data
// buffers by the audio recording event once more than a tenth of a second waits. Main thread.
#include <cstdint>

// Rebuilds the device list; its length.
int32_t Audio_ListRecordingDevices();
// A new map {"name", "index", "data_format", "sample_rate", "channels"}, or -1 (logged).
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder id, or -1 (logged).
int32_t Audio_StartRecording(int32_t device);
// 0, or -1 (logged) when the recorder is not recording.
int32_t Audio_StopRecording(int32_t recorder);
// The tick's capture step.
void Audio_UpdateRecorders();
// Shutdown: every recorder stops and its device closes.
void Audio_FreeRecorders();
