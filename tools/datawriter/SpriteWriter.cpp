/*
 * Turns sprite descriptions into records of either the plain or the extended form. Record writes
 * the shared head, then the body, which is frames and masks for bitmap sprites and ready-made
 * bytes for other kinds. A sequence and nine-slice data follow the body, and their offsets are
 * patched into words reserved in the head. Failed checks throw, some of them after part of the
 * record is out, so the writer's output is not usable after an exception.
 */
#include "tools/datawriter/SpriteWriter.h"

#include <bit>
#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"
#include "tools/datawriter/TexturePacker.h"

namespace datawriter {

namespace {

// With countFirst the frame count opens the body, for records whose head does not give it. The
// mask count is written either way, even when it is 0.
void BitmapBody(DataWriter& w, const SpriteDesc& s, bool countFirst)
{
    if (countFirst) w.Word(uint32_t(s.frames.size()));
    for (uint32_t entry : s.frames) w.Word(entry);
    w.Word(uint32_t(s.masks.size()));
    const size_t maskBytes = size_t(DataFormat::SpriteMaskBytes(s.width, s.height));
    for (const auto& mask : s.masks) {
        // Masks carry no size of their own, so one of another length would shift all that follows
        // it.
        if (mask.size() != maskBytes) throw std::invalid_argument("WriteSprt: a mask of the wrong size: " + s.name);
        w.Bytes(mask.data(), mask.size());
    }
    // Padding comes once after the last mask; the masks themselves are packed without gaps.
    w.Align4();
}

void Record(DataWriter& w, const SpriteDesc& s, bool newFormat)
{
    using namespace DataFormat;
    const uint32_t record = w.Here();
    // Fields are written in file order; each lands where the layout puts it.
    const auto field = [&](size_t at, int32_t v) {
        // A logic_error means this code and the layout disagree; a description that cannot be
        // written throws invalid_argument instead.
        if (w.Here() - record != at) throw std::logic_error("WriteSprt: field place");
        w.Int(v);
    };
    w.StringRef(s.name);
    field(SPRITE_WIDTH, s.width);
    field(SPRITE_HEIGHT, s.height);
    field(SPRITE_BOX_LEFT, s.bboxLeft);
    field(SPRITE_BOX_RIGHT, s.bboxRight);
    field(SPRITE_BOX_BOTTOM, s.bboxBottom);
    field(SPRITE_BOX_TOP, s.bboxTop);
    field(SPRITE_TRANSPARENT, s.transparent);
    field(SPRITE_SMOOTH, s.smooth);
    field(SPRITE_PRELOAD, s.preload);
    field(SPRITE_BOX_MODE, s.bboxMode);
    field(SPRITE_COLLISION, s.collisionKind);
    field(SPRITE_X_ORIGIN, s.xOrigin);
    field(SPRITE_Y_ORIGIN, s.yOrigin);
    if (!s.extended) {
        if (!s.kindBody.empty() || !s.sequence.empty() || s.sequenceRecord || s.nineSlice)
            throw std::invalid_argument("WriteSprt: the plain form holds frames and masks only: " + s.name);
        // A 0 in the head moves the count into the body in the newer format. Three frames with
        // zeroCountWord give 0 in the head and 3 at the start of the body; without it the head
        // says 3 and the body starts with the entries. An older record with 0 goes straight on to
        // its mask count.
        const bool zero = s.zeroCountWord || s.frames.empty();
        if (zero && !newFormat && !s.frames.empty())
            throw std::invalid_argument("WriteSprt: an older-format plain record with count 0 has no frames: " + s.name);
        field(SPRITE_FRAME_COUNT, zero ? 0 : int32_t(s.frames.size()));
        BitmapBody(w, s, zero && newFormat);
        return;
    }
    if (s.version < 1 || s.version > SPRITE_NEWEST_VERSION) throw std::invalid_argument("WriteSprt: versions are 1 to 3: " + s.name);
    const bool hasSequence = !s.sequence.empty() || s.sequenceRecord;
    if (!newFormat && (hasSequence || s.nineSlice))
        throw std::invalid_argument("WriteSprt: sequences and nine-slice data need a newer-format file: " + s.name);
    if ((hasSequence && s.version < SPRITE_SEQUENCE_SINCE) || (s.nineSlice && s.version < SPRITE_NINE_SLICE_SINCE))
        throw std::invalid_argument("WriteSprt: the version has no place for that: " + s.name);
    // The marker stands where a plain record has its frame count, which is how the two forms are
    // told apart.
    field(SPRITE_FRAME_COUNT, SPRITE_EXTENDED);
    field(SPRITE_VERSION, s.version);
    field(SPRITE_KIND, s.kind);
    if (newFormat) {
        field(SPRITE_SPEED, std::bit_cast<int32_t>(s.playbackSpeed));
        field(SPRITE_SPEED_TYPE, s.playbackSpeedType);
        // The version decides whether these words exist, not whether the sprite has the data. They
        // stay 0 if nothing is appended below.
        if (s.version >= SPRITE_SEQUENCE_SINCE) field(SPRITE_SEQUENCE, 0);
        if (s.version >= SPRITE_NINE_SLICE_SINCE) field(SPRITE_NINE_SLICE, 0);
    }
    // The body's start depends on both format and version, so this confirms that the optional
    // words above match what the layout computes.
    if (w.Here() - record != SpriteBodyOffset(newFormat, s.version)) throw std::logic_error("WriteSprt: body place");
    if (s.kind == SPRITE_BODY_BITMAP) {
        // An older-format extended record keeps frame count 0: no frame list.
        if (!newFormat && !s.frames.empty())
            throw std::invalid_argument("WriteSprt: an older-format extended record has no frames: " + s.name);
        // The head holds the marker instead of a count, so a newer-format body must open with its
        // own frame count.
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
        // The offset points at the skipped words, not at the sequence record behind them, so it
        // has to be taken before they are written.
        w.PatchWord(record + SPRITE_SEQUENCE, w.Here());
        for (size_t i = 0; i < SPRITE_SEQUENCE_SKIPPED / 4; ++i) w.Word(0);
        if (s.sequenceRecord)
            WriteSequenceRecord(w, *s.sequenceRecord);
        else
            w.Bytes(s.sequence.data(), s.sequence.size());
        w.Align4();
    }
    if (s.nineSlice) {
        const NineSliceDesc& n = *s.nineSlice;
        // Serves both as the patched offset and as the base for the places below, which count from
        // this block and not from the sprite record.
        const uint32_t at = w.Here();
        w.PatchWord(record + SPRITE_NINE_SLICE, at);
        const auto slice = [&](size_t place, int32_t v) {
            if (w.Here() - at != place) throw std::logic_error("WriteSprt: nine-slice field place");
            w.Int(v);
        };
        slice(NINE_SLICE_LEFT, n.left);
        slice(NINE_SLICE_TOP, n.top);
        slice(NINE_SLICE_RIGHT, n.right);
        slice(NINE_SLICE_BOTTOM, n.bottom);
        slice(NINE_SLICE_ENABLED, n.enabled);
        // The tile modes are consecutive words, so mode 2 lies 8 bytes after the first.
        for (size_t i = 0; i < NINE_SLICE_TILE_MODE_COUNT; ++i) slice(NINE_SLICE_TILE_MODES + 4 * i, n.tileModes[i]);
    }
}

}  // namespace

void WriteSprt(DataWriter& w, const std::vector<SpriteDesc>& sprites, bool newFormat)
{
    w.BeginChunk(DataFormat::CHUNK_SPRT.text);
    // The format flag holds for the whole chunk, while plain or extended form is chosen for each
    // sprite.
    SlotTable(w, sprites, [&](const auto& item) { Record(w, item, newFormat); });
    w.EndChunk();
}

}  // namespace datawriter
