/*
 * Appends the whole keyboard and mouse frame state to a file as one fixed-size record per call, or
 * reads such records back over it. The names are stored first, opening then picks playback or
 * recording, and the two per-frame calls return at once unless their own mode is on. One field
 * list serves both directions, so encoding and decoding keep the same order and sizes. The open
 * file and the mode live in s_raw and are reset together on closing.
 */
#include "runner/IO/IO_RawRecord.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "runner/IO/IO_InputState.h"

namespace {

struct RawFiles {
    std::string recordName, playbackName;
    FILE* file = nullptr;
    bool playing = false, recording = false;
};
RawFiles s_raw;

constexpr uint32_t kReplacement = 0xFFFD;

// A record can hold any 32-bit value here: 0x110000 becomes 0xFFFD, while 0x10FFFF passes
// unchanged.
uint32_t InUnicode(uint32_t c) { return c > 0x10FFFF ? kReplacement : c; }

// Copies each field between the state and the record, in record order.
template <bool kToRecord>
class FieldCopy {
public:
    using Record = std::conditional_t<kToRecord, uint8_t*, const uint8_t*>;
    explicit FieldCopy(Record at) : m_at(at) {}
    void Bytes(void* field, size_t n)
    {
        if constexpr (kToRecord) std::memcpy(m_at, field, n);
        else std::memcpy(field, m_at, n);
        m_at += n;
    }
    template <class T>
    void Word(T& field)
    {
        static_assert(sizeof(T) == 4);
        Bytes(&field, 4);
    }

private:
    Record m_at;
};

constexpr size_t kButtonBytes = IO_MOUSE_BUTTONS * IO_MOUSE_DEVICES;

void Stop()
{
    if (s_raw.file) std::fclose(s_raw.file);
    s_raw.file = nullptr;
    s_raw.playing = s_raw.recording = false;
}

}  // namespace

void IO_SetRawFiles(const char* recordFile, const char* playbackFile)
{
    s_raw.recordName = recordFile ? recordFile : "";
    s_raw.playbackName = playbackFile ? playbackFile : "";
}

void IO_RawOpen()
{
    Stop();
    // The names are used as given: choosing the file is the point of the option.
    if (!s_raw.playbackName.empty()) {
        s_raw.file = std::fopen(s_raw.playbackName.c_str(), "rb");
        // A playback file that cannot be opened leaves both modes off; the record name is not
        // tried instead.
        s_raw.playing = s_raw.file != nullptr;
    } else if (!s_raw.recordName.empty()) {
        s_raw.file = std::fopen(s_raw.recordName.c_str(), "w+b");
        s_raw.recording = s_raw.file != nullptr;
    }
    if (s_raw.file) std::setvbuf(s_raw.file, nullptr, _IONBF, 0);
}

void IO_RawClose() { Stop(); }
bool IO_RawIsPlaying() { return s_raw.playing; }
bool IO_RawIsRecording() { return s_raw.recording; }

namespace {
template <class Copy>
void CopyFields(Copy& c, IOInputState& s)
{
    // Order and widths here are the file format: 4 + 4100 bytes of characters, 8 of key words, 768
    // of key flags, 80 of button words, 150 of button flags, 20 of wheel flags and 16 of
    // positions, 5146 in all. A change here must be matched in IO_RAW_RECORD_BYTES and makes
    // existing recordings unreadable.
    c.Word(s.lastChar);
    c.Bytes(s.text, sizeof s.text);
    c.Word(s.lastKey);
    c.Word(s.currentKey);
    c.Bytes(s.keys.down, IO_KEY_COUNT);
    c.Bytes(s.keys.released, IO_KEY_COUNT);
    c.Bytes(s.keys.pressed, IO_KEY_COUNT);
    c.Bytes(s.mouseLastButton, sizeof s.mouseLastButton);
    c.Bytes(s.mouseButton, sizeof s.mouseButton);
    // Device-major from button 1 of device 0: entry 0 of the slot arrays is never used.
    c.Bytes(s.buttonDown + 1, kButtonBytes);
    c.Bytes(s.buttonReleased + 1, kButtonBytes);
    c.Bytes(s.buttonPressed + 1, kButtonBytes);
    c.Bytes(s.wheelUp, IO_MOUSE_DEVICES);
    c.Bytes(s.wheelDown, IO_MOUSE_DEVICES);
    c.Word(s.cursorX);
    c.Word(s.cursorY);
    c.Word(s.pendingMouse.rawX);
    c.Word(s.pendingMouse.rawY);
}
}  // namespace

void IO_RawEncode(const IOInputState& state, uint8_t* record)
{
    FieldCopy<true> c(record);
    // Only read from: the copy goes from the state into the record.
    CopyFields(c, const_cast<IOInputState&>(state));
}

void IO_RawDecode(const uint8_t* record, IOInputState& state)
{
    FieldCopy<false> c(record);
    CopyFields(c, state);
    state.lastChar = InUnicode(state.lastChar);
    for (uint32_t& ch : state.text) ch = InUnicode(ch);
    // The last slot is forced to zero whatever the record holds, so the text is always terminated.
    state.text[IO_TEXT_LIMIT] = 0;
}

bool IO_RawPlayFrame(IOInputState& state)
{
    if (!s_raw.playing) return false;
    uint8_t record[IO_RAW_RECORD_BYTES];
    // Read into a local first, so a short record never reaches the state; Stop then makes later
    // calls return at the first test.
    if (std::fread(record, 1, sizeof record, s_raw.file) != sizeof record) {
        Stop();
        return false;
    }
    IO_RawDecode(record, state);
    return true;
}

void IO_RawRecordFrame(const IOInputState& state)
{
    if (!s_raw.recording) return;
    uint8_t record[IO_RAW_RECORD_BYTES];
    IO_RawEncode(state, record);
    std::fwrite(record, 1, sizeof record, s_raw.file);
    std::fflush(s_raw.file);
}
