// Untrusted SEQN and TMLN chunks through their readers: whatever the counts, offsets and type
// names say, the readers stay inside the file; every track a sequence holds is entered in the
// track table under its id and linked to its parent; parameter tracks evaluate; every time
// line's moments ascend; and freeing leaves no track, sequence or time line behind.
// Input: bit 0 of byte 2 picks the reader (0: SEQN, 1: TMLN); bytes 0 and 1 (little-endian)
// pick where the chunk body starts; the whole input is the data file.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "runner/Platform/Console.h"
#include "tests/fuzz/FuzzObjects.h"
#include "tests/fuzz/FuzzSupport.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

using fuzz::Check;
using fuzz::QuietConsole;

// Keeps each input's evaluation small; the readers are what is under test.
constexpr int32_t kMostKeys = 64;

void CheckTracks(CSequenceBaseTrack* first, CSequenceBaseTrack* parent, int depth)
{
    Check(depth < 64);
    for (CSequenceBaseTrack* track = first; track; track = track->next) {
        Check(track->parent == parent);
        CSequenceBaseTrack** entered = g_TrackTable->Find(track->trackId);
        Check(entered && *entered == track);
        (void)track->GetLinkedTrack();
        const int32_t keys = track->GetKeyframeCount();
        Check(keys >= 0);
        if (track->type == SEQUENCE_TRACK_REAL && keys <= kMostKeys && track->ownedCurveCount == 0) {
            auto* real = static_cast<CSequenceRealTrack*>(track);
            float value = 0;
            for (float at : {0.0f, 1.5f, 30.0f}) (void)real->Evaluate(0, at, 60, &value);
        }
        CheckTracks(track->firstSubTrack, track, depth + 1);
    }
}

void CheckSequences()
{
    for (int32_t i = 0; i < g_SequenceTable.capacity; ++i) {
        CSequence* sequence = Sequence_Get(i);
        if (sequence) CheckTracks(sequence->firstTrack, nullptr, 0);
    }
}

void CheckTimeLines()
{
    for (int32_t i = 0; i < TimeLine_GetCount(); ++i) {
        const CTimeLine* line = TimeLine_Get(i);
        if (!line) continue;
        for (int32_t m = 1; m < line->GetCount(); ++m) Check(line->GetTime(m - 1) < line->GetTime(m));
        (void)TimeLine_GetName(i);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietConsole quiet;
    g_ReleaseLog = &quiet;
    // No collector runs here: objects are deleted as they leave their tables.
    GC_SetManagesEngineObjects(false);
    Sequence_MakeTables();
    if (size < 8) return 0;
    const size_t bodyOffset = (size_t(data[0]) | size_t(data[1]) << 8) % size;
    const uint8_t* body = data + bodyOffset;
    const size_t bodySize = size - bodyOffset;
    // What a sequence made besides its tables' entries (its stores' property accessors) is
    // the collector's to free; none runs here, so it goes after each input.
    const std::vector<QBObjectBase*> before = fuzz::TableNow();
    if ((data[2] & 1) == 0) {
        Sequence_BeginDataFile();
        // A failed load leaves what it read for the game's release, as a failed start-up does.
        if (SEQN_Load(body, bodySize, data, size)) CheckSequences();
        Sequence_FreeAll();
        Check(Track_CountLive() == 0);
    } else {
        TimeLine_Init();
        if (TMLN_Load(body, bodySize, data, size)) CheckTimeLines();
        TimeLine_FreeAll();
        Check(TimeLine_GetCount() == 0);
    }
    fuzz::DeleteMadeSince(before);
    return 0;
}
