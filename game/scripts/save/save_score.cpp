// Writes the current profile's signed save from player_data, as save version 1.
#include "game/scripts/save/save.h"

using ksl::Value;

// Stamps the version into player_data, creates the profiles folder when it is absent, then signs
// the map's JSON and passes it to file_save_and_backup.
KSL_VAR(save_score)

KSL_SCRIPT_DECLARED(save_score)
{
    const Value data = save::Controller(v::player_data);
    // Set before json_encode so that the signature covers it too.
    ksl::ds_map_set(c, data, "v", 1);
    const Value folder = save::WorkingDirectory(c) + "/profiles/";
    if (!ksl::directory_exists(c, folder)) ksl::directory_create(c, folder);
    const Value path = folder + format_player_name(c, save::Controller(v::current_player)) + ".sav";
    file_save_and_backup(c, path, save::SignedText(c, ksl::json_encode(c, data)));
    return {};
}

KSL_GLOBAL_SCRIPT(save_score)
{
    c.global()[v::save_score] = c.method(ksl_Script_save_score, c.self().get());
    return {};
}
