/*
 * Opens sound files as streams at run time and starts sounds in sync groups. Creating a stream
 * checks that the file exists and stores a record with its path; decoding is left to the Ogg
 * manager once a voice plays it. Destroying one stops its voices and marks the record, which keeps
 * its slot for now. Sync group playback bypasses the voice table and talks to the Ogg manager
 * directly.
 */
#include "runner/Sound/Audio_Stream.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "runner/Platform/Console.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Decode.h"
#include "runner/Support/LoadSave.h"

namespace {

// An empty path is refused before stat is asked, and a directory or device does not count as a
// file.
bool IsFile(const char* path)
{
    struct stat info;
    return path[0] && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The resolvers keep ".." inside their root; a refused name leaves the path empty.
bool Resolve(int (*resolve)(char*, size_t, const char*), const char* name, std::string* out)
{
    // On failure *out is left alone, so the caller can try the next resolver with the same string.
    char path[2048];
    if (resolve(path, sizeof path, name) != 0 || !IsFile(path)) return false;
    *out = path;
    return true;
}

}  // namespace

int32_t Audio_CreateStream(const char* fileName)
{
    std::string path;
    if (!fileName || (!Resolve(LoadSave_ResolveSavePath, fileName, &path) &&
                      !Resolve(LoadSave_ResolveBundlePath, fileName, &path))) {
        g_ReleaseLog->Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
        return -1;
    }
    // Reuses the first empty slot. A destroyed stream still occupies its own, so its id can't pass
    // to a new file while the record remains.
    size_t slot = 0;
    while (slot < g_Streams.size() && g_Streams[slot]) ++slot;
    if (slot == g_Streams.size()) g_Streams.emplace_back();
    auto stream = std::make_unique<CSound>();
    stream->streamed = true;
    // Both flags are set, and either one sends playback through the Ogg manager. The group stays
    // at the default 0, so group loading does not hold a stream back.
    stream->compressed = true;
    stream->fileName = path;
    stream->resolvedPath = std::make_unique<std::string>(path);
    // There is no buffer holding the whole sound; 0 keeps it from looking like a prepared one.
    stream->alBuffer = 0;
    stream->channels = 1;
    g_Streams[slot] = std::move(stream);
    // Slot 0 becomes id 300000 and slot 7 becomes 300007.
    const int32_t id = AUDIO_STREAM_ID_BASE + int32_t(slot);
    g_ReleaseLog->Output("create stream %d\n", id);
    return id;
}

bool Audio_StreamSlotUsed(int32_t id)
{
    // Widened before subtracting, so a very low id can't overflow.
    const int64_t slot = int64_t(id) - AUDIO_STREAM_ID_BASE;
    return slot >= 0 && size_t(slot) < g_Streams.size() && g_Streams[size_t(slot)];
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (id < AUDIO_STREAM_ID_BASE || id > 399999) {
        g_ReleaseLog->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CSound* stream = Audio_GetSound(id);
    // Also reached on a second destroy, because Audio_GetSound hides destroyed streams.
    if (!stream) return -1;
    // Matches voices already in a deferred stop too, since those are still active and may still
    // read the stream.
    for (auto& v : g_Voices)
        if (v->active && v->soundId == id) Audio_StopVoice(v.get(), true);
    // The record is marked instead of freed because an Ogg channel may still be using it.
    stream->destroyed = true;
    return 1;
}

int32_t Audio_CreateSyncGroup(bool looping)
{
    const int32_t group = g_OggAudio.CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return group;
}

// Refuses sounds that exist as plain AL buffers, since a sync group's channels are fed by the Ogg
// decoder. The group owning the sound's data must also be loaded.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (Audio_IsDisabled()) return -1;
    CSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_ReleaseLog->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->streamed && !sound->compressed) {
        g_ReleaseLog->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        g_ReleaseLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    // Done before the play call, as Audio_StartVoice does, so the manager finds the file path
    // ready.
    Ogg_ResolvePath(sound);
    // The leading -1 means that no voice of g_Voices is tied to this playback. Looping is passed
    // as false because it was chosen for the whole group at creation, and the start is 0 rather
    // than the sound's own startOffset.
    return g_OggAudio.PlaySound(-1, sound, false, 0.0f, 1, group);
}
