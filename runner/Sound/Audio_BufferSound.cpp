/*
 * Keeps two slot tables, one of buffer sounds and one of play queues, whose ids are a base plus
 * the slot index. A buffer sound holds an AL buffer filled from a copy of the script's data, plus
 * a reference on the data buffer that is dropped when the sound is freed. Queueing data makes one
 * such sound and appends its AL buffer to the source of the queue's voice, which is allocated when
 * first needed. Audio_UpdateQueues later takes finished buffers off that source, frees their
 * sounds and posts the events.
 */
#include "runner/Sound/Audio_BufferSound.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Listener.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Direct.h"

namespace {

constexpr int32_t kFormatU8 = 1, kFormatS16 = 4;

// The first empty slot, or a new one at the end.
size_t TakeSlot(std::vector<std::unique_ptr<CSound>>& table)
{
    // Slots are emptied but not erased while the tables are in use, because an id encodes its
    // index. A freed id can therefore be handed out again for a new sound or queue.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return i;
    table.emplace_back();
    return table.size() - 1;
}

// Frees the record's AL buffer and empties its slot.
void Release(std::vector<std::unique_ptr<CSound>>& table, size_t slot)
{
    CSound* sound = table[slot].get();
    // The signed test rejects both 0 and the uint32_t(-1) that queue records carry, so a record
    // without an AL buffer is just dropped.
    if (sound && int32_t(sound->alBuffer) > 0 && alIsBuffer(sound->alBuffer)) alDeleteBuffers(1, &sound->alBuffer);
    table[slot].reset();
}

CSound* Queue(int32_t id)
{
    // The subtraction is done in 64 bits so that a very negative id from a script cannot wrap
    // round into a valid slot.
    const int64_t slot = int64_t(id) - AUDIO_QUEUE_ID_BASE;
    if (slot < 0 || size_t(slot) >= g_PlayQueues.size()) return nullptr;
    CSound* q = g_PlayQueues[size_t(slot)].get();
    return q && q->isQueue ? q : nullptr;
}

void DropBufferReference(int32_t bufferId)
{
    // The data buffer may be gone already, in which case there is no count to lower.
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer) return;
    // A count of 0 would become -1 here; it is logged and put back to 0.
    if (--buffer->m_RefCount < 0) {
        g_ReleaseLog->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_RefCount = 0;
    }
}

void PostPlayback(int32_t queueId, int32_t bufferId, bool shutdown)
{
    const int32_t map = DsMap_CreateWithPairs({{"queue_id", double(queueId), nullptr},
                                               {"buffer_id", double(bufferId), nullptr},
                                               {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}});
    Async_PostMapEvent(map, ASYNC_EVENT_AUDIO_PLAYBACK);
}

