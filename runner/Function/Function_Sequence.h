#pragma once
// The sequence built-ins, registered in three runs in their places among the resource group's
// rows. The argument readers serve every built-in that takes a sequence or a track.
#include "runner/Object/ScriptRef.h"

class CSequence;
class CSequenceBaseTrack;

// A sequence object, a sequence's exact name or its index; null for an object of another kind
// and for a name or index that names nothing.
CSequence* Sequence_FromArgument(RValue* value);
// A track object or a track id; null for an object of another kind or an unknown id.
CSequenceBaseTrack* SequenceTrack_FromArgument(RValue* value);

void Sequence_AddReadRows();
void Sequence_AddMakeRows();
void Sequence_AddConstructorRows();
