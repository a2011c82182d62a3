/*
 * Captures microphone input and passes it on as events. Audio_ListRecordingDevices fills a list of
 * names, and the device numbers taken by the info and start calls are positions in that list, so
 * listing has to come first. Starting a recording opens a device and puts a recorder in a slot
 * whose index is the recorder id. Audio_UpdateRecorders then drains the waiting samples into new
 * buffers and posts them, until a stop or the shutdown closes the device and empties the slot.
 */
#include "runner/Sound/Audio_Record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Direct.h"

namespace {

// Samples per second, used to open the device and reported to the game as the recorder's rate.
constexpr int32_t kRate = 16000;
constexpr int32_t kBufferS16 = 4;

// One open capture device. The record is made after the device has opened, so a filled slot has a
// device to close.
struct CAudioRecorder {
    int32_t sampleRate = kRate;
    int32_t sampleFormat = AL_FORMAT_MONO16;
    // A copy, so it stays right when the device list is rebuilt while recording.
    std::string deviceName;
    bool recording = false;
    ALCdevice* device = nullptr;
};

// Index = recorder id. A stopped recorder leaves a null slot, which keeps the other ids unchanged
// and is reused by a later start.
std::vector<std::unique_ptr<CAudioRecorder>> s_recorders;
std::vector<std::string> s_devices;

// Needs a filled slot. Capture stops before the device closes, and the reset frees the id for
// reuse.
void Close(std::unique_ptr<CAudioRecorder>& r)
{
    alcCaptureStop(r->device);
    alcCaptureCloseDevice(r->device);
    r.reset();
}

}  // namespace

int32_t Audio_ListRecordingDevices()
{
    s_devices.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names ended by an empty one: "A\0B\0\0" yields two
    // entries. A null list yields none.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) s_devices.emplace_back(p);
    return int32_t(s_devices.size());
}

// A device number equal to the list length gets its own log message. With two devices listed, 0
// and 1 are valid, 2 is "no longer attached" and anything else is "not available". Before the
// first listing the length is 0, so device 0 fails as well.
int32_t Audio_GetRecorderInfo(int32_t device)
{
    if (device < 0 || size_t(device) > s_devices.size()) {
        g_ReleaseLog->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (size_t(device) == s_devices.size()) {
        g_ReleaseLog->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    return DsMap_CreateWithPairs({{"name", 0, s_devices[size_t(device)].c_str()},
                                  {"index", double(device), nullptr},
                                  {"data_format", kBufferS16, nullptr},
                                  {"sample_rate", kRate, nullptr},
                                  {"channels", 0, nullptr}});
}

int32_t Audio_StartRecording(int32_t device)
{
    if (device < 0 || size_t(device) > s_devices.size()) {
        g_ReleaseLog->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (size_t(device) == s_devices.size()) {
        g_ReleaseLog->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const std::string& name = s_devices[size_t(device)];
    // Compared by name rather than number, since a rebuilt list may give the same device another
    // position.
    for (const auto& r : s_recorders)
        if (r && r->deviceName == name && r->recording) {
            g_ReleaseLog->Output("audio_start_recording: device %d already recording\n", device);
            return -1;
        }
    // Takes the first empty slot. If the device then fails to open, the slot stays null and serves
    // the next attempt.
    size_t slot = 0;
    while (slot < s_recorders.size() && s_recorders[slot]) ++slot;
    if (slot == s_recorders.size()) s_recorders.emplace_back();
    // The last argument is the capture buffer's size in samples: 32000 at 16000 per second holds
    // two seconds, so the update step must run more often than that to lose nothing.
    ALCdevice* opened = alcCaptureOpenDevice(name.c_str(), kRate, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!opened) {
        g_ReleaseLog->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
        return -1;
    }
    auto r = std::make_unique<CAudioRecorder>();
    r->deviceName = name;
    r->device = opened;
    alcCaptureStart(opened);
    Audio_CheckError("alcCaptureStart");
    r->recording = true;
    s_recorders[slot] = std::move(r);
    return int32_t(slot);
}

int32_t Audio_StopRecording(int32_t recorder)
{
    // An id already stopped has a null slot and is refused like one out of range, so a second stop
    // answers -1.
    if (recorder < 0 || size_t(recorder) >= s_recorders.size() || !s_recorders[size_t(recorder)] ||
        !s_recorders[size_t(recorder)]->recording) {
        g_ReleaseLog->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    Close(s_recorders[size_t(recorder)]);
    return 0;
}

void Audio_UpdateRecorders()
{
    for (size_t id = 0; id < s_recorders.size(); ++id) {
        CAudioRecorder* r = s_recorders[id].get();
        if (!r || !r->recording) continue;
        ALCint samples = 0;
        alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &samples);
        // At 16000 Hz, 1600 waiting samples are exactly 0.1 seconds and are left to gather; 1601
        // are delivered.
        if (double(samples) / double(r->sampleRate) <= 0.1) continue;
        // Two bytes for each mono 16-bit sample, so 1601 samples need 3202 bytes.
        const int32_t bytes = samples * 2;
        const int32_t index = Buffer_Create(bytes, BUFFER_FAST, 1);
        IBuffer* buffer = Buffer_Get(index);
        // Nothing has been read from the device yet, so the samples stay there for a later tick.
        if (!buffer || !buffer->Data()) continue;
        alcCaptureSamples(r->device, buffer->Data(), samples);
        // The used size tells readers of the buffer how much of it holds audio.
        buffer->SetUsedSize(std::min(bytes, buffer->Size()));
        // "channel_index" carries the recorder id, which lets the game tell simultaneous
        // recordings apart.
        const int32_t map = DsMap_CreateWithPairs({{"buffer_id", double(index), nullptr},
                                                   {"channel_index", double(id), nullptr},
                                                   {"data_len", double(bytes), nullptr}});
        Async_PostMapEventWithBuffer(map, index, ASYNC_EVENT_AUDIO_RECORDING);
    }
}

void Audio_FreeRecorders()
{
    for (auto& r : s_recorders)
        if (r) Close(r);
    s_recorders.clear();
    // Device numbers are invalid after this until the devices are listed again.
    s_devices.clear();
}
