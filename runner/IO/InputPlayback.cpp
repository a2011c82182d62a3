/*
 * Records selected input of each frame into a growable buffer and later feeds it back into the
 * shared input state. A recording runs from its start through one update per frame to the save,
 * which patches the frame count into the header and writes the buffer compressed. Playback needs a
 * load first, which inflates the bytes and restores the random generator, and then a start.
 * s_playback holds both buffers and the mode, and the start calls refuse while either mode is on.
 * The flags in the header decide the layout of a frame block, so writer, reader and size
 * calculation must agree.
 */
#include "runner/IO/InputPlayback.h"

#include "runner/Base/Common.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/IO/IO_InputState.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/BufferStream.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/LoadSave.h"

namespace {

struct InputPlayback {
    // A memory-manager copy, null until a recording is read: a plain pointer keeps the record
    // constant-initialised for the start-up table.
    char* description = nullptr;
    int32_t headerWord = 0;
    int32_t recordBuffer = -1;
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    // Buffer offset of the header's frame count, which is written as 0 at the start and filled in
    // by the save.
    int32_t frameCountPosition = 0;
    int32_t playSize = 0;
    int32_t frames = 0;
    int32_t flags = 0;
    bool playing = false;
    bool recording = false;
};
constinit InputPlayback s_playback;

constexpr int32_t kBufferStart = 1024;
// 4 position and button words, 15 button flags and 2 wheel flags make 21 words, or 84 bytes, per
// device; the keyboard's 2 + 768 + 3 words make 3092 bytes.
constexpr int32_t kDeviceWords = 4 + 3 * IO_MOUSE_BUTTONS + 2;
constexpr int32_t kKeyboardWords = 2 + 3 * IO_KEY_COUNT + 3;
// Playback stops once this many bytes or fewer are left.
constexpr int32_t kTailBytes = 16;

void Log(const char* line) { g_ReleaseLog->Output("%s", line); }

int32_t MouseDevices(int32_t flags)
{
    // The all-mice bit is tested first, so flags 3 give 10 devices, not 1; flags 4 give 0.
    if (flags & INPUT_PLAYBACK_ALL_MICE) return IO_MOUSE_DEVICES;
    return (flags & INPUT_PLAYBACK_MOUSE) ? 1 : 0;
}

// Must equal what WriteFrame emits, as playback checks it before reading. Flags 5, one mouse and
// the keyboard, give 84 + 3092 = 3176 bytes.
size_t FrameBytes(int32_t flags)
{
    return size_t(MouseDevices(flags)) * kDeviceWords * 4 + ((flags & INPUT_PLAYBACK_KEYBOARD) ? kKeyboardWords * 4 : 0);
}

void WriteFrame(BufferStream& out, const IOInputState& s, int32_t flags)
{
    for (int32_t d = 0; d < MouseDevices(flags); ++d) {
        out.WriteS32(s.deviceX[d]);
        out.WriteS32(s.deviceY[d]);
        out.WriteS32(s.mouseLastButton[d]);
        out.WriteS32(s.mouseButton[d]);
        for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
            // Button 3 of device 2 is slot 3 + 5 x 2 = 13.
            const int32_t i = b + IO_MOUSE_BUTTONS * d;
            // Byte flags are widened to 32-bit words, in the order down, released, pressed that
            // ReadFrame repeats.
            out.WriteS32(s.buttonDown[i]);
            out.WriteS32(s.buttonReleased[i]);
            out.WriteS32(s.buttonPressed[i]);
        }
        out.WriteS32(s.wheelUp[d]);
        out.WriteS32(s.wheelDown[d]);
    }
    if (!(flags & INPUT_PLAYBACK_KEYBOARD)) return;
    out.WriteS32(s.lastKey);
    out.WriteS32(s.currentKey);
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
        out.WriteS32(s.keys.down[k]);
        out.WriteS32(s.keys.released[k]);
        out.WriteS32(s.keys.pressed[k]);
    }
    out.WriteS32(s.extraPressed);
    out.WriteS32(s.extraReleased);
    out.WriteS32(s.extraHeld);
}

