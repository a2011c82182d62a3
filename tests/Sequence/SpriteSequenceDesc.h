#pragma once
// Data-file sprites whose frames a sequence of their own times, for the writer.
#include <string>
#include <utility>
#include <vector>

#include "tools/datawriter/SequenceWriter.h"
#include "tools/datawriter/SpriteWriter.h"

namespace spriteseq {

// keys frame keys of keyLength each, key k showing image k from k × keyLength; the sequence is
// as long as they are, runs at speed frames per second of game time, and carries one message
// key per (frame, text).
inline datawriter::SequenceDesc FramesSequence(int32_t keys, float keyLength, int32_t loopmode, float speed,
                                               const std::vector<std::pair<float, std::string>>& messages)
{
    using namespace datawriter;
    SequenceDesc s;
    s.name = "frames";
    s.loopmode = loopmode;
    s.playbackSpeed = speed;
    s.playbackSpeedType = 0;
    s.length = float(keys) * keyLength;
    TrackDesc track;
    track.typeName = "GMSpriteFramesTrack";
    track.name = "frames";
    for (int32_t k = 0; k < keys; ++k) {
        TrackKeyDesc key;
        key.key = float(k) * keyLength;
        key.length = keyLength;
        TrackKeyChannelDesc channel;
        channel.value = k;
        key.channels = {channel};
        track.keys.push_back(key);
    }
    s.tracks = {track};
    for (const auto& [frame, text] : messages) {
        EventChannelDesc channel;
        channel.messages = {text};
        s.messageKeys.push_back({frame, 0, {channel}});
    }
    return s;
}

// The sprite in the extended form that embeds the sequence, with its speed.
inline void Embed(datawriter::SpriteDesc& sprite, datawriter::SequenceDesc sequence)
{
    sprite.extended = true;
    sprite.version = 3;
    sprite.playbackSpeed = sequence.playbackSpeed;
    sprite.playbackSpeedType = sequence.playbackSpeedType;
    sprite.sequenceRecord = std::move(sequence);
}

}  // namespace spriteseq
