/*
 * Reads the options block into g_Options. Options_Load tells the two layouts apart by the sign of
 * the first word, checks the sizes before it changes anything, fills switches and fields through
 * the matching layout function, and walks the constants table last. Texts are stored as offsets
 * into the whole data file and resolved through DataFile. Options_SetInAWindow has to be called
 * before the load, since the override is applied during it.
 */
#include "runner/Option/Option_Main.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Platform/Timing.h"
#include "runner/Support/LoadSave.h"

using namespace DataFormat;

namespace {
bool s_inAWindow = false;

// The switches that the block carries; the others are never read from it.
constexpr uint64_t kReadBits = 0x7Full | (0x7FFull << 8) | (0x3Full << 20) | (3ull << 27);
constexpr uint64_t kBit23 = 1ull << OPTIONS_OLD_SWITCH_23.bit;

// Copied with memcpy because the field need not lie on an 8-byte boundary; the bytes are taken in
// the machine's own order.
uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

struct DataFile {
    const uint8_t* base;
    size_t size;

    // Null for offset 0, an offset outside the file, or a text that runs off its end.
    const char* Text(int32_t offset) const
    {
        if (!base || offset <= 0 || size_t(offset) >= size) return nullptr;
        const uint8_t* start = base + offset;
        // The search stops at the end of the file, so a pointer handed out is sure to have its
        // terminator inside it.
        if (!std::memchr(start, 0, size - size_t(offset))) return nullptr;
        return reinterpret_cast<const char*>(start);
    }
};

// A null text or one without leading digits gives 0. Values beyond 32 bits are clamped, so
// "3000000000" gives 2147483647 whether long has 32 or 64 bits.
int32_t DecimalValue(const char* text)
{
    if (!text) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

// Two reserved names take effect at once and are not kept as constants; the rest are stored, and
// the version numbers among them are also copied into their own fields.
void ReadConstants(const uint8_t* table, int32_t count, const DataFile& file)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* constant = table + size_t(i) * OPTIONS_CONSTANT_BYTES;
        const char* name = file.Text(ReadI32(constant));
        const char* value = file.Text(ReadI32(constant + OPTIONS_CONSTANT_VALUE));
        if (name && std::strcmp(name, "@@SleepMargin") == 0) {
            Timing_SetSleepMargin(DecimalValue(value));
        } else if (name && std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 lets the text choose its notation: "0x10" gives 16, "010" gives 8 and "10"
            // gives 10. A missing value gives 0.
            g_Options.drawColour = uint32_t(std::strtoul(value ? value : "", nullptr, 0));
        } else {
            // Both lists grow together, with "" for a missing text, so one index finds a
            // constant's name and its value.
            g_Options.constantNames.emplace_back(name ? name : "");
            g_Options.constantValues.emplace_back(value ? value : "");
            if (name && std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = DecimalValue(value);
            if (name && std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = DecimalValue(value);
        }
    }
}

// Any nonzero field counts as on: a field of 5 with bit 3 gives 8, a field of 0 gives 0.
uint64_t Switch(const uint8_t* body, size_t offset, int bit) { return ReadI32(body + offset) != 0 ? (1ull << bit) : 0; }

// The fields both layouts hold.
void LoadFields(const uint8_t* b, const DataFile& file, const OptionsLayout& at)
{
    g_Options.scale = ReadI32(b + at.scale);
    g_Options.windowColour = uint32_t(ReadI32(b + at.windowColour));
    g_Options.storedValueA = ReadI32(b + at.storedValueA);
    g_Options.storedValueB = ReadI32(b + at.storedValueB);
    const char* text = file.Text(ReadI32(b + at.storedText));
    g_Options.storedText = text ? text : "";
    g_Options.storedSwitch = ReadI32(b + at.storedSwitch) != 0 ? 1 : 0;
}

// The old layout: one 32-bit field per switch. Bits 24, 25, 27 and 28 have no field and stay 0.
void LoadOldLayout(const uint8_t* b, const DataFile& file, int32_t headerFormat)
{
    uint64_t flags = 0;
    for (const OptionsSwitch& s : OPTIONS_OLD_SWITCHES) flags |= Switch(b, s.offset, s.bit);
    // Below this format the field is not consulted and the switch stays off.
    if (headerFormat >= OPTIONS_SWITCH_23_SINCE)
        flags |= Switch(b, OPTIONS_OLD_SWITCH_23.offset, OPTIONS_OLD_SWITCH_23.bit);
    g_Options.flags = flags;
    LoadFields(b, file, OPTIONS_OLD);
}

void LoadNewLayout(const uint8_t* b, const DataFile& file, int32_t headerFormat)
{
    // The mask lets through bits 0 to 6, 8 to 18, 20 to 25, 27 and 28; whatever else the word
    // holds is dropped.
    uint64_t flags = ReadU64(b + OPTIONS_NEW_SWITCHES) & kReadBits;
    // Cleared for older formats, so that both layouts treat this switch alike.
    if (headerFormat < OPTIONS_SWITCH_23_SINCE) flags &= ~kBit23;
    g_Options.flags = flags;
    LoadFields(b, file, OPTIONS_NEW);
}
}  // namespace

void Options_SetInAWindow(bool on) { s_inAWindow = on; }

void Options_Reset()
{
    g_Options = OptionsBlock{};
    LoadSave_SetSandboxDisabled(false);
}

bool Options_Load(const uint8_t* body, size_t size, const uint8_t* dataFile, size_t dataFileSize, int32_t headerFormat)
{
    if (!body || size < 4) return false;
    const bool newLayout = ReadI32(body) < 0;
    // The size is tested first, since the second word may lie beyond a body of only 4 bytes.
    if (newLayout && (size < 8 || ReadI32(body + 4) != int32_t(OPTIONS_NEW_LAYOUT_WORD))) return false;
    const size_t header = newLayout ? OPTIONS_NEW.headBytes : OPTIONS_OLD.headBytes;
    if (size < header) return false;
    // The count is the last word of the header, directly before the constants.
    const int32_t count = ReadI32(body + header - 4);
    // Dividing the remaining bytes avoids a product that could overflow. Bytes left over after the
    // last entry are accepted.
    if (count < 0 || size_t(count) > (size - header) / OPTIONS_CONSTANT_BYTES) return false;

    // Without a data file the size is 0 and each text lookup answers null.
    const DataFile file{dataFile, dataFile ? dataFileSize : 0};
    if (newLayout) LoadNewLayout(body, file, headerFormat);
    else LoadOldLayout(body, file, headerFormat);
    // Has to follow the layout functions, which overwrite the whole flags word.
    if (s_inAWindow) g_Options.flags &= ~OPTION_FULLSCREEN;
    // Forces the top byte to full: 0x00123456 becomes 0xFF123456.
    g_Options.windowColour = (g_Options.windowColour & 0xFFFFFF) | 0xFF000000u;
    LoadSave_SetSandboxDisabled(g_Options.Has(OPTION_SANDBOX_OFF));

    // Emptied first, because ReadConstants only appends and a second load would otherwise keep the
    // earlier entries.
    g_Options.constantNames.clear();
    g_Options.constantValues.clear();
    ReadConstants(body + header, count, file);
    return true;
}
