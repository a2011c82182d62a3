#include "tools/datawriter/SpriteWriter.h"

#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"
#include "tools/datawriter/TexturePacker.h"

namespace datawriter {

namespace {

void BitmapBody(DataWriter& w, const SpriteDesc& s, bool countFirst)
{
    if (countFirst) w.Word(uint32_t(s.frames.size()));
    for (uint32_t entry : s.frames) w.Word(entry);
    w.Word(uint32_t(s.masks.size()));
    const size_t maskBytes = MaskRowBytes(s.width) * size_t(s.height);
    for (const auto& mask : s.masks) {
        if (mask.size() != maskBytes) throw std::invalid_argument("WriteSprt: a mask of the wrong size: " + s.name);
        w.Bytes(mask.data(), mask.size());
    }
    w.Align4();
}

void Record(DataWriter& w, const SpriteDesc& s, bool newFormat)
{
    const uint32_t record = w.Here();
    w.StringRef(s.name);
    for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop, int32_t(s.transparent),
                      int32_t(s.smooth), int32_t(s.preload), s.bboxMode, s.collisionKind, s.xOrigin, s.yOrigin})
        w.Int(v);
    if (!s.extended) {
        if (!s.kindBody.empty() || !s.sequence.empty() || s.sequenceRecord || s.nineSlice)
            throw std::invalid_argument("WriteSprt: the plain form holds frames and masks only: " + s.name);
        const bool zero = s.zeroCountWord || s.frames.empty();
        if (zero && !newFormat && !s.frames.empty())
            throw std::invalid_argument("WriteSprt: an older-format plain record with count 0 has no frames: " + s.name);
        w.Word(zero ? 0u : uint32_t(s.frames.size()));
        BitmapBody(w, s, zero && newFormat);
        return;
    }
    if (s.version < 1 || s.version > 3) throw std::invalid_argument("WriteSprt: versions are 1 to 3: " + s.name);
    const bool hasSequence = !s.sequence.empty() || s.sequenceRecord;
    if (!newFormat && (hasSequence || s.nineSlice))
        throw std::invalid_argument("WriteSprt: sequences and nine-slice data need a newer-format file: " + s.name);
    if ((hasSequence && s.version < 2) || (s.nineSlice && s.version < 3))
        throw std::invalid_argument("WriteSprt: the version has no place for that: " + s.name);
    w.Int(-1);
    w.Int(s.version);
    w.Int(s.kind);
    uint32_t sequenceAt = 0, nineSliceAt = 0;
    if (newFormat) {
        w.Float(s.playbackSpeed);
        w.Int(s.playbackSpeedType);
        if (s.version >= 2) sequenceAt = w.Word(0);
        if (s.version >= 3) nineSliceAt = w.Word(0);
    }
    if (w.Here() - record != SpriteBodyOffset(newFormat, s.version)) throw std::logic_error("WriteSprt: body place");
    if (s.kind == SPRITE_BITMAP) {
        // An older-format extended record keeps frame count 0: no frame list.
        if (!newFormat && !s.frames.empty())
            throw std::invalid_argument("WriteSprt: an older-format extended record has no frames: " + s.name);
        BitmapBody(w, s, newFormat);
    } else {
        if (!s.frames.empty() || !s.masks.empty())
            throw std::invalid_argument("WriteSprt: frames and masks belong to bitmap sprites: " + s.name);
        w.Bytes(s.kindBody.data(), s.kindBody.size());
        w.Align4();
    }
    if (!s.sequence.empty() && s.sequenceRecord)
        throw std::invalid_argument("WriteSprt: a sequence as bytes or as a record, not both: " + s.name);
    if (!s.sequence.empty() || s.sequenceRecord) {
        w.PatchWord(sequenceAt, w.Here());
        w.Word(0);
        if (s.sequenceRecord)
            WriteSequenceRecord(w, *s.sequenceRecord);
        else
            w.Bytes(s.sequence.data(), s.sequence.size());
        w.Align4();
    }
    if (s.nineSlice) {
        const NineSliceDesc& n = *s.nineSlice;
        w.PatchWord(nineSliceAt, w.Here());
        for (int32_t v : {n.left, n.top, n.right, n.bottom, int32_t(n.enabled)}) w.Int(v);
        for (int32_t mode : n.tileModes) w.Int(mode);
    }
}

}  // namespace

void WriteSprt(DataWriter& w, const std::vector<SpriteDesc>& sprites, bool newFormat)
{
    w.BeginChunk(DataFormat::CHUNK_SPRT.text);
    SlotTable(w, sprites, [&](const auto& item) { Record(w, item, newFormat); });
    w.EndChunk();
}

}  // namespace datawriter