// The caller has checked that the whole block is there.
void ReadFrame(BufferStream& in, IOInputState& s, int32_t flags)
{
    auto word = [&in] {
        int32_t v = 0;
        in.ReadS32(&v);
        return v;
    };
    // Any nonzero word becomes 1, so the flag bytes stay 0 or 1 whatever the file holds.
    auto flag = [&word] { return uint8_t(word() != 0); };
    for (int32_t d = 0; d < MouseDevices(flags); ++d) {
        s.deviceX[d] = word();
        s.deviceY[d] = word();
        s.mouseLastButton[d] = word();
        s.mouseButton[d] = word();
        for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
            const int32_t i = b + IO_MOUSE_BUTTONS * d;
            s.buttonDown[i] = flag();
            s.buttonReleased[i] = flag();
            s.buttonPressed[i] = flag();
        }
        s.wheelUp[d] = flag();
        s.wheelDown[d] = flag();
    }
    if (!(flags & INPUT_PLAYBACK_KEYBOARD)) return;
    s.lastKey = word();
    s.currentKey = word();
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
        s.keys.down[k] = flag();
        s.keys.released[k] = flag();
        s.keys.pressed[k] = flag();
    }
    s.extraPressed = flag();
    s.extraReleased = flag();
    s.extraHeld = flag();
}

void EndPlayback()
{
    g_ReleaseLog->Output("Ending playback as we have reached the end of the buffer %d\n", s_playback.playSize);
    s_playback.playing = false;
    // Scripts learn of the end through a system event whose map has the type
    // ReplayPlaybackStopped.
    const int32_t map = DsMap_CreateWithPairs({{"type", 0, "ReplayPlaybackStopped"}});
    Async_PostMapEvent(map, ASYNC_EVENT_SYSTEM);
}

// Reads the header; false (with its line logged) on a version mismatch or a short header.
bool ReadHeader(IBuffer* buffer)
{
    BufferStream in(buffer);
    int32_t version = 0;
    if (!in.ReadS32(&version) || version != INPUT_PLAYBACK_VERSION) {
        g_ReleaseLog->Output("Version mismatch in input playback %d to %d \n", version, INPUT_PLAYBACK_VERSION);
        return false;
    }
    RandomState random{};
    int32_t headerWord, frameCount, flags;
    const char* description = nullptr;
    bool ok = in.ReadU32(&random.seed) && in.ReadU32(&random.index);
    // Once a read fails, ok stays false and the && skips the remaining reads.
    for (uint32_t& w : random.words) ok = ok && in.ReadU32(&w);
    ok = ok && in.ReadS32(&headerWord) && in.ReadS32(&frameCount) && in.ReadS32(&flags) && in.ReadString(&description);
    if (!ok) return false;
    // Everything was read into locals first, so a short header leaves the generator, flags and
    // description as they were.
    Random_SetState(random);
    s_playback.frameCount = frameCount;
    s_playback.flags = flags;
    MEM_FREE(s_playback.description);
    s_playback.description = String_Duplicate(description);
    return true;
}

}  // namespace

bool InputPlayback_IsPlaying() { return s_playback.playing; }

