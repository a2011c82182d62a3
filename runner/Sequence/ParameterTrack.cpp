// Evaluation of real and colour tracks through their per-channel sample cache, the integral
// image-speed tracks need, and the image index of sprite-frames tracks.
#include <cmath>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sequence/Bisect.h"
#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/SequenceTrack.h"

namespace {

// Appends to the end of the row and keeps no order itself, so callers add points in the order
// lookups expect. The block doubles when full (capacity 0, 1, 2, 4, 8) and is reused when a
// rebuild sets count back to 0.
void AppendCachePoint(CSequenceParameterTrack::CacheRow& row, float position, float value)
{
    // A count of -1 marks a row that rebuilds pass over; without the reset the first point would
    // be written before the block.
    if (row.count < 0) row.count = 0;
    if (row.count == row.capacity) {
        const int32_t grown = row.capacity == 0 ? 1 : row.capacity * 2;
        row.samples = static_cast<CurveSample*>(MEM_REALLOC(row.samples, size_t(grown) * sizeof(CurveSample)));
        row.capacity = grown;
    }
    row.samples[row.count++] = {position, value};
}

// The cast is unchecked, so the payload must have passed OfTrack first. An embedded curve counts
// even when curveId is -1.
bool HasCurve(const CTrackKeyBase* payload)
{
    const auto* key = static_cast<const CCurveTrackKey*>(payload);
    return key->curveId != -1 || key->embeddedCurve != nullptr;
}

// A constant key's value for the row: the real value, or the colour byte / 255 (row 0 is
// alpha in the top byte, rows 1-3 red, green, blue from the low byte up).
float ConstantValue(const CTrackKeyBase* payload, int32_t row, bool colour)
{
    if (!colour) return static_cast<const CRealTrackKey*>(payload)->value;
    if (row < 0 || row > 3) return 0;
    // For colour 0xFF008040, row 0 shifts by 24 and gives 255 / 255 = 1, row 1 shifts by 0 and
    // gives 0x40 (64 / 255), row 2 shifts by 8 for 0x80, and row 3 shifts by 16 for 0.
    const uint32_t shift = row == 0 ? 24 : uint32_t(row - 1) * 8;
    return float((static_cast<const CColorTrackKey*>(payload)->colour >> shift) & 0xFF) / 255.0f;
}

// Scripts may put a payload of any kind into a keyframe: only this track's kind holds a value.
bool OfTrack(const CTrackKeyBase* payload, bool colour)
{
    return colour ? TrackKey_As<const CColorTrackKey>(payload) != nullptr
                  : TrackKey_As<const CRealTrackKey>(payload) != nullptr;
}

// The curve's samples over [key, key + span], values scaled.
void AppendCurve(CSequenceParameterTrack::CacheRow& row, const CCurveTrackKey* payload, int32_t channelIndex,
                 float key, float span, float scale)
{
    // An embedded curve wins over curveId, which is looked up only without one.
    CAnimCurve* curve = payload->embeddedCurve ? payload->embeddedCurve : AnimCurve_Get(payload->curveId);
    if (!curve) {
        g_ReleaseLog->Output("Could not find anim curve.\n");
        return;
    }
    if (curve->channelCount <= 0) return;
    // A curve with fewer channels than the track lends its last one: channel 3 of a two-channel
    // curve reads channel 1.
    CAnimCurveChannel* channel = curve->channels[channelIndex < curve->channelCount ? channelIndex : curve->channelCount - 1];
    if (!channel) return;
    // Samples are copied into the row, so a channel edited since its last sampling must be
    // resampled first or the cache would keep the old shape.
    if (AnimCurveChannel_SamplesStale(channel)) AnimCurveChannel_Rebuild(channel, false, true, true);
    // Sample x is a fraction of the span: with key 10 and span 20, a sample at 0.5 lands at frame
    // 20.
    for (int32_t i = 0; i < channel->sampleCount; ++i)
        AppendCachePoint(row, key + channel->samples[i].x * span, channel->samples[i].y * scale);
}

// Only a tag can link a track elsewhere: without tags the store is the track's own, found
// without the link walk and its virtual call (this runs after every edit anywhere).
CKeyFrameStore* StoreOfKind(CSequenceParameterTrack* track)
{
    return track->tags ? track->GetKeyframeStoreOfKind() : track->keyframeStore;
}

}  // namespace

