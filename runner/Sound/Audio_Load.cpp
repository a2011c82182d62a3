/*
 * Turns the sound, group and audio tables of a data file into the records used by the rest of the
 * sound code. Each table is a count followed by offsets from the start of the file, and everything
 * is checked against the file size before it is read. Audio_Load and AudioGroup_Load build new
 * tables aside and swap them in only on success. Audio_WAVs comes after them, since it gives the
 * existing sounds pointers into the file; those bytes must therefore stay in memory while the
 * sounds use them.
 */
#include "runner/Sound/Audio_Load.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/Audio_Sound.h"

using namespace DataFormat;

namespace {

// {count; count offsets}: the count must fit the body.
bool TableCount(const char* tag, const uint8_t* body, size_t size, uint32_t* count)
{
    *count = size >= 4 ? ReadU32(body) : 0;
    // Dividing the size avoids the overflow that count * 4 could have: a body of 12 bytes has room
    // for (12 - 4) / 4 = 2 entries. The first test keeps size - 4 from wrapping.
    if (size < 4 || *count > (size - 4) / 4) {
        g_ReleaseLog->Output("%s chunk: %u entries do not fit in the chunk\n", tag, *count);
        return false;
    }
    return true;
}

// A text offset: 0 is none; otherwise the text and its terminator lie in the file.
bool TextAt(const uint8_t* file, size_t fileSize, uint32_t offset, const char** text)
{
    *text = nullptr;
    if (offset == 0) return true;
    // The search stops at the end of the file, so text that passes can be used as an ordinary C
    // string.
    if (offset >= fileSize || !std::memchr(file + offset, 0, fileSize - offset)) return false;
    *text = reinterpret_cast<const char*>(file + offset);
    return true;
}

void SetKind(CSound* sound, int32_t kind)
{
    if (kind < SOUND_KIND_STREAMED) {
        // Below the named kinds, 0 sets neither flag and a positive kind such as 1 sets both.
        sound->streamed = sound->compressed = kind > 0;
    } else if (kind == SOUND_KIND_STREAMED) {
        sound->streamed = sound->compressed = true;
    } else if (kind == SOUND_KIND_OGG_IN_MEMORY) {
        sound->compressed = true;
    }
    // 101 and kinds above 103 are WAV images.
    sound->decompressOnLoad = kind == SOUND_KIND_OGG_DECODED_ON_LOAD;
}

}  // namespace

bool Audio_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize)
{
    g_DebugLog->Output("Audio_Load()\n");
    uint32_t count;
    if (!TableCount("SOND", body, size, &count)) return false;
    std::vector<std::unique_ptr<CSound>> sounds(count);
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(body + 4 + size_t(i) * 4);
        // An offset of 0 leaves a null sound and an empty name, so that later sounds keep their
        // ids.
        if (entry == 0) continue;
        const uint8_t* e = file + entry;
        const char* name;
        const char* fileName;
        // The offset is tested first: it keeps the subtraction from wrapping, and nothing is read
        // through e until both tests have passed.
        if (size_t(entry) >= fileSize || fileSize - entry < SOUND_ENTRY_BYTES ||
            !TextAt(file, fileSize, ReadU32(e + SOUND_NAME), &name) ||
            !TextAt(file, fileSize, ReadU32(e + SOUND_FILE_NAME), &fileName)) {
            g_ReleaseLog->Output("SOND chunk: sound %u lies outside the data file\n", i);
            return false;
        }
        auto sound = std::make_unique<CSound>();
        if (fileName) sound->fileName = fileName;
        float gain;
        // Copied bytewise because an entry need not be aligned for a float.
        std::memcpy(&gain, e + SOUND_VOLUME, 4);
        sound->gain = gain;
        sound->audioGroup = ReadI32(e + SOUND_GROUP);
        sound->audioIndex = ReadI32(e + SOUND_AUDIO_INDEX);
        sound->alBuffer = 0;
        sound->length = -1.0f;
        SetKind(sound.get(), ReadI32(e + SOUND_KIND));
        sounds[i] = std::move(sound);
        names[i] = name ? name : "";
    }
    g_Sounds = std::move(sounds);
    g_SoundNames = std::move(names);
    return true;
}

bool AudioGroup_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize)
{
    // Succeeds without touching the groups; if the table is empty, Audio_WAVs then puts the sounds
    // in group 0.
    if (!g_Options.Has(OPTION_AUDIO)) return true;
    g_DebugLog->Output("AudioGroup_Load()\n");
    uint32_t count;
    if (!TableCount("AGRP", body, size, &count)) return false;
    std::vector<std::unique_ptr<CAudioGroup>> groups(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(body + 4 + size_t(i) * 4);
        const char* name = nullptr;
        if (size_t(entry) >= fileSize || fileSize - entry < 4 || !TextAt(file, fileSize, ReadU32(file + entry), &name)) {
            g_ReleaseLog->Output("AGRP chunk: group %u lies outside the data file\n", i);
            return false;
        }
        // Every slot gets a record or the whole load fails, so code walking g_AudioGroups need not
        // test for null.
        groups[i] = std::make_unique<CAudioGroup>();
        groups[i]->number = int32_t(i);
        if (name) groups[i]->name = name;
    }
    g_AudioGroups = std::move(groups);
    return true;
}

bool Audio_WAVs(const uint8_t* table, size_t size, const uint8_t* fileStart, size_t fileSize, int32_t group)
{
    g_DebugLog->Output("Audio_WAVs()\n");
    uint32_t count;
    if (!TableCount("AUDO", table, size, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(table + 4 + size_t(i) * 4);
        if (entry == 0) continue;
        // An entry is a 4-byte length and then its data. In a file of 100 bytes, an entry at 90
        // may claim at most 6.
        if (size_t(entry) >= fileSize || fileSize - entry < 4 || ReadU32(fileStart + entry) > fileSize - entry - 4) {
            g_ReleaseLog->Output("AUDO chunk: audio entry %u lies outside its file\n", i);
            return false;
        }
    }
    // Reached only when every entry has passed, so a damaged table changes no sound.
    for (auto& sound : g_Sounds) {
        if (!sound) continue;
        if (g_AudioGroups.empty()) sound->audioGroup = 0;
        if (sound->audioGroup != group) continue;
        const int32_t index = sound->audioIndex;
        // An index outside the table, like an entry of 0, leaves the sound without data. Otherwise
        // audioData points at the length field, not at the bytes after it.
        const uint32_t entry = index >= 0 && uint32_t(index) < count ? ReadU32(table + 4 + size_t(index) * 4) : 0;
        sound->audioData = entry ? fileStart + entry : nullptr;
    }
    return true;
}

bool AudioGroup_FileIsValid(const uint8_t* file, size_t size)
{
    if (!file || size < AUDIO_GROUP_FILE_BODY || !(Tag::At(file + AUDIO_GROUP_FILE_TAG) == CHUNK_AUDO)) return false;
    const uint32_t chunkSize = ReadU32(file + AUDIO_GROUP_FILE_TAG + 4);
    // A size of 0 is refused too, as AudioGroup_LoadGroup uses 0 to mark a bad file. The size test
    // above keeps the subtraction from wrapping.
    return chunkSize != 0 && chunkSize <= size - AUDIO_GROUP_FILE_BODY;
}
