// The device-level entry points: the output device with its fallback, names, and capture.
#include "platform/audio/AudioDevice.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALCdevice_capture.h"
#include "runner/Sound/AL/ALCdevice_output.h"
#include "runner/Sound/AL/ALu.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCaptureFrequency = 16000;
// The capture device doubles this for its ring: 64000 bytes, or 32000 16-bit samples, two seconds
// at 16000 Hz.
constexpr int kCaptureBufferBytes = 32000;

// Capture device names one after another, each ending with a zero byte, the list ending with
// an empty name. Main thread only.
char g_captureList[1024];

ALCCaptureHook g_captureHook;

}  // namespace

void ALC_SetCaptureHook(ALCCaptureHook hook) { g_captureHook = std::move(hook); }

const char* ALC_FillCaptureList(const std::vector<std::string>& names)
{
    std::memset(g_captureList, 0, sizeof g_captureList);
    size_t used = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The name, its zero byte and the closing zero byte of the list.
        if (used + name.size() + 2 > sizeof g_captureList) {
            g_ReleaseLog->Output("out of space for device string %d\n", int(i));
            // Stops instead of trying a shorter name further on: a name's position in the list is
            // also the index its device is opened by, so no name may be skipped.
            break;
        }
        std::memcpy(g_captureList + used, name.data(), name.size());
        // The zero byte comes from the memset above: "mic" fills bytes 0 to 2, byte 3 ends it, and
        // the next name starts at 4.
        used += name.size() + 1;
    }
    return g_captureList;
}

namespace {

const char* BuildCaptureList()
{
    if (g_captureHook.names) return ALC_FillCaptureList(g_captureHook.names());
    std::string error;
    const std::vector<std::string> names = audio::CaptureDeviceNames(&error);
    if (names.empty() && !error.empty()) g_ReleaseLog->Output("Audio capture devices not listed: %s\n", error.c_str());
    return ALC_FillCaptureList(names);
}

// Position of the name in the list, or -1.
int FindCaptureDevice(const char* name)
{
    if (!name) return -1;
    int index = 0;
    // Of two equal names the first wins. The list is empty until alcGetString or
    // ALC_FillCaptureList has built it, so nothing is found before that.
    for (const char* p = g_captureList; *p; p += std::strlen(p) + 1, ++index)
        if (std::strcmp(p, name) == 0) return index;
    return -1;
}

}  // namespace

// Each step runs only while no error is recorded, and the code is read after each one. A failure
// at any step ends in the null device, so the caller gets a device either way.
ALCdevice* alcOpenDevice(const ALCchar*)
{
    // A code left by some earlier, unrelated call must not pass for a failure of this device.
    alGetError();
    auto* device = new ALCdevice_output;
    device->Open("null");
    ALenum error = alGetError();
    // The code is process-wide: another thread's read may have taken it.
    if (!device->IsOpen()) error = AL_INVALID_VALUE;
    if (!error) {
        ALu_SetupPanning(device);
        error = alGetError();
    }
    if (!error) {
        device->Reset();
        error = alGetError();
    }
    if (!error) {
        device->StartPlayback();
        error = alGetError();
    }
    if (!error) return device;

    // Copied before the delete, since the string belongs to the device. It is empty when the
    // stream opened and a later step failed.
    const std::string reason = device->OpenError();
    delete device;
    g_ReleaseLog->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    if (reason.empty())
        g_ReleaseLog->Output("No sound output: the game runs without sound.\n");
    else
        g_ReleaseLog->Output("No sound output (%s): the game runs without sound.\n", reason.c_str());
    return ALC_OpenNullDevice();
}

ALCdevice_null* ALC_OpenNullDevice()
{
    auto* device = new ALCdevice_null;
    device->Open("null");
    // The worker starts mixing in StartPlayback, so panning has to be ready first.
    ALu_SetupPanning(device);
    device->Reset();
    device->StartPlayback();
    return device;
}

const ALCchar* alcGetString(ALCdevice* device, ALCenum param)
{
    switch (param) {
    case ALC_DEVICE_SPECIFIER: return device ? "ZIRuzoVE Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER:
        // Lists the devices afresh each time into the one shared buffer, overwriting the text an
        // earlier call returned.
        if (!device) return BuildCaptureList();
        g_ReleaseLog->Output("ZIRuzoVe alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    default:
        g_ReleaseLog->Output("ZIRuzoVe alcGetString currently does not support parameter %d\n", param);
        return nullptr;
    }
}

void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        g_ReleaseLog->Output("ZIRuzoVe alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    // A device that does not capture reports 0 through the base class, as a null device does here.
    if (out && size >= 1) out[0] = device ? device->AvailableSamples() : 0;
}

// The caller's rate, format and size are ignored; capture uses the constants above.
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint, ALCenum, ALCsizei)
{
    const int index = FindCaptureDevice(name);
    if (index < 0) {
        g_ReleaseLog->Output("could not find device %s\n", name ? name : "");
        return nullptr;
    }
    auto* device = g_captureHook.open ? new ALCdevice_capture(g_captureHook.open(name)) : new ALCdevice_capture(index);
    device->OpenCapture(kCaptureFrequency, kCaptureBufferBytes);
    // OpenCapture returns nothing, so success is judged by whether stream, ring and thread are
    // there. The device returned delivers silence until alcCaptureStart.
    if (!device->IsOpen()) {
        delete device;
        return nullptr;
    }
    return device;
}

void alcCaptureStart(ALCdevice* device)
{
    if (device) device->StartCapture();
}

// Samples already in the ring can still be read after this.
void alcCaptureStop(ALCdevice* device)
{
    if (device) device->StopCapture();
}

void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples)
{
    if (device) device->CaptureSamples(buffer, samples);
}

ALCboolean alcCaptureCloseDevice(ALCdevice* device)
{
    if (!device) return ALC_FALSE;
    device->StopCapture();
    // Ends the thread that writes to the ring before the delete frees the ring.
    device->CloseCapture();
    delete device;
    return ALC_TRUE;
}
