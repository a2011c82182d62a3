// "options.ini" beside the data file: the pre-graphics keys and section "DEFAULT".
#include <cstdlib>
#include <string>

#include "runner/Base/IniFile.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Runner/Runner_Load.h"

IniDefaults g_IniDefaults;
bool g_DebugMode = false;
int32_t g_DebugOutputFlags = 0;
bool g_TraceCalls = false;

namespace {

// Null until a hook is registered; Runner_SetDebugMode tests it, so debug mode works without one.
void (*s_physicsAssertHook)() = nullptr;

// Text with no leading number gives 0 and trailing text is ignored: "12abc" gives 12, "yes" gives
// 0.
long Decimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// "True" 1, "False" 0, any other text whether its decimal value is non-zero.
int32_t Switch(const std::string& text)
{
    if (text == "True") return 1;
    if (text == "False") return 0;
    return Decimal(text) != 0 ? 1 : 0;
}

}  // namespace

void Runner_SetPhysicsAssertHook(void (*install)()) { s_physicsAssertHook = install; }

void Runner_SetDebugMode()
{
    g_DebugMode = true;
    g_DebugOutputFlags = 2;
    if (s_physicsAssertHook) s_physicsAssertHook();
}

void Options_ApplyIni(const IniFile* ini)
{
    if (!ini) return;
    OptionsIni_ApplyPreGraphics(ini);
    static const char* const orientations[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                                 "OrientPortraitFlipped"};
    // A key that is absent leaves the orientation's current value alone; Switch turns "True" or
    // "2" into 1.
    for (int i = 0; i < 4; ++i)
        if (const IniKey* key = ini->FindKey("DEFAULT", orientations[i])) g_IniDefaults.orientations[i] = Switch(key->value);
    // Read as a number, unlike the orientations: "1" turns debug mode on, "0" or an absent key
    // changes nothing, so this can't turn off a mode already set.
    if (const IniKey* key = ini->FindKey("DEFAULT", "Debug"))
        if (Decimal(key->value) != 0) Runner_SetDebugMode();
    if (const IniKey* key = ini->FindKey("DEFAULT", "Trace"))
        if (Decimal(key->value) != 0) g_TraceCalls = true;
}
