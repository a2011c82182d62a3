// Untrusted sound chunks, audio group files and Ogg images. The first byte chooses the reader:
// 0 SOND, 1 AGRP, 2 AUDO of the data file, 3 an audio group file, 4 an Ogg image decoded whole
// and measured. The rest is both the chunk body and the whole file its offsets point into.
#include <cstddef>
#include <cstdint>

#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Load.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Ogg_Decode.h"

namespace {

struct Library {
    Library()
    {
        device = new ALCdevice_test(AL_FORMAT_STEREO16, 48000);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        g_Options.flags |= OPTION_AUDIO;
    }
    ALCdevice_test* device;
    ALCcontext* context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20) return 0;
    static Library library;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    switch (data[0] % 5) {
    case 0: Audio_Load(file, fileSize, file, fileSize); break;
    case 1: AudioGroup_Load(file, fileSize, file, fileSize); break;
    case 2:
        // Binds against sounds a SOND reading of the same bytes made, if any.
        Audio_Load(file, fileSize, file, fileSize);
        Audio_WAVs(file, fileSize, file, fileSize, 0);
        break;
    case 3:
        if (AudioGroup_FileIsValid(file, fileSize)) {
            uint32_t chunk = 0;
            for (int i = 0; i < 4; ++i) chunk |= uint32_t(file[12 + i]) << (8 * i);
            Audio_WAVs(file + 16, chunk, file, fileSize, 1);
        }
        break;
    default: {
        CSound sound;
        sound.compressedData = file;
        sound.compressedLength = int32_t(fileSize);
        Ogg_ReadSoundInfo(&sound);
        ALuint buffer = DecompressOgg(&sound);
        if (buffer) {
            alBufferOwnData(buffer);
            alDeleteBuffers(1, &buffer);
        }
        break;
    }
    }
    // Each input starts from empty tables.
    Audio_FreeTables();
    return 0;
}
