#pragma once
// FEDS: effect descriptions, each parsed into the effect map under its entry's name.
#include <cstddef>
#include <cstdint>

bool FEDS_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