// The rows sit in a raw reallocated block, so no destructor runs for them: each row's samples and
// index are freed by hand before the block.
CSequenceParameterTrack::~CSequenceParameterTrack()
{
    for (int32_t i = 0; i < rowCount; ++i) {
        MEM_FREE(rows[i].samples);
        SampleIndex_Free(&rows[i].index);
    }
    MEM_FREE(rows);
}

bool CSequenceParameterTrack::HasKeys()
{
    if (!IsEnabled()) return false;
    const CKeyFrameStore* store = GetKeyframeStoreOfKind();
    return store && store->count > 0;
}

// Rebuilds row r from the settled keyframes, in key order. A constant adds one point, or two when
// its value must be held over several frames; a curve adds its samples. A keyframe with nothing
// for this channel adds none, so the neighbouring points bridge it.
void CSequenceParameterTrack::BuildRow(int32_t r, float length, bool colour)
{
    if (r < 0) return;
    if (r >= rowCount) {
        // Growing copies the rows' bytes, so their sample blocks move along with them. The added
        // tail is raw memory and must be initialised before anything reads its count or pointers.
        rows = static_cast<CacheRow*>(MEM_REALLOC(rows, size_t(r + 1) * sizeof(CacheRow)));
        for (int32_t i = rowCount; i <= r; ++i) rows[i] = CacheRow{};
        rowCount = r + 1;
    }
    // Taken only after the growth above, which may move the block.
    CacheRow& row = rows[r];
    row.count = 0;
    // Linked tracks share the keys at the end of their chain.
    CKeyFrameStore* store = GetKeyframeStoreOfKind();
    if (!store) return;
    // The spans below come from the next keyframe's key, so the keys must be in order first.
    KeyframeStore_Settle(store);
    const float end = length + 1.0f;
    // A held colour closes one frame before its end, a real value right on it: key 10 with length
    // 5 gives points at 10 and 14 for colour, 10 and 15 for real.
    const float endOffset = colour ? 1.0f : 0.0f;
    const float scale = colour ? 1.0f / 255.0f : 1.0f;
    for (int32_t k = 0; k < store->count; ++k) {
        const Keyframe* keyframe = store->keyframes[k];
        CTrackKeyBase* payload = nullptr;
        if (keyframe->channels) {
            if (CTrackKeyBase** found = keyframe->channels->Find(r)) payload = *found;
        }
        if (!OfTrack(payload, colour)) {
            // Another channel's curve still shapes this one (its last channel if need be).
            CTrackKeyBase* first = Keyframe_FirstPayload(keyframe);
            // Only a curve is borrowed; a constant that belongs to another channel leaves this row
            // without a point.
            if (!OfTrack(first, colour) || !HasCurve(first)) continue;
            payload = first;
        }
        const bool last = k == store->count - 1;
        const float key = keyframe->key;
        // The 0 for the last keyframe is a filler: each use of next sits behind a test of last.
        const float next = last ? 0 : store->keyframes[k + 1]->key;
        if (!HasCurve(payload)) {
            const float value = ConstantValue(payload, r, colour);
            AppendCachePoint(row, key, value);
            if (!keyframe->stretch) {
                if (keyframe->length > 1) AppendCachePoint(row, key + keyframe->length - endOffset, value);
            } else if (last) {
                // The last stretching keyframe holds to one frame past the sequence: with length
                // 60 it closes at 61.
                if (end - key > 1) AppendCachePoint(row, end, value);
            } else if (key + 1 < next) {
                AppendCachePoint(row, next - endOffset, value);
            }
            continue;
        }
        // Curves run over whole frames: a length of 7.9 gives a span of 7.
        float span = std::trunc(keyframe->length);
        if (keyframe->stretch) {
            if (last) {
                if (end <= 0) continue;
                span = std::trunc(end - key);
            } else if (next > key) {
                // When the next keyframe shares this key there is no gap to fill, and the
                // keyframe's own length stays the span.
                span = std::trunc(next - key);
            }
        }
        AppendCurve(row, static_cast<const CCurveTrackKey*>(payload), r, key, span, scale);
    }
}

