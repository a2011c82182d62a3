/*
 * Mixes on the caller's thread into a block the device owns, advancing the sources after each mix.
 */
#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

ALCdevice_test::ALCdevice_test(ALenum deviceFormat, ALint deviceFrequency)
{
    format = deviceFormat;
    frequency = deviceFrequency;
    ALu_SetupPanning(this);
}

ALCdevice_test::~ALCdevice_test() { MEM_FREE(mixBlock); }

const void* ALCdevice_test::Render(int frames)
{
    int bytes = frames * ALu_FormatBytes(format) * ALu_FormatChannels(format);
    // The block only grows; a larger request may move it, which is why an earlier pointer goes
    // stale.
    if (bytes > m_capacity) {
        mixBlock = MEM_REALLOC(mixBlock, size_t(bytes));
        m_capacity = bytes;
    }
    ALu_Mix(this, mixBlock, frames, true);
    ALu_AdvanceSources(this, frames);
    return mixBlock;
}
