// Untrusted input recordings: the header and the frame blocks of whatever bytes come (packed
// here as a file's would be), played until playback ends, never reading outside the buffer.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/InputPlayback.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Support/DS_Direct.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (fuzz::QuietReleaseLog(), IO_Init(), true);
    (void)ready;
    std::vector<uint8_t> packed(compressBound(uLong(size)));
    uLongf length = uLongf(packed.size());
    if (compress2(packed.data(), &length, data, uLong(size), 1) != Z_OK) return 0;
    InputPlayback_LoadPacked(packed.data(), length);
    InputPlayback_StartPlayback();
    // Flags that record nothing give blocks of no bytes, which play for as long as one lets them.
    for (size_t frame = 0; InputPlayback_IsPlaying() && frame <= size; ++frame) InputPlayback_PlayFrame();
    InputPlayback_Reset();
    int32_t number, map;
    while (Async_TakeEvent(&number, &map)) DsMap_Destroy(map);
    return 0;
}