// Answers from the cached row, rebuilding it first when the row is empty or the store was edited.
// False means a null out, a negative row, or a row that has no points even after the rebuild.
bool CSequenceParameterTrack::RefreshAndEvaluate(int32_t r, float x, float length, float* out)
{
    if (!out || r < 0) return false;
    bool rebuild = r >= rowCount || rows[r].count == 0;
    // The global counter is tested first: while nothing has been edited anywhere, the store need
    // not be asked. refreshedStamp records when the store was last asked, modifiedStamp which of
    // its edits the rows contain.
    if (!rebuild && !CacheStamp_Holds(refreshedStamp, g_ModificationCounter)) {
        CKeyFrameStore* store = StoreOfKind(this);
        rebuild = store && store->IsModifiedSince(modifiedStamp);
        refreshedStamp = g_ModificationCounter;
    }
    if (rebuild) {
        // All rows share modifiedStamp, so they are rebuilt together; rebuilding r alone would
        // leave the others stale yet looking current. With 4 rows and r = 1 all 4 are visited,
        // with none and r = 2 rows 0 to 2.
        const int32_t rowsWanted = rowCount > r + 1 ? rowCount : r + 1;
        for (int32_t i = 0; i < rowsWanted; ++i)
            if (i >= rowCount || rows[i].count != -1) {
                // Building may move both the rows and their samples, so rows[i] is read again
                // afterwards and the index is made last, over the final samples.
                BuildEvaluationCache(i, length);
                if (i < rowCount) SampleIndex_Build(&rows[i].index, rows[i].samples, rows[i].count);
            }
        if (const CKeyFrameStore* store = StoreOfKind(this); store && store->modifiedStamp > modifiedStamp)
            modifiedStamp = store->modifiedStamp;
        cacheRebuilds += 1;
    }
    if (r >= rowCount || rows[r].count <= 0) return false;
    return LookUp(rows[r], x, out);
}

// Needs at least one sample. Positions outside the row take the nearest end's value; inside it,
// samples (10, 2) and (20, 4) at x = 15 give 3 with interpolation and 2 without.
bool CSequenceParameterTrack::LookUpUnindexed(const CacheRow& row, float x, float* out) const
{
    const int32_t n = row.count;
    const CurveSample* s = row.samples;
    if (x < s[0].x) {
        *out = s[0].y;
        return true;
    }
    if (x > s[n - 1].x) {
        *out = s[n - 1].y;
        return true;
    }
    // NaN lands past every sample (the bisection's answer).
    const int32_t mid = BisectSteady(0, n, [&](int32_t i) { return !(x < s[i].x); });
    // The last sample has no right neighbour to blend with; a position exactly on it, or NaN, ends
    // up there.
    if (interpolation != 0 && mid != n - 1) {
        const float width = s[mid + 1].x - s[mid].x;
        // Two samples at the same x would divide by zero; t = 0 takes the left one.
        const float t = width > 0 ? (x - s[mid].x) / width : 0;
        *out = (1 - t) * s[mid].y + t * s[mid + 1].y;
    } else {
        *out = s[mid].y;
    }
    return true;
}

bool CSequenceRealTrack::Evaluate(int32_t channel, float position, float length, float* out)
{
    if (!HasKeys()) return false;
    return EvaluateChannel(channel, position, length, out);
}

// All four channels must evaluate. The result is packed only after the loop, so a failure leaves
// out untouched.
bool CSequenceColorTrack::Evaluate(float position, float length, uint32_t* out)
{
    if (!out || !HasKeys()) return false;
    uint32_t bytes[4];
    for (int32_t c = 0; c < 4; ++c) {
        float value = 1.0f;
        if (!EvaluateChannel(c, position, length, &value)) return false;
        // The conversion truncates: 0.5 gives 127.5 and so byte 127.
        const float product = value * 255.0f;
        // At or below 0 is black: a curve overshooting below 0 must not wrap to full.
        bytes[c] = product <= 0 ? 0 : product >= 255.0f ? 255 : uint32_t(product);
    }
    *out = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
    return true;
}

