// The SEQN and TMLN chunks in a listing: sequences with their message keys, tracks (keys and
// sub-tracks indented under their track), event functions and moments; time lines with their
// moments' code.
#include <cstring>
#include <string>

#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

namespace project {

using namespace DataFormat;

namespace {

// Tracks nest by recursion and the nesting comes from the data, so a limit guards the stack.
// Depths 0 to 64 are accepted; a call at depth 65 fails and the whole record is reported as
// damaged.
constexpr int kMaxTrackDepth = 64;

// Reads a sequence record word by word; the first read past the file marks it damaged.
class SequenceCursor {
public:
    SequenceCursor(ListingContext& c, uint64_t at) : m_c(c), m_at(at) {}

    // heading: "sequence 3", or the embedding record's word for it.
    bool Record(const std::string& heading);

private:
    // Moves on only after a successful read, so a failed read leaves the position where it was.
    // Callers pass the failure straight up, and nothing more of the record is read.
    bool Word(uint32_t* out)
    {
        if (!m_c.r.U32(m_at, out)) return false;
        m_at += 4;
        return true;
    }
    bool Words(uint32_t* out, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!Word(&out[i])) return false;
        return true;
    }
    // Copies the bits rather than converting the number: the word 0x3F800000 comes out as 1.0, not
    // as 1065353216.
    float Real(uint32_t w) const
    {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    bool Curve();
    // A curve inside a track record has extra leading bytes that are stepped over unlisted. The
    // range is checked first, so the position never passes the end of the file here.
    bool EmbeddedCurve()
    {
        if (!m_c.r.Has(m_at, CURVE_EMBEDDED_SKIPPED)) return false;
        m_at += CURVE_EMBEDDED_SKIPPED;
        return Curve();
    }
    bool EventKeys(const char* what, bool moments);
    bool Track(int depth);

    ListingContext& m_c;
    uint64_t m_at;
};

// The parts carry no offsets of their own: each starts where the one before it stopped. The order
// head, message keys, tracks, event functions, moments is therefore the file's order, and a part
// that reads one word too few or too many shifts everything after it.
bool SequenceCursor::Record(const std::string& heading)
{
    uint32_t h[SEQUENCE_HEAD_BYTES / 4];
    if (!Words(h, SEQUENCE_HEAD_BYTES / 4)) return false;
    // The field constants are byte offsets while the head is held as words, so offset 8 is h[2].
    const auto field = [&](size_t at) { return h[at / 4]; };
    m_c.Line("  %s %s: length %g, speed %g %s, playback %d, origin (%d, %d), volume %g", heading.c_str(),
             m_c.Text(field(SEQUENCE_NAME)).c_str(), double(Real(field(SEQUENCE_LENGTH))),
             double(Real(field(SEQUENCE_SPEED))), field(SEQUENCE_SPEED_TYPE) == 0 ? "per second" : "per game frame",
             int32_t(field(SEQUENCE_LOOP_MODE)), int32_t(field(SEQUENCE_X_ORIGIN)), int32_t(field(SEQUENCE_Y_ORIGIN)),
             double(Real(field(SEQUENCE_VOLUME))));
    if (!EventKeys("message", false)) return false;
    uint32_t tracks;
    if (!Word(&tracks)) return false;
    // The count needs no limit of its own: each track reads at least a head, so a count that is
    // too large ends at the first read past the file.
    for (uint32_t t = 0; t < tracks; ++t)
        if (!Track(0)) return false;
    uint32_t functions;
    if (!Word(&functions)) return false;
    for (uint32_t f = 0; f < functions; ++f) {
        uint32_t e[SEQUENCE_EVENT_FUNCTION_BYTES / 4];
        if (!Words(e, SEQUENCE_EVENT_FUNCTION_BYTES / 4)) return false;
        m_c.Line("    event function %d: %s", int32_t(e[0]), m_c.Text(e[1]).c_str());
    }
    return EventKeys("moment", true);
}

// Both kinds share the key head and the channel number and count; only what follows the count
// differs. One line is printed for each channel, so a key without channels prints nothing.
bool SequenceCursor::EventKeys(const char* what, bool moments)
{
    uint32_t keys;
    if (!Word(&keys)) return false;
    for (uint32_t k = 0; k < keys; ++k) {
        uint32_t h[KEY_HEAD_BYTES / 4];
        if (!Words(h, KEY_HEAD_BYTES / 4)) return false;
        for (uint32_t ch = 0; ch < h[KEY_CHANNEL_COUNT / 4]; ++ch) {
            uint32_t channel, n;
            if (!Word(&channel) || !Word(&n)) return false;
            std::string line;
            if (moments) {
                uint32_t name = 0;
                // The name word is present only when the count is not 0. Reading it regardless
                // would swallow the start of the next channel or key.
                if (n != 0 && !Word(&name)) return false;
                line = " " + m_c.Text(name);
            } else {
                // Each text takes one word, so a file of 4000 bytes cannot hold more than 1000. A
                // larger count is refused before the line starts to grow.
                if (n > m_c.r.Size() / 4) return false;
                for (uint32_t t = 0; t < n; ++t) {
                    uint32_t text;
                    if (!Word(&text)) return false;
                    line += " " + m_c.Text(text);
                }
            }
            m_c.Line("    %s at %g length %g: channel %d%s", what, double(Real(h[KEY_TIME / 4])),
                     double(Real(h[KEY_LENGTH / 4])), int32_t(channel), line.c_str());
        }
    }
    return true;
}

// Steps over the curve without listing it, since only the position after it matters to the caller.
// The fourth word of each channel's head is its number of points. It is widened to 64 bits before
// the multiplication, so a huge count fails the range check instead of wrapping to a small size.
bool SequenceCursor::Curve()
{
    uint32_t channels;
    if (!Word(&channels)) return false;
    for (uint32_t k = 0; k < channels; ++k) {
        uint32_t h[4];
        if (!Words(h, 4) || !m_c.r.Has(m_at, uint64_t(h[3]) * CURVE_POINT_BYTES)) return false;
        m_at += uint64_t(h[3]) * CURVE_POINT_BYTES;
    }
    return true;
}

// Reads one track in file order: head, tags, owned resources, sub-tracks, then its own keys. The
// keys come after the whole sub-track tree, so in the listing they appear below the sub-tracks as
// well.
bool SequenceCursor::Track(int depth)
{
    if (depth > kMaxTrackDepth) return false;
    uint32_t h[TRACK_HEAD_BYTES / 4];
    if (!Words(h, TRACK_HEAD_BYTES / 4)) return false;
    const auto field = [&](size_t at) { return h[at / 4]; };
    const std::string indent(size_t(4 + depth * 2), ' ');
    std::string tags;
    for (uint32_t t = 0; t < field(TRACK_TAG_COUNT); ++t) {
        uint32_t kind, linked;
        if (!Word(&kind)) return false;
        // A link tag is one word longer than the others, which consist of their kind alone. An
        // unknown kind is taken to have no further word.
        if (int32_t(kind) == TRACK_TAG_KIND_LINK) {
            if (!Word(&linked)) return false;
            tags += ", link to track " + std::to_string(int32_t(linked));
        } else {
            tags += int32_t(kind) == TRACK_TAG_KIND_INVISIBLE ? ", invisible"
                    : int32_t(kind) == TRACK_TAG_KIND_DISABLE ? ", disabled"
                                                               : ", tag " + std::to_string(int32_t(kind));
        }
    }
    // The number is taken before the sub-tracks are read, so a parent comes before its children.
    // The counter lives in the context and is not reset here, so numbering runs on from one
    // sequence to the next.
    m_c.Line("%strack %d %s %s: sub-type %d, traits %d%s%s", indent.c_str(), m_c.nextTrack++,
             m_c.Text(field(TRACK_TYPE_NAME)).c_str(), m_c.Text(field(TRACK_NAME)).c_str(),
             int32_t(field(TRACK_SUB_TYPE)), int32_t(field(TRACK_TRAITS)), field(TRACK_APPLIED_ONCE) ? ", applied once" : "",
             tags.c_str());
    for (uint32_t k = 0; k < field(TRACK_RESOURCE_COUNT); ++k) {
        uint32_t resource;
        if (!Word(&resource)) return false;
        m_c.Line("%s  owns %s", indent.c_str(), m_c.Text(resource).c_str());
        const char* type = nullptr;
        // Only an owned curve has data after its type name. For other names, or one that can't be
        // read, the next resource is taken to follow at once.
        if (!m_c.r.Text(resource, &type) || !type || std::strcmp(type, OWNED_CURVE_TYPE) != 0) continue;
        if (!EmbeddedCurve()) return false;
    }
    for (uint32_t k = 0; k < field(TRACK_SUB_TRACK_COUNT); ++k)
        if (!Track(depth + 1)) return false;
    const char* typeName = nullptr;
    const TrackType* type = m_c.r.Text(field(TRACK_TYPE_NAME), &typeName) ? FindTrackType(typeName) : nullptr;
    const TrackKeys kinds = type ? type->keys : TrackKeys::NONE;
    // A track of unknown type counts as having no key block, so reading resumes right here with
    // the next track.
    if (kinds == TrackKeys::NONE) return true;
    const bool real = kinds == TrackKeys::REAL, colour = kinds == TrackKeys::COLOUR;
    // The key block starts on a word.
    m_at = (m_at + 3) & ~uint64_t(3);
    uint32_t interpolation = 0, keys;
    // Only real and colour tracks store an interpolation word ahead of the key count; for the
    // others the first word is the count itself.
    if ((real || colour) && !Word(&interpolation)) return false;
    if (!Word(&keys)) return false;
    m_c.Line("%s  %u keys%s", indent.c_str(), keys,
             real || colour ? (", interpolation " + std::to_string(int32_t(interpolation))).c_str() : "");
    for (uint32_t k = 0; k < keys; ++k) {
        uint32_t kh[KEY_HEAD_BYTES / 4];
        if (!Words(kh, KEY_HEAD_BYTES / 4)) return false;
        std::string line;
        for (uint32_t ch = 0; ch < kh[KEY_CHANNEL_COUNT / 4]; ++ch) {
            uint32_t channel, v[3];
            if (!Word(&channel) || !Word(&v[0])) return false;
            line += " [channel " + std::to_string(int32_t(channel));
            char value[64];
            if (real || colour) {
                // Real and colour channels have two more words: a flag for a curve stored in place
                // and a curve index, negative for none. The words 0x3F000000, 0, 3 print as " 0.5
                // curve 3".
                if (!Words(&v[1], 2)) return false;
                if (real)
                    std::snprintf(value, sizeof value, " %g", double(Real(v[0])));
                else
                    std::snprintf(value, sizeof value, " #%08X", v[0]);
                line += value;
                if (int32_t(v[2]) >= 0) line += " curve " + std::to_string(int32_t(v[2]));
                // The curve's bytes follow immediately, so they must be skipped before the next
                // channel is read.
                if (v[1]) {
                    if (!EmbeddedCurve()) return false;
                    line += " own curve";
                }
            } else if (kinds == TrackKeys::TEXT) {
                line += " " + m_c.Text(v[0]);
            } else {
                line += " " + std::to_string(int32_t(v[0]));
                if (kinds == TrackKeys::AUDIO) {
                    if (!Words(&v[1], 2)) return false;
                    line += " emitter " + std::to_string(int32_t(v[1])) + " mode " + std::to_string(int32_t(v[2]));
                }
            }
            line += "]";
        }
        m_c.Line("%s  key at %g length %g%s%s:%s", indent.c_str(), double(Real(kh[KEY_TIME / 4])),
                 double(Real(kh[KEY_LENGTH / 4])), kh[KEY_STRETCHED / 4] ? ", stretched" : "",
                 kh[KEY_DISABLED / 4] ? ", disabled" : "", line.c_str());
    }
    return true;
}

}  // namespace

// Lines printed before the damage stay in the listing, so it shows how far the record could be
// read.
void ListSequenceRecord(ListingContext& c, uint64_t at, const std::string& heading)
{
    if (!SequenceCursor(c, at).Record(heading)) c.Damaged("a sequence record runs past the file");
}

// Empty slots are listed too, which keeps the printed numbers equal to the table indices. Each
// record is found through its own entry, so damage in one does not stop the rest.
void ListSequences(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body + SEQUENCE_TABLE, end, &count)) return;
    c.Line("  %u sequences", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body + SEQUENCE_TABLE, i);
        if (rec == 0) {
            c.Line("  sequence %u: (none)", i);
            continue;
        }
        ListSequenceRecord(c, rec, "sequence " + std::to_string(i));
    }
}

