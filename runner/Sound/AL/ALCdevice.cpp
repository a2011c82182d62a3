/*
 * Gives every device its Thread object and closes one in order: playback stops, the device closes,
 * then it is deleted.
 */
#include "runner/Sound/AL/ALCdevice.h"

#include "runner/Platform/Thread.h"

ALCdevice_struct::ALCdevice_struct() : thread(new Thread) {}

ALCdevice_struct::~ALCdevice_struct() { delete thread; }

ALCboolean alcCloseDevice(ALCdevice* device)
{
    if (!device) return ALC_FALSE;
    device->StopPlayback();
    device->Close();
    delete device;
    return ALC_TRUE;
}