// The queue's voice while it still plays the queue.
CVoice* LiveQueueVoice(int32_t queueId, CSound* q)
{
    // The voice must both carry the queue's id and be the one the queue remembers. The remembered
    // pointer is only compared, not followed, so it may be out of date.
    CVoice* v = Audio_FindQueueVoice(queueId);
    return v && v == q->queueVoice ? v : nullptr;
}

}  // namespace

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t sampleFormat, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelLayout)
{
    if (sampleFormat != kFormatU8 && sampleFormat != kFormatS16) {
        VM_Error("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer) {
        g_ReleaseLog->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->Kind() == BUFFER_GROW) {
        g_ReleaseLog->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    const int32_t used = buffer->UsedSize();
    if (used == 0) {
        g_ReleaseLog->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    // An out-of-range rate is not an error: 96000 silently becomes 48000 and 0 becomes 1000.
    rate = std::clamp(rate, 1000, 48000);
    if (channelLayout < 0 || channelLayout > 2) {
        VM_Error("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // In 64 bits, and never a negative length: either would read outside the buffer.
    if (length < 0 || int64_t(used) < int64_t(offset) + length) {
        g_ReleaseLog->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    // Zero means everything from the offset on. With 100 bytes used, offset 60 gives 40, while
    // offset 100 passes the check above and gives a sound with no samples.
    if (length == 0) length = used - offset;
    // Tested after the parameters, so script mistakes are reported even when audio is disabled.
    if (Audio_IsDisabled()) return -1;

    const size_t slot = TakeSlot(g_BufferSounds);
    g_BufferSounds[slot] = std::make_unique<CSound>();
    CSound* sound = g_BufferSounds[slot].get();
    // Clears an error left by earlier calls, so that the check below sees only what alGenBuffers
    // raised.
    alGetError();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") || name == 0) {
        Release(g_BufferSounds, slot);
        return -1;
    }
    sound->alBuffer = name;
    const bool stereo = channelLayout == 1;
    const bool wide = sampleFormat == kFormatS16;
    const ALenum format = stereo ? (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                 : (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    // The library keeps the pointer it is given; the sound owns its own copy so the script may
    // write, resize or delete the data buffer afterwards.
    void* samples = length > 0 ? MEM_ALLOC_NOCLEAR(size_t(length)) : nullptr;
    if (samples) std::memcpy(samples, buffer->Data() + offset, size_t(length));
    alBufferData(name, format, samples, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)")) {
        // The copy still belongs to this function at this point, and Release deletes only the AL
        // buffer, so it has to be freed here.
        if (samples) MEM_FREE(samples);
        Release(g_BufferSounds, slot);
        g_ReleaseLog->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    // Comes only after the upload has been checked, because the failure path above frees the
    // samples itself.
    alBufferOwnData(name);
    sound->channels = stereo ? 2 : 1;
    sound->sampleRate = rate;
    // Seconds are bytes divided by bytes per second: 88200 bytes of 16-bit stereo at 22050 Hz are
    // 88200 / (22050 * 2 * 2) = 1.
    sound->length = float(double(length) / (double(rate) * sound->channels * (wide ? 2 : 1)));
    sound->bufferId = bufferId;
    // Taken as the last step, so no failure path has a reference to give back. Freeing the sound
    // drops it through the stored bufferId.
    ++buffer->m_RefCount;
    return AUDIO_BUFFER_SOUND_ID_BASE + int32_t(slot);
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    const int64_t slot = int64_t(id) - AUDIO_BUFFER_SOUND_ID_BASE;
    if (slot < 0 || size_t(slot) >= g_BufferSounds.size() || !g_BufferSounds[size_t(slot)]) return 0;
    // Voices playing the sound are stopped first, since OpenAL refuses to delete a buffer that is
    // still attached to a source.
    for (auto& v : g_Voices)
        if (v->active && v->soundId == id) Audio_StopVoice(v.get(), true);
    // Has to precede Release, which destroys the record that holds bufferId.
    DropBufferReference(g_BufferSounds[size_t(slot)]->bufferId);
    Release(g_BufferSounds, size_t(slot));
    return 1;
}

int32_t Audio_CreatePlayQueue(int32_t sampleFormat, int32_t rate, int32_t channelLayout)
{
    if (channelLayout < 0 || channelLayout > 2) {
        VM_Error("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (sampleFormat != kFormatU8 && sampleFormat != kFormatS16) {
        VM_Error("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const size_t slot = TakeSlot(g_PlayQueues);
    auto q = std::make_unique<CSound>();
    q->queueSampleFormat = sampleFormat;
    q->queueChannelLayout = channelLayout;
    q->sampleRate = std::clamp(rate, 1000, 48000);
    q->isQueue = true;
    // A queue has no AL buffer of its own; this value makes the signed tests elsewhere skip it.
    q->alBuffer = uint32_t(-1);
    // A fixed value whatever the layout; each queued buffer sound works out its own channel count.
    q->channels = 1;
    g_PlayQueues[slot] = std::move(q);
    const int32_t id = AUDIO_QUEUE_ID_BASE + int32_t(slot);
    g_ReleaseLog->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length)
{
    if (Audio_IsDisabled()) return -1;
    CSound* q = Queue(queueId);
    if (!q) {
        g_ReleaseLog->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Every chunk takes the queue's own format, rate and layout. Their AL formats therefore match,
    // which the resampler needs to run from one buffer into the next within a block.
    const int32_t made = Audio_CreateBufferSound(bufferId, q->queueSampleFormat, q->sampleRate, offset, length,
                                                 q->queueChannelLayout);
    if (made < 0) {
        g_ReleaseLog->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", made);
        return -1;
    }
    // Null on the first chunk, and again once the earlier voice is stopping or no longer matches;
    // a new voice is then set up before anything is queued on its source.
    CVoice* v = LiveQueueVoice(queueId, q);
    if (!v) {
        v = Audio_AllocVoice(q, 10.0f);
        if (!v) return -1;
        Audio_InitVoice(v, queueId, false, 10.0f, Audio_GetDefaultListenerMask());
        Audio_SetPlainSource(Audio_Source(v->sourceIndex), q);
        alSourcei(Audio_Source(v->sourceIndex), AL_DISTANCE_MODEL, AL_NONE);
        // Lets LiveQueueVoice recognise this voice, so the next chunk joins the same source.
        q->queueVoice = v;
    }
    const CSound* sound = Audio_GetSound(made);
    const ALuint source = Audio_Source(v->sourceIndex);
    if (sound && int32_t(sound->alBuffer) > 0) {
        alSourceQueueBuffers(source, 1, &sound->alBuffer);
        // Reading the error also clears it, so the later check does not report it twice. A failure
        // here is only logged, and the voice id is still returned.
        if (const ALenum error = alGetError())
            g_ReleaseLog->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", int(error));
        // Buffers on a looping source never count as processed, so they would not be taken off,
        // freed or reported.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (const ALenum error = alGetError())
        g_ReleaseLog->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", int(error));
    return v->voiceId;
}

CVoice* Audio_FindQueueVoice(int32_t queueId)
{
    for (auto& v : g_Voices)
        if (!v->stopping && v->soundId == queueId) return v.get();
    return nullptr;
}

bool Audio_VoicePlaysQueue(const CVoice* voice)
{
    const CSound* sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
    return sound && sound->isQueue;
}

void Audio_ServiceQueueVoice(CVoice* voice, int32_t queueId, bool shutdown)
{
    if (!voice) return;
    const ALuint source = Audio_Source(voice->sourceIndex);
    ALint processed = 0;
    // The count starts at 0, so if this query fails and writes nothing, the loop does not run.
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    const bool playsQueue = Audio_VoicePlaysQueue(voice);
    for (ALint i = 0; i < processed; ++i) {
        ALuint name = 0;
        // Unqueued before its sound is freed, because OpenAL will not delete a buffer that is
        // still in a source's queue.
        alSourceUnqueueBuffers(source, 1, &name);
        int32_t bufferId = -1;
        for (size_t slot = 0; slot < g_BufferSounds.size(); ++slot) {
            const CSound* sound = g_BufferSounds[slot].get();
            // The source returns only an AL name, so the owning sound is found by searching the
            // table. If none matches, the event reports buffer id -1.
            if (!sound || sound->alBuffer != name) continue;
            bufferId = sound->bufferId;
            // The data buffer's id is copied out above because this call destroys the record. It
            // empties the slot without resizing the table, and the loop ends before the old
            // pointer is used again.
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_ID_BASE + int32_t(slot));
            break;
        }
        if (playsQueue) PostPlayback(queueId, bufferId, shutdown);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    CSound* q = Queue(queueId);
    if (!q) return 0;
    if (CVoice* v = LiveQueueVoice(queueId, q)) {
        // Play then stop: every buffer still queued counts as processed and is reported.
        const ALuint source = Audio_Source(v->sourceIndex);
        alSourcePlay(source);
        alSourceStop(source);
        // Must run while the voice still carries the queue's id and the record exists:
        // Audio_VoicePlaysQueue looks the queue up through them, and without a match the buffers
        // would be freed with no events.
        Audio_ServiceQueueVoice(v, queueId, true);
        Audio_StopVoice(v, true);
        // The voice no longer answers for this id, should the slot be taken by a new queue.
        v->soundId = -1;
    }
    // Queue has already proved the index to be in range. A queue that has no live voice goes
    // straight here and reports nothing.
    g_PlayQueues[size_t(queueId - AUDIO_QUEUE_ID_BASE)].reset();
    return 1;
}

void Audio_UpdateQueues()
{
    for (size_t slot = 0; slot < g_PlayQueues.size(); ++slot) {
        if (!g_PlayQueues[slot]) continue;
        const int32_t id = AUDIO_QUEUE_ID_BASE + int32_t(slot);
        // A queue that has not been given a voice yet yields null, which the service call ignores.
        Audio_ServiceQueueVoice(Audio_FindQueueVoice(id), id, false);
    }
}

void Audio_FreeBufferSounds()
{
    for (auto& q : g_PlayQueues)
        if (q) q->queueVoice = nullptr;
    g_PlayQueues.clear();
    for (size_t slot = 0; slot < g_BufferSounds.size(); ++slot)
        if (g_BufferSounds[slot]) {
            // As in Audio_FreeBufferSound, the reference goes before the record holding its id. No
            // playback events are posted on this path, unlike when a single queue is freed.
            DropBufferReference(g_BufferSounds[slot]->bufferId);
            Release(g_BufferSounds, slot);
        }
    // The slots were only emptied during the loop, which kept its indices valid; the table itself
    // shrinks here.
    g_BufferSounds.clear();
}
