/*
 * Draws a text and bar display of one sync group, chosen by m_debugGroup, over the game's picture.
 * It copies the sound pointers under the group's lock, then reads the group's source and atomic
 * counters without it, so the worker can go on mixing while the text is drawn. The bars show the
 * queued mix blocks with a marker at the play position, and below them comes one line for each
 * added channel.
 */
#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Decode.h"

namespace {
constexpr uint32_t kOutline = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFF0000FF;

// The source state decides first; only in the remaining states, playing among them, does the gain
// choose between green and red. All lines share the group's one source, so they differ only by
// gain.
uint32_t LineColour(ALint state, float gain)
{
    switch (state) {
    case AL_INITIAL: return 0xFF00FFFF;
    case AL_PAUSED: return 0xFFFF0000;
    case AL_STOPPED: return 0xFFFF00FF;
    default: return gain > 0.01f ? 0xFF00FF00 : kRed;
    }
}
}  // namespace

void COggAudio::DrawSyncDebug()
{
    // -1 switches the display off.
    if (m_debugGroup == -1) return;
    OggSyncThread* group = SyncGroup(m_debugGroup);
    if (!group || !group->IsRunning()) {
        DebugOverlay_PrintOutlined(10, 100, kOutline, kWhite, "Audio Sync Count %d", m_groupsUsed);
        return;
    }
    const float h = DebugOverlay_LineHeight();
    DebugOverlay_PrintOutlined(10, 100, kOutline, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                               m_groupsUsed, m_debugGroup, group->SoundsAdded(), group->Failures());
    // Read once, so that the vector and both loops agree on the size even if a sound is added
    // meanwhile.
    const int32_t added = group->SoundsAdded();
    std::vector<CSound*> sounds(size_t(added), nullptr);
    {
        ScopedLock hold(group->Lock());
        for (int32_t i = 0; i < added; ++i) sounds[size_t(i)] = group->Channel(i)->requestedSound;
    }
    const ALuint source = group->Source();
    ALint queued = 0, offset = 0, state = AL_INITIAL;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    float y = 100 + 2 * h;
    for (ALint i = 0; i < queued; ++i) DebugOverlay_FillRect(10 + 105.0f * float(i), y, 100, h, kWhite);
    if (queued > 0) {
        const int32_t channels = !sounds.empty() && sounds[0] ? sounds[0]->channels : 1;
        // A block holds 16384 / (2 * channels) samples and its box is 100 wide. In stereo an
        // offset of 2048 samples gives 2048 * 200 * 2 / 16384 = 50, the middle of the first box.
        DebugOverlay_FillRect(10 + float(offset) * 200.0f * float(channels) / float(OGG_BLOCK_BYTES), y, 1, h, kRed);
    }
    DebugOverlay_PrintOutlined(10 + 105.0f * float(queued), y, kOutline, kWhite, "%d buffers queued", queued);
    y += 2 * h;
    const bool started = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    for (int32_t i = 0; i < added; ++i, y += h) {
        CSound* sound = sounds[size_t(i)];
        // A rate below 1 means the stream information has not been filled in, so it is read before
        // the line is printed.
        if (sound && sound->sampleRate < 1) Ogg_UpdateSoundInfo(sound);
        // The worker's decoder is its own: its total is the length it recorded at the start.
        const SOggChannel* channel = group->Channel(i);
        const int64_t length = channel ? channel->syncLength.load() : 0;
        const float gain = sound ? float(sound->gain) : 0.0f;
        // The last figure is the place within the sound up to which blocks are submitted: 12288
        // samples against a length of 10000 show 2288. A length of 0 or less skips the remainder
        // and so a division by zero.
        DebugOverlay_PrintOutlined(10, y, kOutline, LineColour(state, gain),
                                   "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                                   sound ? sound->fileName.c_str() : "NULL", (long long)(started ? length : 0),
                                   sound ? sound->channels : 1, sound && sound->sampleRate >= 1 ? sound->sampleRate : 44100,
                                   (long long)length, (long long)(length > 0 ? group->SubmittedSamples() % length : 0));
    }
}
