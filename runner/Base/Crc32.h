#pragma once
// The engine's CRC-32: reflected polynomial 0xEDB88320, start 0xFFFFFFFF and no final
// inversion, so results are the complement of the common CRC-32 ("abc" gives 0xCADBBE3D).
// Stored hashes depend on this exact form.
#include <cstddef>
#include <cstdint>

// The table is built at compile time; this stays so that start-up and map creation can keep
// calling it. Safe from any thread.
void Crc32_InitTable();
uint32_t Crc32_Buffer(const void* bytes, size_t length);
// Over the bytes before the terminating zero; null gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