void InputPlayback_StartRecording(int32_t flags)
{
    if (s_playback.playing) return Log("Input already playing back, can't record\n");
    if (s_playback.recording) return Log("Input already recording, can't record\n");
    if (s_playback.recordBuffer >= 0) return Log("Record buffer already set, can't record\n");
    const int32_t index = Buffer_Create(kBufferStart, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;
    // Stored only once the buffer is known to exist; from then on an index of 0 or above blocks
    // another recording until it is released.
    s_playback.recordBuffer = index;
    s_playback.recording = true;
    s_playback.flags = flags;
    BufferStream out(buffer);
    const RandomState random = Random_GetState();
    // ReadHeader reads these fields back in the same order: version, generator state, header word,
    // frame count, flags, description.
    out.WriteS32(INPUT_PLAYBACK_VERSION);
    out.WriteU32(random.seed);
    out.WriteU32(random.index);
    for (uint32_t w : random.words) out.WriteU32(w);
    out.WriteS32(s_playback.headerWord);
    s_playback.frameCountPosition = buffer->Position();
    out.WriteS32(0);
    out.WriteS32(flags);
    // The recorder has no description: the string form of no text.
    buffer->WriteString(nullptr);
    s_playback.frames = 0;
}

void InputPlayback_RecordFrame()
{
    if (!s_playback.recording) return Log("Not recording, can't record frame\n");
    IBuffer* buffer = Buffer_Get(s_playback.recordBuffer);
    if (!buffer) return Log("Unable to find RecordBuffer, can't record frame\n");
    ++s_playback.frames;
    BufferStream out(buffer);
    WriteFrame(out, IO_State(), s_playback.flags);
}

void InputPlayback_Save(const char* name)
{
    // Recording ends even when a step below fails.
    s_playback.recording = false;
    IBuffer* buffer = Buffer_Get(s_playback.recordBuffer);
    if (!buffer) return Log("Unable to find RecordBuffer, can't save recording\n");
    // Overwrites the placeholder with the real count, then returns to the end of the data.
    buffer->Seek(0, s_playback.frameCountPosition);
    BufferStream(buffer).WriteS32(s_playback.frames);
    buffer->Seek(0, buffer->UsedSize());
    int32_t size = 0;
    uint8_t* packed = buffer->Compress(0, buffer->UsedSize(), &size);
    if (!packed || size <= 0) {
        // A block returned with a size of 0 still has to be released here.
        MEM_FREE(packed);
        return Log("Unable to Compress buffer\n");
    }
    LoadSave_WriteSaveFile(name, packed, size_t(size));
    MEM_FREE(packed);
    Buffer_Free(s_playback.recordBuffer);
    s_playback.recordBuffer = -1;
}

void InputPlayback_Load(const char* name)
{
    size_t size = 0;
    char* bytes = name ? LoadSave_ReadBundleFile(name, &size) : nullptr;
    // Tried only when the bundle read gave nothing; a null name skips both reads and ends in the
    // log line below.
    if (!bytes && name) bytes = LoadSave_ReadSaveFile(name, &size);
    const bool read = bytes && InputPlayback_LoadPacked(bytes, size);
    MEM_FREE(bytes);
    if (!read) g_ReleaseLog->Output("Unable to load file unable to playback input %s\n", name ? name : "");
}

bool InputPlayback_LoadPacked(const void* bytes, size_t size)
{
    // Sizes are passed on as signed 32-bit values, so a larger one would not survive the casts
    // below.
    if (size > size_t(INT32_MAX)) return false;
    Buffer_Standard packed(const_cast<void*>(bytes), int32_t(size), BUFFER_FIXED, 1, false);
    packed.SetUsedSize(int32_t(size));
    int32_t length = 0;
    uint8_t* plain = packed.Decompress(&length);
    if (!plain) return false;
    // Freed only after the new bytes have inflated, so a failed load leaves the earlier recording
    // in place.
    if (s_playback.playBuffer >= 0) Buffer_Free(s_playback.playBuffer);
    s_playback.playBuffer = Buffer_CreateFromData(plain, length, true, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_Get(s_playback.playBuffer);
    if (!buffer) return true;
    s_playback.frames = 0;
    if (!ReadHeader(buffer)) {
        // Nothing to play: the playback that starts ends at its first frame.
        s_playback.playSize = 0;
        return true;
    }
    s_playback.playSize = length;
    g_ReleaseLog->Output("Found input playback of %d frames \n", s_playback.frameCount);
    return true;
}

void InputPlayback_StartPlayback()
{
    if (s_playback.playing) return Log("Input already playing back\n");
    if (s_playback.recording) return Log("Input already recording, can't playback\n");
    s_playback.playing = true;
}

void InputPlayback_PlayFrame()
{
    if (s_playback.recording) return Log("Recording, can't playback frame\n");
    IBuffer* buffer = Buffer_Get(s_playback.playBuffer);
    if (!buffer) return Log("Unable to find PlayBuffer, can't playback frame\n");
    BufferStream in(buffer);
    const size_t block = FrameBytes(s_playback.flags);
    // The position decides the end, not the header's frame count. With one mouse the last 84-byte
    // block starts 84 bytes before the end, so the 16-byte margin does not cut it off. A play size
    // of 0 puts the limit at -16, which no position is below, so playback ends at once. The second
    // test keeps ReadFrame from running past the data.
    const bool more = buffer->Position() < s_playback.playSize - kTailBytes && in.Remaining() >= block;
    if (!more) return EndPlayback();
    ++s_playback.frames;
    ReadFrame(in, IO_State(), s_playback.flags);
}

void InputPlayback_Update()
{
    // The start calls keep the two modes apart; when idle this does nothing.
    if (s_playback.recording) InputPlayback_RecordFrame();
    else if (s_playback.playing) InputPlayback_PlayFrame();
}

void InputPlayback_Reset()
{
    if (s_playback.recordBuffer >= 0) Buffer_Free(s_playback.recordBuffer);
    if (s_playback.playBuffer >= 0) Buffer_Free(s_playback.playBuffer);
    MEM_FREE(s_playback.description);
    // Assigning the defaults drops the pointer and indexes just freed, so a second reset does not
    // free them again.
    s_playback = InputPlayback{};
}
