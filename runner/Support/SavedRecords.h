#pragma once
// An instance's saved form read without making an instance: a saved game is checked whole
// before any of it reaches the running game.

class IBuffer;

// False on a truncated or damaged record (CInstance::Deserialise refuses the same); the buffer's
// position ends past what was read.
bool Instance_CheckSaved(IBuffer* buffer);
