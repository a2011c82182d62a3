#pragma once
// The saved-game records of instances and globals. An instance's saved form can be read without
// making an instance: a saved game is checked whole before any of it reaches the running game.

class CInstance;
class IBuffer;

void Instance_Serialise(CInstance* instance, IBuffer* buffer);
// False on a truncated or damaged record.
bool Instance_Deserialise(CInstance* instance, IBuffer* buffer, bool addToObjectLists);
// False on a truncated or damaged record (Instance_Deserialise refuses the same); the buffer's
// position ends past what was read.
bool Instance_CheckSaved(IBuffer* buffer);

// The saved state of the globals (written and read with the other saved-game records).
void Variable_SaveGlobals(IBuffer* buffer);
// False (after raising "Save game format has changed" for a different global count) when the
// state does not fit this game.
bool Variable_LoadGlobals(IBuffer* buffer);
// Reads the same block and answers the same without touching the globals.
bool Variable_CheckGlobals(IBuffer* buffer);
