#pragma once
// Ogg Vorbis through the integer decoder's file interface: reading a sound's bytes from memory,
// opening a sound's own file, decoding a whole sound into an AL buffer and reading a sound's
// stream information.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tremor/ivorbisfile.h>

#include "runner/Sound/AL/AL.h"

struct CSound;
struct SOggChannel;

// The memory reader's callbacks; the data source is an SOggChannel whose current sound holds
// the compressed bytes.
size_t OggMem_Read(void* dest, size_t size, size_t count, void* source);
int OggMem_Seek(void* source, ogg_int64_t offset, int whence);
int OggMem_Close(void* source);
long OggMem_Tell(void* source);
// Opens channel's current sound from memory (read position 0); the decoder's result code.
int Ogg_OpenMemory(SOggChannel* channel, OggVorbis_File* decoder);

// Opens the file at path (UTF-8). Failures are appended to report when one is given.
bool Ogg_OpenFile(const char* path, OggVorbis_File* decoder, std::string* report);
// How many times Ogg_OpenFile has been asked to open a file, on any thread, since start-up.
int64_t Ogg_FileOpens();

// A new AL buffer holding the whole decoded sound (16-bit mono or stereo); 0 on any failure.
// The buffer refers to the samples without owning them: the caller hands them over with
// alBufferOwnData.
ALuint DecompressOgg(CSound* sound);
// Length, sample rate, channels and total samples from the sound's stream; nothing changes
// when the stream cannot be opened.
void Ogg_ReadSoundInfo(CSound* sound);
// Finds a streamed sound's file first when it has not been found yet.
void Ogg_UpdateSoundInfo(CSound* sound);
// Looks for a streamed sound's file in the game's folder; keeps the path when the file exists.
void Ogg_ResolvePath(CSound* sound);
