#pragma once
// The localisation tables: every language file of data/localization/ loaded into
// __localization_struct (one member per key: an array of that key's texts by language index),
// the selected language's index in __localization_selected_id, and the struct of the selected
// language's texts that game_obj keeps as `localized`.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

namespace v {
inline ::ksl::Var localization_struct{"__localization_struct"};
inline ::ksl::Var localization_selected_id{"__localization_selected_id"};
}  // namespace v

KSL_VAR(init_localization)
KSL_VAR(load_localization_data)
KSL_VAR(set_localization_language)
KSL_VAR(get_localization_language_names)
KSL_VAR(get_localization_language_ids)
KSL_VAR(get_localization_id_from_name)
KSL_VAR(get_localization)
KSL_VAR(get_localized_struct)
KSL_VAR(change_game_language_setting)
KSL_VAR(csv_to_grid)
KSL_VAR(save_settings)
KSL_VAR(user_settings)
KSL_VAR(localized)
KSL_VAR(UpdateGameModeNames)

KSL_DECLARE_SCRIPT(get_localization)
KSL_DECLARE_SCRIPT(get_localized_struct)
KSL_DECLARE_SCRIPT(csv_to_grid)
KSL_DECLARE_SCRIPT(array_clone)

namespace localization {

using game::Controller;
using game::WorkingDirectory;

}  // namespace localization
