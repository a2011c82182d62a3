#pragma once
// A remembered look-up in the id-to-instance map: the instance one id found, good while the
// map has lost nothing since (a fresh map has a stamp no memo holds). The look-up itself is
// InstanceMap_FindRemembered.
#include <cstdint>

class CInstance;

struct InstanceLookupMemo {
    CInstance* instance = nullptr;
    uint64_t stamp = 0;
    int32_t id = -1;
};
