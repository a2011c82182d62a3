/*
 * Tells scripts about the machine and the process: timer, configuration, graphics adapter,
 * language, region, DPI, focus and network state, and also does the Base64 conversions. Most
 * handlers make one call to a platform service and store its answer. Language goes through two
 * tables, from ISO code to Windows id and from that id to the code games see, while os_get_info
 * gathers its facts into a new map whose index the script receives. Names with nothing behind them
 * on this platform share a few fixed-answer handlers, so that calls to them still resolve.
 */
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/OsServices.h"
#include "platform/window/Window.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_OS.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/IO/WindowProc.h"
#include "runner/Platform/Base64.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_SecureStore.h"
#include "runner/Support/DS_Tables.h"

namespace {

// ISO 639 codes to Windows primary language ids (our own table; "nb" and "nn" share Norwegian,
// both Sorbian languages share one id).
struct IsoLanguage {
    // Compared exactly, so it has to be written in the same lower case as the locale's language
    // code.
    const char* iso;
    // The link to LanguagePair::id; an entry whose id has no pair there ends up as "--".
    int id;
};
// Several codes may share an id, which folds them into one answer: "he" and the older "iw" both
// give 13, and "hr", "bs" and "sr" all give 26.
const IsoLanguage kIsoToWindows[] = {
    {"af", 54},  {"sq", 28},  {"gsw", 132}, {"am", 94},  {"ar", 1},    {"hy", 43},  {"as", 77},  {"az", 44},
    {"ba", 109}, {"eu", 45},  {"be", 35},   {"bn", 69},  {"br", 126},  {"bs", 26},  {"bg", 2},   {"ku", 146},
    {"ckb", 146}, {"chr", 92}, {"ca", 3},   {"zh", 4},   {"co", 131},  {"hr", 26},  {"cs", 5},   {"da", 6},
    {"prs", 140}, {"dv", 101}, {"nl", 19},  {"en", 9},   {"et", 37},   {"fo", 56},  {"fil", 100}, {"fi", 11},
    {"fr", 12},  {"fy", 98},  {"gl", 86},   {"ka", 55},  {"de", 7},    {"el", 8},   {"kl", 111}, {"gu", 71},
    {"ha", 104}, {"haw", 117}, {"he", 13},  {"iw", 13},  {"hi", 57},   {"hu", 14},  {"is", 15},  {"ig", 112},
    {"id", 33},  {"in", 33},  {"iu", 93},   {"ga", 60},  {"xh", 52},   {"zu", 53},  {"it", 16},  {"ja", 17},
    {"kn", 75},  {"ks", 96},  {"kk", 63},   {"km", 83},  {"quc", 134}, {"rw", 135}, {"kok", 87}, {"ko", 18},
    {"ky", 64},  {"lo", 84},  {"lv", 38},   {"lt", 39},  {"dsb", 46},  {"hsb", 46}, {"lb", 110}, {"mk", 47},
    {"ms", 62},  {"ml", 76},  {"mt", 58},   {"mni", 88}, {"mi", 129},  {"arn", 122}, {"mr", 78}, {"moh", 124},
    {"mn", 80},  {"ne", 97},  {"no", 20},   {"nb", 20},  {"nn", 20},   {"oc", 130}, {"or", 72},  {"ps", 99},
    {"fa", 41},  {"pl", 21},  {"pt", 22},   {"ff", 103}, {"pa", 70},   {"qu", 107}, {"quz", 107}, {"ro", 24},
    {"rm", 23},  {"ru", 25},  {"sah", 133}, {"se", 59},  {"smn", 59},  {"sma", 59}, {"smj", 59}, {"sms", 59},
    {"sa", 79},  {"gd", 145}, {"sr", 26},   {"sd", 89},  {"si", 91},   {"sk", 27},  {"sl", 36},  {"nso", 108},
    {"es", 10},  {"sw", 65},  {"sv", 29},   {"syr", 90}, {"tg", 40},   {"tzm", 95}, {"ta", 73},  {"tt", 68},
    {"te", 74},  {"th", 30},  {"bo", 81},   {"ti", 115}, {"tn", 50},   {"tr", 31},  {"tk", 66},  {"ug", 128},
    {"uk", 34},  {"ur", 32},  {"uz", 67},   {"vi", 42},  {"cy", 82},   {"wo", 136}, {"ii", 120}, {"yo", 106},
};

// Windows primary language ids to the codes games see, searched in order: the first pair of an
// id wins (so 46 answers "dsb" and 3 "ca").
struct LanguagePair {
    int id;
    // What the script sees, which need not be the ISO code that went in: "km" has id 83 and comes
    // back as "kh".
    const char* code;
};
const LanguagePair kLanguagePairs[] = {
    {54, "af"},   {28, "sq"},   {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},   {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},   {35, "be"},   {69, "bn"},   {126, "br"},  {2, "bg"},    {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},    {131, "co"},  {26, "hr"},   {5, "cs"},    {6, "da"},    {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},    {37, "et"},   {56, "fo"},   {100, "fil"}, {11, "fi"},   {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},   {7, "de"},    {8, "el"},    {111, "kl"},  {71, "gu"},   {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},   {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},   {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},   {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},   {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"},  {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},   {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},   {62, "ms"},   {76, "ml"},   {58, "mt"},   {129, "mi"},  {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},   {97, "ne"},   {20, "no"},   {130, "oc"},  {72, "or"},   {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"},  {70, "pa"},   {107, "quz"}, {24, "ro"},   {23, "rm"},   {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},   {108, "nso"}, {50, "tn"},   {91, "si"},   {27, "sk"},   {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},   {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},   {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},   {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},   {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},   {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"},  {120, "ii"},  {106, "yo"},
};
// Pins the number of pairs, so a row lost or added by accident stops the build. Change the number
// together with the table.
static_assert(sizeof kLanguagePairs / sizeof kLanguagePairs[0] == 120);

void SetText(RValue* result, const char* text) { RValue_SetString(result, text); }

// The labelled digest keeps the device id apart from the machine-bound store's header.
constexpr char kDeviceIdLabel[] = "prismvale/udid/1";

void AddText(CDS_Map* map, const char* key, const char* text) { map->AddStringKey(key, 0, text); }
void AddNumber(CDS_Map* map, const char* key, double number) { map->AddStringKey(key, number); }
void AddPointer(CDS_Map* map, const char* key, void* pointer)
{
    // The other two helpers pass a plain key and value to the map, but a pointer has to be
    // wrapped, so key and value are built as RValues here. The key's string is made in this
    // function and is released once the map has been given the pair.
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    RValue v = RValue_Ptr(pointer);
    map->Add(&k, &v);
    RValue_Free(&k);
}

}  // namespace

// Works in two steps. "nb" finds id 20 in the first table, and 20 finds "no" in the second. "gd"
// finds 145, which has no pair, so the search runs on to the end and answers "--" just as for an
// unknown code.
const char* OS_LanguageCode(const std::string& iso639)
{
    for (const IsoLanguage& l : kIsoToWindows) {
        if (iso639 != l.iso) continue;
        for (const LanguagePair& p : kLanguagePairs)
            if (p.id == l.id) return p.code;
    }
    return "--";
}

// Lays the first 32 characters of the machine digest out as an upper-case GUID in groups of 8, 4,
// 4, 4 and 12. The id depends on the label passed in, so changing kDeviceIdLabel would give the
// same machine a different one.
std::string OS_DeviceId()
{
    const std::string digest = DsSecure_MachineDigest(kDeviceIdLabel);
    // The loop below reads 32 characters, so a shorter digest, an empty one included, has to be
    // turned away first.
    if (digest.size() < 32) return "NOT SUPPORTED";
    std::string guid;
    for (size_t i = 0; i < 32; ++i) {
        // The dash goes in before the character at these positions, so 32 characters become 36:
        // 0123456789abcdef0123456789abcdef turns into 01234567-89AB-CDEF-0123-456789ABCDEF.
        if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold.
        guid += char(std::toupper(static_cast<unsigned char>(digest[i])));
    }
    return guid;
}

// A double holds whole numbers exactly up to 2 to the power 53, which in microseconds is about 285
// years, so the conversion loses nothing in practice.
BUILTIN(F_GetTimer) { RValue_SetReal(result, double(Timing_GetMicros())); }

// A header without a configuration name answers "Default", so the script does not get a null
// string.
BUILTIN(F_OsGetConfig) { SetText(result, g_GameHeader.configName ? g_GameHeader.configName : "Default"); }

// Builds a new map on every call and answers its index, so a script that calls this repeatedly has
// to destroy each map it gets. The adapter is queried first and the map filled afterwards, which
// leaves no map to clean up while the device is being asked.
BUILTIN(F_OsGetInfo)
{
    GfxAdapterDesc desc;
    if (GR_D3D_Device) {
        // The reference ends with this block and releases the adapter; the description was copied
        // into desc and outlives it.
        GfxRef<GfxAdapter> adapter;
        if (GR_D3D_Device->GetAdapter(adapter.Put()) == GFX_OK && adapter) adapter->GetDesc(&desc);
    }
    // Forces an end on the text, so that AddText cannot read past the array when the description
    // fills it completely.
    desc.description[sizeof desc.description - 1] = 0;
    const std::string udid = OS_DeviceId();
    auto* map = new CDS_Map();
    AddText(map, "video_adapter_description", desc.description);
    AddNumber(map, "video_adapter_vendorid", desc.vendorId);
    AddNumber(map, "video_adapter_deviceid", desc.deviceId);
    AddNumber(map, "video_adapter_subsysid", desc.subSysId);
    AddNumber(map, "video_adapter_revision", desc.revision);
    AddNumber(map, "video_adapter_dedicatedvideomemory", double(desc.dedicatedVideoMemory));
    AddNumber(map, "video_adapter_dedicatedsystemmemory", double(desc.dedicatedSystemMemory));
    AddNumber(map, "video_adapter_sharedsystemmemory", double(desc.sharedSystemMemory));
    // These three entries hold raw pointers, for extensions that work with the device directly.
    // They keep no reference, and are null when the object does not exist.
    AddPointer(map, "video_d3d11_device", GR_D3D_Device.Get());
    AddPointer(map, "video_d3d11_context", GR_D3D_Context.Get());
    AddPointer(map, "video_d3d11_swapchain", Display_State().swapChain.Get());
    AddText(map, "udid", udid.c_str());
    // This runner is a 64-bit process.
    AddNumber(map, "is64bit", 1);
    // From here on the map is reached through the index the script receives, so it is not deleted
    // here.
    RValue_SetReal(result, DsMap_Store(map));
}

BUILTIN(F_OsGetLanguage) { SetText(result, OS_LanguageCode(os::GetUserLocale().language)); }
BUILTIN(F_OsGetRegion) { SetText(result, os::GetUserLocale().region.c_str()); }
BUILTIN(F_CodeIsCompiled) { RValue_SetReal(result, 1); }
// Both axes make the same call, so x and y report one value.
BUILTIN(F_DisplayGetDpiX) { RValue_SetReal(result, window::DisplayDpi(0)); }
BUILTIN(F_DisplayGetDpiY) { RValue_SetReal(result, window::DisplayDpi(0)); }
BUILTIN(F_OsIsNetworkConnected) { RValue_SetReal(result, os::NetworkConnected() ? 1 : 0); }
// Writes no result, so the script sees whatever the caller had put there; the two handlers after
// it answer a fixed number instead.
BUILTIN(F_OsNothing) {}
BUILTIN(F_OsAnswerZero) { RValue_SetReal(result, 0); }
BUILTIN(F_OsAnswerMinusOne) { RValue_SetReal(result, -1); }
BUILTIN(F_KslReleaseMode) { Runner_SetReleaseMode(Arg_GetBool(args, 0)); }
BUILTIN(F_WindowHasFocus) { RValue_SetReal(result, Window_HasFocus() ? 1 : 0); }

BUILTIN(F_Base64Encode)
{
    const char* text = Arg_GetString(args, 0);
    const size_t length = text ? std::strlen(text) : 0;
    // Base64 turns each started group of 3 bytes into 4 characters. For 10 bytes that is 16 plus
    // the closing zero, 17 in all, and this gives 40 / 3 + 5 = 18. The 4 makes up for the rounding
    // down of the division.
    std::vector<char> out(4 * length / 3 + 4 + 1);
    Base64_Encode(text ? text : "", length, out.data());
    SetText(result, out.data());
}

BUILTIN(F_Base64Decode)
{
    const char* text = Arg_GetString(args, 0);
    if (!text) text = "";
    // Four characters carry three bytes, so "QUJD" needs 3 and gets 8. The vector starts out
    // zero-filled, which leaves a terminator behind the decoded bytes.
    std::vector<char> out(std::strlen(text) * 3 / 4 + 4 + 1);
    Base64_Decode(text, out.data(), out.size(), true);
    // Answered up to the first zero byte.
    SetText(result, out.data());
}

// Only checks its arguments: nothing is sent or stored, and no result is written. The first bad
// pair raises the error and ends the check.
BUILTIN(F_AnalyticsEventExt)
{
    // Pairs after the name; an odd trailing argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const uint32_t value = RValue_GetKind(&args[i + 1]);
        // A number held as text, such as "10", is refused; the kind has to be numeric itself.
        const bool number = value == KIND_NUMBER || value == KIND_INT32 || value == KIND_INT64;
        if (RValue_GetKind(&args[i]) != KIND_STRING || !number) {
            VM_Error("malformed analytics parameter must be string, number pair");
            return;
        }
    }
}

