#pragma once
// Sound data for audio tests, made in code.
#include <cstdint>
#include <vector>

namespace audiogame {

// A plain WAV image of 16-bit samples (channels interleaved).
inline std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels)
{
    std::vector<uint8_t> wav;
    auto word = [&](uint32_t w) { for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(w >> (8 * i))); };
    auto half = [&](uint16_t h) { wav.push_back(uint8_t(h)); wav.push_back(uint8_t(h >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(t[i])); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    tag("RIFF");
    word(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    word(16);
    half(1);
    half(channels);
    word(rate);
    word(rate * 2 * channels);
    half(uint16_t(2 * channels));
    half(16);
    tag("data");
    word(bytes);
    for (int16_t s : samples) half(uint16_t(s));
    return wav;
}

}  // namespace audiogame
