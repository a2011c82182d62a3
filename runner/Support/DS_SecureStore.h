#pragma once
// The machine-bound map store: an 80-character check header tied to this machine, followed by
// the map's JSON text in Base64. This is not encryption: anyone can decode the text; the
// header only makes a store written on one machine refuse to load on another.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kDsSecureHeaderLength = 80;

// 80 lower-case hexadecimal digits derived from this machine's identity.
std::string DsSecure_Header();
// The whole store for map #mapIndex ("{ }" as the JSON text when no such map exists).
std::string DsSecure_Encode(int32_t mapIndex);
// The index of a new map read from a store, or -1 (short text, other header, no JSON object).
int32_t DsSecure_Decode(const char* bytes, size_t length);

// 40 hexadecimal digits: the SHA-1 of this machine's identity salted with the label, so no
// caller ever sees the identity itself; empty when the identity cannot be read.
std::string DsSecure_MachineDigest(const char* label);

// Tests: read the identity from another file (null: the system's file again).
void DsSecure_SetMachineIdPath(const char* path);
