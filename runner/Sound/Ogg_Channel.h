#pragma once
// A streaming channel. So far the part the memory reader needs: the sound being decoded and
// the read position in its Ogg bytes (the decoder's data source is the channel itself).
#include <cstdint>

struct CSound;

struct SOggChannel {
    CSound* currentSound = nullptr;
    uint32_t readPosition = 0;
};
