#pragma once
// What the buffer sources share: the byte form of one typed value.
#include <cstdint>

#include "runner/Code/RValue.h"

struct BufferEncoded {
    uint8_t inline_[8];
    const uint8_t* bytes;  // inline_, or the value's text
    int64_t length;
};

// False for an unknown type and for a string value without text. Wrong kinds raise the
// argument getters' errors.
bool BufferValue_Encode(int32_t type, const RValue* value, BufferEncoded* encoded);
// The numeric types only; out is released first.
void BufferValue_Decode(int32_t type, const uint8_t* bytes, RValue* out);
// out becomes a new string of the bytes.
void BufferValue_SetText(RValue* out, const uint8_t* bytes, int64_t length);