// Area under row r between a and b, with the end samples' values held outside the row and a
// negative total given as 0. It reads the row as cached and does not refresh it, so an earlier
// evaluation must have built it.
bool CSequenceRealTrack::Integrate(int32_t r, float a, float b, float* out)
{
    if (!out || !HasKeys() || r < 0 || r >= rowCount || rows[r].count <= 0) return false;
    const CurveSample* s = rows[r].samples;
    const int32_t n = rows[r].count;
    if (b - a <= 0) {
        *out = 0;
        return true;
    }
    if (n == 1) {
        *out = (b - a) * s[0].y;
        return true;
    }
    double sum = 0;
    // The stretch before the first sample, cut at b: with the first sample at 10 and a = 4 it is 6
    // frames for b = 20, but 4 for b = 8.
    const float before = std::fmin(s[0].x, b) - a;
    if (before > 0) sum += double(before) * s[0].y;
    int32_t i = 1;
    for (; i < n; ++i) {
        const CurveSample& p = s[i - 1];
        const CurveSample& q = s[i];
        const float start = std::fmax(p.x, a);
        const float stop = std::fmin(q.x, b);
        if (stop > start) {
            const double width = double(stop) - start;
            if (interpolation != 0) {
                const double slope = q.x > p.x ? (double(q.y) - p.y) / (double(q.x) - p.x) : 0;
                const double atStart = p.y + slope * (double(start) - p.x);
                // Rectangle plus triangle: for samples (0, 0) and (10, 10) from 2 to 6, 2 * 4 +
                // 0.5 * 1 * 16 = 16.
                sum += atStart * width + 0.5 * slope * width * width;
            } else {
                sum += width * p.y;
            }
        }
        if (q.x >= b) break;
    }
    // Reached without a break only when b lies past the last sample, whose value then fills the
    // rest.
    if (i == n) {
        const float after = b - std::fmax(s[n - 1].x, a);
        if (after > 0) sum += double(after) * s[n - 1].y;
    }
    *out = sum > 0 ? float(sum) : 0;
    return true;
}

namespace {

// The range is half open, so at a shared border the later keyframe has the position. A stretching
// keyframe ignores its length and runs to the next key, or without end when it is last; the keys
// must be settled.
bool Covers(const CKeyFrameStore* store, int32_t k, float x)
{
    const Keyframe* keyframe = store->keyframes[k];
    if (x < keyframe->key) return false;
    if (!keyframe->stretch) return x < keyframe->key + keyframe->length;
    if (k == store->count - 1) return true;
    return x < store->keyframes[k + 1]->key;
}

bool FrameOf(const Keyframe* keyframe, float* image)
{
    const auto* payload = TrackKey_As<const CSpriteFramesTrackKey>(Keyframe_FirstPayload(keyframe));
    if (!payload) return false;
    *image = float(payload->imageIndex);
    return true;
}

}  // namespace

// Returns a fractional image index, or -1 when there is nothing to show. The image moves in a line
// from the covering keyframe's to the next one's.
float CSequenceSpriteFramesTrack::GetFrameAt(float x)
{
    CKeyFrameStore* store = GetKeyframeStoreOfKind();
    if (store) KeyframeStore_Settle(store);
    const int32_t n = store ? store->count : 0;
    if (n == 0) return -1;
    int32_t lo = 0, hi = n, mid = n / 2;
    while (lo != mid) {
        if (Covers(store, mid, x)) break;
        if (x < store->keyframes[mid]->key)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    // The search can stop on a keyframe that was never tested (with a single one the loop does not
    // run), so the cover test is repeated here.
    const int32_t r = Covers(store, mid, x) ? mid : -1;
    // Without a covering keyframe the next one is the first that starts after the position.
    int32_t q = r >= 0 ? r + 1 : 0;
    if (r < 0)
        while (q < n && store->keyframes[q]->key <= x) ++q;
    float imageR = 0, imageQ = 0;
    const bool hasQ = q < n && FrameOf(store->keyframes[q], &imageQ);
    // In a gap, or on a keyframe without a sprite-frames payload, the next keyframe's image shows
    // already.
    if (r < 0 || !FrameOf(store->keyframes[r], &imageR)) return hasQ ? imageQ : -1;
    const Keyframe* kr = store->keyframes[r];
    if (hasQ) {
        const float keyQ = store->keyframes[q]->key;
        // With keys 0 and 10 and images 0 and 5, position 4 gives 2.
        return imageR + (x - kr->key) / (keyQ - kr->key) * (imageQ - imageR);
    }
    // With no next image, the index rises by one per keyframe length: image 3 at key 10 with
    // length 4 gives 3.5 at 12, and a stretching keyframe goes on to 5 at 18.
    const float width = kr->length != 0 ? kr->length : 1.0f;
    return imageR + (x - kr->key) / width;
}