// Names that share a handler behave identically, as get_timer and Quib_GetTimer do. To give one of
// the fixed-answer names real behaviour, point its row at a new handler instead of editing the
// shared one.
static const BuiltinFunctionRow kOSInfoRows[] = {
    {"shop_leave_rating", 4, F_OsNothing},
    {"Quib_GetTimer", 0, F_GetTimer},
    {"Quib_GetPlatform", 0, F_OsAnswerZero},
    {"Quib_GetDevice", 0, F_OsAnswerMinusOne},
    {"Quib_GetCPUDetails", 0, F_OsAnswerZero},
    {"Quib_GetConfig", 0, F_OsGetConfig},
    {"Quib_GetSessionKey", 0, F_OsAnswerZero},
    {"get_timer", 0, F_GetTimer},
    {"os_get_config", 0, F_OsGetConfig},
    {"os_get_info", 0, F_OsGetInfo},
    {"os_get_language", 0, F_OsGetLanguage},
    {"os_get_region", 0, F_OsGetRegion},
    {"os_request_permission", 1, F_OsAnswerZero},
    {"os_check_permission", 1, F_OsAnswerZero},
    {"code_is_compiled", 0, F_CodeIsCompiled},
    {"display_get_dpi_x", 0, F_DisplayGetDpiX},
    {"display_get_dpi_y", 0, F_DisplayGetDpiY},
};

