/*
 * Feeds Ogg Vorbis data to the decoder, either from a CSound's compressed bytes or from a file on
 * disk. For memory the SOggChannel is the data source: the OggMem callbacks copy from its
 * currentSound and move its readPosition, so channel and sound must both outlive the decoder.
 * DecompressOgg turns a whole memory sound into one AL buffer, while Ogg_ReadSoundInfo opens
 * either kind just long enough to record its length and format. A streamed sound needs its path
 * resolved first, and Ogg_ResolvePath keeps that path on the sound once the file is found.
 */
#include "runner/Sound/Ogg_Decode.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/Audio_Error.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Ogg_Channel.h"
#include "runner/Support/LoadSave.h"

namespace {
std::atomic<int64_t> s_fileOpens{0};


// Gives 0 for a missing sound, missing bytes or a length that is not positive, so the callbacks
// see an empty stream and never touch a null pointer.
uint32_t CompressedLength(const SOggChannel* channel)
{
    const CSound* sound = channel->currentSound;
    return sound && sound->compressedData && sound->compressedLength > 0 ? uint32_t(sound->compressedLength) : 0;
}

// The initialiser is positional: ov_callbacks takes read, seek, close, tell in that order.
const ov_callbacks kMemoryCallbacks = {OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};

// The format must consume exactly one long long; text beyond 63 characters is cut off.
std::string Format(const char* format, long long value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

size_t OggMem_Read(void* dest, size_t size, size_t count, void* source)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const uint32_t length = CompressedLength(channel);
    const size_t left = length > channel->readPosition ? length - channel->readPosition : 0;
    // If size * count would overflow, the request is taken as everything that is left; otherwise
    // the product could wrap to a small number and cut the read short.
    const size_t wanted = count != 0 && size > std::numeric_limits<size_t>::max() / count ? left : size * count;
    const size_t n = wanted < left ? wanted : left;
    if (n) std::memcpy(dest, channel->currentSound->compressedData + channel->readPosition, n);
    channel->readPosition += uint32_t(n);
    return n;
}

int OggMem_Seek(void* source, ogg_int64_t offset, int whence)
{
    auto* channel = static_cast<SOggChannel*>(source);
    const uint32_t length = CompressedLength(channel);
    // The low 32 bits are the offset; wrapped positions land past the end and are clamped.
    const uint32_t low = uint32_t(uint64_t(offset));
    // Unsigned arithmetic makes negative offsets work: from position 100 an offset of -10 wraps
    // round to 90, while -200 wraps to 4294967096 + 100, far past the end, and is refused below.
    uint32_t position;
    switch (whence) {
    case SEEK_SET: position = low; break;
    case SEEK_CUR: position = channel->readPosition + low; break;
    case SEEK_END: position = length - low; break;
    default: return -1;
    }
    if (position > length) {
        channel->readPosition = length;
        return -1;
    }
    channel->readPosition = position;
    return 0;
}

// The bytes belong to the sound, so ov_clear has nothing to release here.
int OggMem_Close(void*) { return 0; }

long OggMem_Tell(void* source) { return long(static_cast<SOggChannel*>(source)->readPosition); }

int Ogg_OpenMemory(SOggChannel* channel, OggVorbis_File* decoder)
{
    channel->readPosition = 0;
    return ov_open_callbacks(channel, decoder, nullptr, 0, kMemoryCallbacks);
}


int64_t Ogg_FileOpens() { return s_fileOpens.load(); }

bool Ogg_OpenFile(const char* path, OggVorbis_File* decoder, std::string* report)
{
    // Counted before the open, so failed attempts are included.
    ++s_fileOpens;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        if (report) *report += std::string("Could not open Ogg file ") + path + "\n";
        return false;
    }
    // On success the decoder owns the file and ov_clear closes it.
    const int result = ov_open(file, decoder, nullptr, 0);
    if (result != 0) {
        // A failed ov_open leaves the file with the caller, so it has to be closed here.
        std::fclose(file);
        if (report) *report += Format("ov_open error %lld\n", result);
        return false;
    }
    return true;
}

