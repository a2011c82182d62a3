#pragma once
// Readers of the sound chunks. Bodies and files stay in memory while the game runs; the sound
// records point into them. Every count, offset and length is checked against the file before
// use; a damaged chunk logs why and answers false.
#include <cstddef>
#include <cstdint>

// SOND: the sound table and its names.
bool Audio_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize);
// AGRP: the audio group table; read only while the game's audio option is on.
bool AudioGroup_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize);
// AUDO (the data file's with group 0, or a group file's): binds the audio data of each sound of
// that group. Entry offsets count from fileStart.
bool Audio_WAVs(const uint8_t* table, size_t size, const uint8_t* fileStart, size_t fileSize, int32_t group);
// A whole "audiogroup%d.dat" file is well formed: its AUDO tag, a non-zero chunk size that fits.
bool AudioGroup_FileIsValid(const uint8_t* file, size_t size);
