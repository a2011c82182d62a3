// The key that signs profile saves and the pending-score file: SaveSigningKey, taken once at
// start-up from PRISMVALE_SAVE_SIGNING_KEY when that holds 32 ASCII letters and digits, else
// the built-in key, which every build keeps so that saves stay valid from build to build. The
// key is tamper evidence only; it is never logged or shown.
#include <string>

#include "game/scripts/save/save.h"

using ksl::Value;

namespace {
constexpr char kVariable[] = "PRISMVALE_SAVE_SIGNING_KEY";
constexpr char kDefaultKey[] = "q7VmR2tXc9KpL4wZb8NfH3sJd6GyE5uA";
constexpr size_t kKeyLength = 32;

bool Acceptable(const std::string& key)
{
    if (key.size() != kKeyLength) return false;
    for (const char ch : key)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
    return true;
}
static_assert(sizeof kDefaultKey - 1 == kKeyLength);
}  // namespace

KSL_GLOBAL_SCRIPT(save_signing_key)
{
    const Value set = ksl::environment_get_variable(c, kVariable);
    const std::string key = set.text();
    if (Acceptable(key)) {
        c.global()[v::SaveSigningKey] = set;
        return {};
    }
    if (!key.empty())
        ksl::show_debug_message(c, std::string(kVariable).append(" is not 32 ASCII letters and digits; the built-in key is used"));
    c.global()[v::SaveSigningKey] = kDefaultKey;
    return {};
}
