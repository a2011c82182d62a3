#pragma once
// Writer of the sequence chunk (SEQN): sequences with their tracks, keys, owned and embedded
// curves, event functions, message keys and moments.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

namespace datawriter {

// Members without a value of their own start as {}, so a case may give only the leading fields.
// One channel record of a track key; which fields are written follows the track's kind.
struct TrackKeyChannelDesc {
    int32_t channel = 0;
    // graphic: sprite, instance: object, sprite frames: image, sequence: sequence, bool: 0/1,
    // audio: sound.
    int32_t value = 0;
    float real = 0;
    uint32_t colour = 0xFFFFFFFFu;
    std::string text{};
    int32_t emitter = -1, playbackMode = 0;
    // Real and colour keys: a curve of the table, or one of their own.
    int32_t curveId = -1;
    bool embedsCurve = false;
    AnimCurveDesc curve{};
};

struct TrackKeyDesc {
    float key = 0, length = 0;
    bool stretch = false, disabled = false;
    std::vector<TrackKeyChannelDesc> channels;
};

struct TrackTagDesc {
    // 0 link (to the track id that NumberTracks gave), 1 invisible, 2 disable.
    int32_t kind = 0;
    int32_t linkedId = 0;
};

struct OwnedResourceDesc {
    // "CLAnimCurve" is followed by the curve; any other type carries no data.
    std::string type = "CLAnimCurve";
    AnimCurveDesc curve{};
};

struct TrackDesc {
    // The whole type name, e.g. "GMRealTrack": the reader ignores the first two characters.
    std::string typeName;
    std::string name;
    int32_t subType = 0, traits = 0;
    bool applyOnce = false;
    std::vector<TrackTagDesc> tags{};
    std::vector<OwnedResourceDesc> resources{};
    std::vector<TrackDesc> subTracks{};
    // Real and colour tracks.
    int32_t interpolation = 1;
    std::vector<TrackKeyDesc> keys{};
    // Filled by NumberTracks: the id the runner's track table will give the track.
    int32_t id = -1;
};

struct EventChannelDesc {
    int32_t channel = 0;
    // Message keys: the texts (empty ones are written as 0). Moments: the function's name,
    // none when empty (then the record has no name word).
    std::vector<std::string> messages{};
    std::string function{};
};

struct EventKeyDesc {
    float key = 0, length = 0;
    std::vector<EventChannelDesc> channels;
};

struct EventFunctionDesc {
    int32_t event = 0;
    std::string function;
};

struct SequenceDesc {
    std::string name;
    int32_t loopmode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<EventKeyDesc> messageKeys;
    std::vector<TrackDesc> tracks;
    std::vector<EventFunctionDesc> eventFunctions;
    std::vector<EventKeyDesc> moments;
    bool present = true;
    // Bytes written before the record: a record at 4k + 2 has its key blocks padded to the
    // next word, as the reader expects.
    int32_t offsetBy = 0;
};

// Whether the reader expects a key block for this type name.
bool TrackTypeHasKeys(const std::string& typeName);
// Gives every track the id the runner will give it: in the order it makes them (each track
// before its sub-tracks, the sequences in order), from firstId (the tracks of sequences the
// sprites embed come first). Answers the next free id.
int32_t NumberTracks(std::vector<SequenceDesc>& sequences, int32_t firstId = 0);
int32_t NumberTracks(SequenceDesc& sequence, int32_t firstId);

// One sequence record at the writer's position (the sprite writer embeds them too).
void WriteSequenceRecord(DataWriter& w, const SequenceDesc& sequence);
void WriteSeqn(DataWriter& w, const std::vector<SequenceDesc>& sequences);

}  // namespace datawriter