void OSInfo_AddRows() { Function_AddTable(kOSInfoRows); }

// The tilt and keypad names answer 0 under both their Quib_ and device_ forms. They are separate
// tables because registration adds them at different places.
static const BuiltinFunctionRow kTiltQuibRows[] = {
    {"Quib_GetTiltX", 0, F_OsAnswerZero},
    {"Quib_GetTiltY", 0, F_OsAnswerZero},
    {"Quib_GetTiltZ", 0, F_OsAnswerZero},
    {"Quib_IsKeypadOpen", 0, F_OsAnswerZero},
};

void OSInfo_AddTiltQuibRows() { Function_AddTable(kTiltQuibRows); }

static const BuiltinFunctionRow kDeviceRows[] = {
    {"device_get_tilt_x", 0, F_OsAnswerZero},
    {"device_get_tilt_y", 0, F_OsAnswerZero},
    {"device_get_tilt_z", 0, F_OsAnswerZero},
    {"device_is_keypad_open", 0, F_OsAnswerZero},
};

void OSInfo_AddDeviceRows() { Function_AddTable(kDeviceRows); }

// The Base64 pair sits with the focus call because rows are grouped by their place in the
// registration, not by subject.
static const BuiltinFunctionRow kFocusRows[] = {
    {"window_has_focus", 0, F_WindowHasFocus},
    {"base64_encode", 1, F_Base64Encode},
    {"base64_decode", 1, F_Base64Decode},
};

void OSInfo_AddFocusRows() { Function_AddTable(kFocusRows); }

// The -1 stands for a variable number of arguments, so the handler has to go by argc.
static const BuiltinFunctionRow kNetworkRows[] = {
    {"os_is_network_connected", 0, F_OsIsNetworkConnected},
    {"os_powersave_enable", 1, F_OsNothing},
    {"os_lock_orientation", 1, F_OsAnswerZero},
    {"analytics_event", 1, F_OsNothing},
    {"analytics_event_ext", -1, F_AnalyticsEventExt},
};

void OSInfo_AddNetworkRows() { Function_AddTable(kNetworkRows); }

static const BuiltinFunctionRow kReleaseModeRows[] = {
    {"ksl_release_mode", 1, F_KslReleaseMode},
};

void OSInfo_AddReleaseModeRows() { Function_AddTable(kReleaseModeRows); }
