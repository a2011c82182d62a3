#pragma once
// The game's own audio data and the tests' audio fixtures, as lists of files: sounds still to be
// synthesised and encoded, and finished files (pack descriptions, track list, covers).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/gameaudio/Synth.h"

namespace gameaudio {

struct SoundFile {
    std::string path;  // relative to the set's folder
    std::function<Track()> make;
};

struct PlainFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

struct FileSet {
    std::vector<std::string> folders;  // the set's own folders, emptied before it is written
    std::vector<SoundFile> sounds;
    std::vector<PlainFile> files;
};

// The data folder's part: "audio/" (menu and lose sounds), "music/<pack>/" for the five packs,
// and "tracklist.json".
FileSet MakeGameAudio();
// Short effects, 1 s loops of three lengths, a 48 kHz file, a 1 kHz sine, two covers.
FileSet MakeFixtures();

// The Ogg serial number of a file, fixed by its path within its set.
int SerialOf(const std::string& path);

}  // namespace gameaudio
