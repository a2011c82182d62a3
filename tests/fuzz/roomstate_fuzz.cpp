// Untrusted saved room state read back into a fresh room: whatever the counts and texts say,
// the reader stays inside the bytes and fails cleanly; what it accepts writes back to a state
// of the same size that it accepts again (instances may come back in another order: a depth
// that is not a number has no place in the depth order).
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/TestSupport/SaveStream.h"
#include "tests/fuzz/FuzzObjects.h"
#include "tests/fuzz/FuzzSupport.h"
#include "runner/Room/Room_Class.h"

namespace {

using fuzz::Check;

// Reads the bytes into a fresh room and, when accepted, writes it back.
bool ReadAndWrite(const uint8_t* data, size_t size, std::vector<uint8_t>* written)
{
    CRoom* room = Room_Create();
    SaveReader in(data, size);
    const bool ok = Room_Deserialise(room, &in, false);
    if (ok) {
        Check(room->tileCount >= 0 && room->tileCount <= room->tileCapacity);
        SaveWriter out;
        Room_Serialise(room, &out);
        written->assign(out.Data(), out.Data() + out.Size());
    }
    Room_Destroy(room);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QBObjectBase*> before = fuzz::TableNow();
    std::vector<uint8_t> first, second;
    if (ReadAndWrite(data, size, &first)) {
        Check(ReadAndWrite(first.data(), first.size(), &second));
        Check(first.size() == second.size());
    }
    fuzz::DeleteMadeSince(before);
    return 0;
}
