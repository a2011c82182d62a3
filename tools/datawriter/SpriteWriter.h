#pragma once
// The "SPRT" chunk: a slot table of sprite records in the plain form (frame count at 56) or the
// extended form (-1 at 56, then version and kind), with a bitmap body of TPAG entry offsets and
// packed masks, or a vector or skeletal body given as raw bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/SequenceWriter.h"

namespace datawriter {

constexpr int32_t SPRITE_BITMAP = DataFormat::SPRITE_BODY_BITMAP;
constexpr int32_t SPRITE_VECTOR = DataFormat::SPRITE_BODY_VECTOR;
constexpr int32_t SPRITE_SKELETAL = DataFormat::SPRITE_BODY_SKELETAL;

struct NineSliceDesc {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {};
};

struct SpriteDesc {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    // 1 precise, 2 rotated rectangle, anything else rectangle.
    int32_t collisionKind = 0;
    int32_t xOrigin = 0, yOrigin = 0;

    bool extended = false;
    // Extended form: 1 to 3; the sequence offset comes with 2 and the nine-slice offset with 3
    // (newer-format files only).
    int32_t version = 3;
    int32_t kind = SPRITE_BITMAP;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    // Plain form: write 0 at 56, so that a newer-format file gives the count before the frames.
    bool zeroCountWord = false;

    // Bitmap body: TPAG entry offsets (0: no entry) and packed masks (PackMask).
    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> masks;
    // Vector and skeletal bodies, as their readers lay them out.
    std::vector<uint8_t> kindBody;
    // The sequence record (written after the skipped word) as bytes, or as a description whose
    // tracks NumberTracks numbered before the SEQN chunk's; neither leaves the offset 0.
    std::vector<uint8_t> sequence;
    std::optional<SequenceDesc> sequenceRecord;
    std::optional<NineSliceDesc> nineSlice;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

// newFormat: the header's major version is 2 or more.
void WriteSprt(DataWriter& w, const std::vector<SpriteDesc>& sprites, bool newFormat);

using DataFormat::SpriteBodyOffset;

}  // namespace datawriter
