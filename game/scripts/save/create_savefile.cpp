// A signed empty map, written directly (no temporary copy, no backup).
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(create_savefile)

// (filename)
KSL_SCRIPT_DECLARED(create_savefile)
{
    const Value map = ksl::ds_map_create(c);
    const Value json = ksl::json_encode(c, map);
    ksl::ds_map_destroy(c, map);
    save_file_buffer(c, c.arg(0), save::SignedText(c, json));
    return {};
}

KSL_GLOBAL_SCRIPT(create_savefile)
{
    c.global()[v::create_savefile] = c.method(ksl_Script_create_savefile, c.self().get());
    return {};
}
