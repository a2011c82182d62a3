#pragma once
// Result codes of the graphics device layer. The values are the HRESULTs the engine's
// graphics code logs and compares, so its error texts read the same on every platform.
#include <cstdint>

using GfxResult = int32_t;

inline constexpr GfxResult GFX_OK = 0;
inline constexpr GfxResult GFX_E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr GfxResult GFX_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
inline constexpr GfxResult GFX_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr GfxResult GFX_ERROR_INVALID_CALL = static_cast<int32_t>(0x887A0001u);
inline constexpr GfxResult GFX_ERROR_NOT_FOUND = static_cast<int32_t>(0x887A0002u);
inline constexpr GfxResult GFX_ERROR_UNSUPPORTED = static_cast<int32_t>(0x887A0004u);
inline constexpr GfxResult GFX_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
inline constexpr GfxResult GFX_ERROR_DEVICE_HUNG = static_cast<int32_t>(0x887A0006u);
inline constexpr GfxResult GFX_ERROR_DEVICE_RESET = static_cast<int32_t>(0x887A0007u);
inline constexpr GfxResult GFX_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<int32_t>(0x887A0022u);
// A success code: the output is hidden, nothing was shown.
inline constexpr GfxResult GFX_STATUS_OCCLUDED = static_cast<int32_t>(0x087A0001u);

inline constexpr bool GfxSucceeded(GfxResult r) { return r >= 0; }
inline constexpr bool GfxFailed(GfxResult r) { return r < 0; }