ALuint DecompressOgg(CSound* sound)
{
    if (!sound || !sound->compressedData || sound->compressedLength == 0) return 0;
    const char* name = sound->fileName.c_str();
    g_ReleaseLog->Output("Decoding ogg %s ...\n", name);
    SOggChannel channel;
    channel.currentSound = sound;
    OggVorbis_File decoder;
    const int opened = Ogg_OpenMemory(&channel, &decoder);
    if (opened != 0) {
        g_ReleaseLog->Output("Error %d opening ogg stream for %s\n", opened, name);
        return 0;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    const int channels = info ? info->channels : 0;
    const ogg_int64_t total = ov_pcm_total(&decoder, -1);
    // Other channel counts would play as stereo garbage; a negative total is an error code, and
    // a buffer's size must fit its int.
    if (channels != 1 && channels != 2) {
        g_ReleaseLog->Output("Ogg stream of %s has %d channels: only mono and stereo are decoded\n", name, channels);
        ov_clear(&decoder);
        return 0;
    }
    // Two bytes per sample and channel: 44100 stereo samples need 176400 bytes. The largest stereo
    // total that passes the next test is 536870911 samples, or 2147483644 bytes.
    const int64_t size = int64_t(total) * (channels == 1 ? 2 : 4);
    if (total < 0 || size > std::numeric_limits<int>::max()) {
        g_ReleaseLog->Output("Ogg stream of %s has no usable length (%lld samples): not decoded\n", name,
                             (long long)total);
        ov_clear(&decoder);
        return 0;
    }
    // An empty stream still asks for one byte, so a null result means the allocation failed and
    // not that there was nothing to decode.
    auto* block = static_cast<char*>(MEM_ALLOC(size_t(size ? size : 1)));
    if (!block) {
        g_ReleaseLog->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int(size), name);
        ov_clear(&decoder);
        return 0;
    }
    int64_t decoded = 0;
    // ov_read hands out a packet's worth at a time, so it is called until the block is full, the
    // stream ends (0) or an error comes back (negative). Whatever was decoded up to then is still
    // used.
    while (decoded < size) {
        int bitstream = 0;
        const long got = ov_read(&decoder, block + decoded, int(size - decoded), &bitstream);
        if (got == 0) break;
        if (got < 0) {
            g_ReleaseLog->Output("ov_read error: %d\n", int(got));
            break;
        }
        decoded += got;
    }
    if (decoded != size)
        g_ReleaseLog->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(decoded), int(size));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Only the decoded bytes are passed on, so a short stream does not play the unfilled tail of
    // the block. info points into the decoder, which is why ov_clear comes later. On success the
    // block must stay allocated, because the buffer refers to it.
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, ALsizei(decoded), info->rate);
    if (Audio_CheckError("DecompressOgg: alBufferData") != 0) {
        // The buffer refused the samples, so nothing would ever free them.
        if (buffer) alDeleteBuffers(1, &buffer);
        MEM_FREE(block);
        buffer = 0;
    }
    ov_clear(&decoder);
    return buffer;
}

void Ogg_ResolvePath(CSound* sound)
{
    // A path once found is kept; a failed search leaves resolvedPath empty, so the next call looks
    // again.
    if (!sound->streamed || sound->resolvedPath) return;
    char path[1024];
    LoadSave_ResolveBundlePath(path, sizeof path, sound->fileName.c_str());
    if (LoadSave_FileExists(sound->fileName.c_str())) sound->resolvedPath = std::make_unique<std::string>(path);
}

void Ogg_ReadSoundInfo(CSound* sound)
{
    OggVorbis_File decoder;
    // Declared outside the memory branch because the decoder reads through it until ov_clear.
    SOggChannel channel;
    if (sound->streamed) {
        if (!sound->resolvedPath) {
            Ogg_ResolvePath(sound);
            if (!sound->resolvedPath) {
                char path[1024];
                LoadSave_ResolveBundlePath(path, sizeof path, sound->fileName.c_str());
                g_ReleaseLog->Output("can't find file for %s at %s\n", sound->fileName.c_str(), path);
                return;
            }
        }
        if (!Ogg_OpenFile(sound->resolvedPath->c_str(), &decoder, nullptr)) return;
    } else {
        channel.currentSound = sound;
        if (Ogg_OpenMemory(&channel, &decoder) != 0) return;
    }
    const ogg_int64_t total = ov_pcm_total(&decoder, -1);
    const vorbis_info* info = ov_info(&decoder, -1);
    if (info && info->rate > 0) {
        // ov_pcm_total counts samples per channel, so 88200 samples at 44100 Hz give 2 seconds
        // whether mono or stereo. The rate test above keeps the division away from zero.
        sound->length = total == OV_EINVAL ? 0.0f : float(double(total) / double(info->rate));
        sound->sampleRate = int32_t(info->rate);
        sound->channels = info->channels;
        sound->totalSamples = total;
    }
    ov_clear(&decoder);
}

void Ogg_UpdateSoundInfo(CSound* sound)
{
    Ogg_ResolvePath(sound);
    Ogg_ReadSoundInfo(sound);
}
