/*
 * Reads and clears OpenAL's pending error, logs it with any label given, and returns its code, 0
 * meaning none.
 */
#include "runner/Sound/Audio_Error.h"

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"

int Audio_CheckError(const char* label)
{
    const int code = int(alGetError());
    if (code == 0) return 0;
    if (label) g_ReleaseLog->Output("OpenAL error: %d (%s)\n", code, label);
    else g_ReleaseLog->Output("OpenAL error: %d\n", code);
    return code;
}
