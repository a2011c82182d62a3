// The map of a signed file, or undefined when it is missing or its signature fails.
#include "game/scripts/save/save.h"
#include "game/scripts/save/signed_text.h"

using ksl::Value;

KSL_VAR(file_get_verified)

// (filename)
KSL_SCRIPT_DECLARED(file_get_verified)
{
    const Value filename = c.arg(0);
    if (!ksl::file_exists(c, filename)) return {};
    return save::DecodeSigned(c, load_file_buffer(c, filename));
}

KSL_GLOBAL_SCRIPT(file_get_verified)
{
    c.global()[v::file_get_verified] = c.method(ksl_Script_file_get_verified, c.self().get());
    return {};
}
