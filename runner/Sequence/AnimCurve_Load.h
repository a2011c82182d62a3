#pragma once
// The "ACRV" chunk reader: the data file's animation curves into the curve table.
#include <cstddef>
#include <cstdint>

// Fails the load, naming the chunk, when a count or reference lies outside the image.
bool ACRV_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);

class CAnimCurve;
// A curve embedded in a sequence record at *at: {an unread word; channel count; channels}.
// owned: it joins the curve table; otherwise it stands alone (a key's own curve). Null after
// a load failure naming chunk; on success *at lies past the curve.
CAnimCurve* AnimCurve_LoadEmbedded(const uint8_t* file, size_t fileSize, uint64_t* at, bool owned, const char* chunk);
