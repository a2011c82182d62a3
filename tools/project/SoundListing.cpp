// The sound chunks in a listing: SOND records, AGRP names and the AUDO data table.
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

namespace project {

using namespace DataFormat;

namespace {

// Judges by the leading bytes and not by the sound's kind or file name. The entry's length is
// tested as well as the file's bounds, so that a very short entry is not judged by bytes that
// belong to whatever follows it.
const char* DataKind(const DataFormat::Reader& r, uint64_t at, uint32_t length)
{
    if (length >= 12 && r.Has(at, 12) && std::memcmp(r.Data() + at, "RIFF", 4) == 0 &&
        std::memcmp(r.Data() + at + 8, "WAVE", 4) == 0)
        return "WAV";
    if (length >= 4 && r.Has(at, 4) && std::memcmp(r.Data() + at, "OggS", 4) == 0) return "Ogg";
    return "other";
}

}  // namespace

// Walks the table of record offsets and prints one line per sound. A bad record is reported and
// skipped, so the later ones are still listed under their own numbers.
void ListSounds(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u sounds", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        // A zero offset marks an empty slot, which is no damage; it is tested before the range
        // check because offset 0 could pass that.
        if (rec == 0) {
            c.Line("  sound %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, SOUND_ENTRY_BYTES)) {
            c.Damaged("a sound record lies outside the file");
            continue;
        }
        c.Line("  sound %u %s: kind %d, file %s, volume %g, pitch %g, group %d, audio %d", i,
               c.Text(c.r.U32Or(rec + SOUND_NAME)).c_str(), c.Int(rec + SOUND_KIND),
               c.Text(c.r.U32Or(rec + SOUND_FILE_NAME)).c_str(), double(c.Float(rec + SOUND_VOLUME)),
               double(c.Float(rec + SOUND_PITCH)), c.Int(rec + SOUND_GROUP), c.Int(rec + SOUND_AUDIO_INDEX));
    }
}

void ListAudioGroups(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u audio groups", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        // A group record is read as one 4-byte name reference. Unlike a sound, a group may not be
        // empty, so a zero offset counts as damage here.
        if (!c.r.Has(rec, 4) || rec == 0) {
            c.Damaged("an audio group record lies outside the file");
            continue;
        }
        c.Line("  group %u %s", i, c.Text(c.r.U32Or(rec)).c_str());
    }
}

void ListAudioData(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u audio entries", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  audio %u: (none)", i);
            continue;
        }
        uint32_t length = 0;
        // An entry is a 4-byte length followed by its data, so the length has to be read before
        // the data's range can be checked. The sum is done in 64 bits: an offset of 0xFFFFFFFE
        // plus 4 would wrap to 2 in 32 bits and could pass the check.
        if (!c.r.U32(rec, &length) || !c.r.Has(uint64_t(rec) + 4, length)) {
            c.Damaged("an audio entry lies outside the file");
            continue;
        }
        c.Line("  audio %u: %s, %u bytes", i, DataKind(c.r, uint64_t(rec) + 4, length), length);
    }
}

}  // namespace project
