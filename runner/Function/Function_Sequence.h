#pragma once
// The sequence built-ins; their rows stand among the resource rows, in that group's order. The
// argument readers serve every built-in that takes a sequence or a track.
#include "runner/Object/ScriptRef.h"

class CSequence;
class CSequenceBaseTrack;

// A sequence object, a sequence's exact name or its index; null for an object of another kind
// and for a name or index that names nothing.
CSequence* Sequence_FromArgument(RValue* value);
// A track object or a track id; null for an object of another kind or an unknown id.
CSequenceBaseTrack* SequenceTrack_FromArgument(RValue* value);

#define SEQUENCE_BUILTIN_DECL(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
SEQUENCE_BUILTIN_DECL(F_SequenceLength)
SEQUENCE_BUILTIN_DECL(F_SequenceFps)
SEQUENCE_BUILTIN_DECL(F_SequenceLoopmode)
SEQUENCE_BUILTIN_DECL(F_SequenceName)
SEQUENCE_BUILTIN_DECL(F_SequenceGetLength)
SEQUENCE_BUILTIN_DECL(F_SequenceGetFps)
SEQUENCE_BUILTIN_DECL(F_SequenceGetLoopmode)
SEQUENCE_BUILTIN_DECL(F_SequenceGetName)
SEQUENCE_BUILTIN_DECL(F_SequenceGetTracks)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetName)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetType)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetAnimcurves)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetNumkeyframes)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetKeyframe)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackGetTracks)
SEQUENCE_BUILTIN_DECL(F_SequenceCreate)
SEQUENCE_BUILTIN_DECL(F_SequenceDestroy)
SEQUENCE_BUILTIN_DECL(F_SequenceGet)
SEQUENCE_BUILTIN_DECL(F_SequenceExists)
SEQUENCE_BUILTIN_DECL(F_SequenceKeyframeNew)
SEQUENCE_BUILTIN_DECL(F_SequenceKeyframedataNew)
SEQUENCE_BUILTIN_DECL(F_SequenceTrackNew)
SEQUENCE_BUILTIN_DECL(F_SequenceGetObjects)
SEQUENCE_BUILTIN_DECL(F_SequenceInstanceOverrideObject)
#undef SEQUENCE_BUILTIN_DECL
