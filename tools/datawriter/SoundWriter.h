#pragma once
// Writers of the sound chunks (SOND, AGRP, AUDO) and of the audio group files that carry the
// audio data of one group each.
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct SoundDesc {
    std::string name;
    int32_t kind = DataFormat::SOUND_KIND_WAV;
    // Empty writes a 0 reference.
    std::string fileName;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = 0;
    // False writes a 0 offset (an empty sound slot).
    bool present = true;
    // Kept for the tools; the runner starts every sound at pitch 1.
    float pitch = 1.0f;
};

void WriteSond(DataWriter& w, const std::vector<SoundDesc>& sounds);
// Group 0 is the default group; its entry is written like the others.
void WriteAgrp(DataWriter& w, const std::vector<std::string>& groupNames);

struct AudioDataDesc {
    // A WAV or Ogg image.
    std::vector<uint8_t> bytes;
    // False writes a 0 offset (no data).
    bool present = true;
};

void WriteAudo(DataWriter& w, const std::vector<AudioDataDesc>& entries);
// The whole "audiogroup%d.dat" file.
std::vector<uint8_t> AudioGroupFile(const std::vector<AudioDataDesc>& entries);

}  // namespace datawriter
