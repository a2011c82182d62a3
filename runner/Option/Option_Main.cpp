#include "runner/Option/Option_Main.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runner/IO/LoadSave.h"
#include "runner/Platform/Timing.h"

OptionsBlock g_Options;

namespace {
bool s_inAWindow = false;

// The switches that the block carries; the others are never read from it.
constexpr uint64_t kReadBits = 0x7Full | (0x7FFull << 8) | (0x3Full << 20) | (3ull << 27);
constexpr uint64_t kBit23 = 1ull << 23;

constexpr size_t kNewHeader = 64;
constexpr size_t kOldHeader = 144;
constexpr size_t kConstantSize = 8;

int32_t ReadI32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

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
        if (!std::memchr(start, 0, size - size_t(offset))) return nullptr;
        return reinterpret_cast<const char*>(start);
    }
};

int32_t DecimalValue(const char* text)
{
    if (!text) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

void ReadConstants(const uint8_t* table, int32_t count, const DataFile& file)
{
    for (int32_t i = 0; i < count; ++i) {
        const char* name = file.Text(ReadI32(table + size_t(i) * kConstantSize));
        const char* value = file.Text(ReadI32(table + size_t(i) * kConstantSize + 4));
        if (name && std::strcmp(name, "@@SleepMargin") == 0) {
            Timing_SetSleepMargin(DecimalValue(value));
        } else if (name && std::strcmp(name, "@@DrawColour") == 0) {
            g_Options.drawColour = uint32_t(std::strtoul(value ? value : "", nullptr, 0));
        } else {
            g_Options.constantNames.emplace_back(name ? name : "");
            g_Options.constantValues.emplace_back(value ? value : "");
            if (name && std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = DecimalValue(value);
            if (name && std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = DecimalValue(value);
        }
    }
}

uint64_t Switch(const uint8_t* body, size_t offset, int bit) { return ReadI32(body + offset) != 0 ? (1ull << bit) : 0; }

// The old layout: one 32-bit field per switch. Bits 24, 25, 27 and 28 have no field and stay 0.
void LoadOldLayout(const uint8_t* b, const DataFile& file, int32_t headerFormat)
{
    static const struct { uint16_t offset; uint8_t bit; } kSwitches[] = {
        {0, 0},    {4, 1},    {8, 2},    {12, 3},   {16, 4},   {24, 5},   {28, 6},   {52, 8},
        {60, 9},   {64, 10},  {68, 11},  {72, 12},  {76, 13},  {80, 14},  {88, 15},  {92, 16},
        {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22},
    };
    uint64_t flags = 0;
    for (const auto& s : kSwitches) flags |= Switch(b, s.offset, s.bit);
    if (headerFormat >= 5) flags |= Switch(b, 136, 23);
    g_Options.flags = flags;
    g_Options.scale = ReadI32(b + 20);
    g_Options.windowColour = uint32_t(ReadI32(b + 32));
    g_Options.storedValueA = ReadI32(b + 56);
    g_Options.storedValueB = ReadI32(b + 84);
    const char* text = file.Text(ReadI32(b + 104));
    g_Options.storedText = text ? text : "";
    g_Options.storedSwitch = ReadI32(b + 112) != 0 ? 1 : 0;
}

void LoadNewLayout(const uint8_t* b, const DataFile& file, int32_t headerFormat)
{
    uint64_t flags = ReadU64(b + 8) & kReadBits;
    if (headerFormat < 5) flags &= ~kBit23;
    g_Options.flags = flags;
    g_Options.scale = ReadI32(b + 16);
    g_Options.windowColour = uint32_t(ReadI32(b + 20));
    g_Options.storedValueA = ReadI32(b + 36);
    g_Options.storedValueB = ReadI32(b + 40);
    const char* text = file.Text(ReadI32(b + 52));
    g_Options.storedText = text ? text : "";
    g_Options.storedSwitch = ReadI32(b + 56) != 0 ? 1 : 0;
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
    if (newLayout && (size < 8 || ReadI32(body + 4) != 2)) return false;
    const size_t header = newLayout ? kNewHeader : kOldHeader;
    if (size < header) return false;
    const int32_t count = ReadI32(body + header - 4);
    if (count < 0 || size_t(count) > (size - header) / kConstantSize) return false;

    const DataFile file{dataFile, dataFile ? dataFileSize : 0};
    if (newLayout) LoadNewLayout(body, file, headerFormat);
    else LoadOldLayout(body, file, headerFormat);
    if (s_inAWindow) g_Options.flags &= ~OPTION_FULLSCREEN;
    g_Options.windowColour = (g_Options.windowColour & 0xFFFFFF) | 0xFF000000u;
    LoadSave_SetSandboxDisabled(g_Options.Has(OPTION_SANDBOX_OFF));

    g_Options.constantNames.clear();
    g_Options.constantValues.clear();
    ReadConstants(body + header, count, file);
    return true;
}