void ListTimeLines(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u time lines", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  time line %u: (none)", i);
            continue;
        }
        uint32_t moments;
        // Checks the whole moment array at once, with a 64-bit product, before the loop relies on
        // the count.
        if (!c.r.U32(uint64_t(rec) + TIME_LINE_MOMENT_COUNT, &moments) ||
            !c.r.Has(uint64_t(rec) + TIME_LINE_MOMENTS, uint64_t(moments) * MOMENT_BYTES)) {
            c.Damaged("a time line record lies outside the file");
            continue;
        }
        c.Line("  time line %u %s: %u moments", i, c.Text(c.r.U32Or(rec + TIME_LINE_NAME)).c_str(), moments);
        for (uint32_t m = 0; m < moments; ++m) {
            const uint64_t at = uint64_t(rec) + TIME_LINE_MOMENTS + uint64_t(m) * MOMENT_BYTES;
            // Goes from the moment to its event, from there to the event's first action, and on to
            // that action's code index. A zero event or a failed read on the way is listed as "no
            // action".
            const uint32_t event = c.r.U32Or(at + MOMENT_EVENT);
            uint32_t action, code;
            if (event == 0 || !c.r.U32(uint64_t(event) + EVENT_FIRST_ACTION, &action) ||
                !c.r.U32(uint64_t(action) + ACTION_CODE_INDEX, &code)) {
                c.Line("    moment %d: no action", c.Int(at + MOMENT_STEP));
                continue;
            }
            c.Line("    moment %d: code %d", c.Int(at + MOMENT_STEP), int32_t(code));
        }
    }
}

}  // namespace project
