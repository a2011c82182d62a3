#pragma once
// The raw input record of "-record" and "-playback": every frame the whole keyboard and mouse
// frame state as one fixed-size record (no header, little-endian), appended to or read from
// the file named on the command line. Device positions are not part of a record.
#include <cstddef>
#include <cstdint>

struct IOInputState;

constexpr size_t IO_RAW_RECORD_BYTES = 5146;

// The command-line names (null or empty for none); IO_Init opens them. With both, only
// playback happens and the record file is not touched.
void IO_SetRawFiles(const char* recordFile, const char* playbackFile);
void IO_RawOpen();
void IO_RawClose();
bool IO_RawIsPlaying();
bool IO_RawIsRecording();
// One record over the frame state; a record cut short at the end of the file, or none, ends
// playback and nothing of it is applied. False when nothing was read.
bool IO_RawPlayFrame(IOInputState& state);
// Appends the frame state and flushes the file.
void IO_RawRecordFrame(const IOInputState& state);

void IO_RawEncode(const IOInputState& state, uint8_t* record);
void IO_RawDecode(const uint8_t* record, IOInputState& state);
