#pragma once
// The audio library's pending error, logged and never raised.

// Logs "OpenAL error: %d (%s)\n" (or without a label) when the library reports a code; returns it.
int Audio_CheckError(const char* label);
