// get_localized_struct: every text the screens show, in the selected language, as one struct
// with a member per key (game_obj keeps it as `localized`). Keys a language file holds beyond
// this list stay reachable through get_localization only.
#include "game/scripts/util/localization.h"
#include "game/scripts/util/localized_keys.h"

using ksl::Value;

KSL_STRUCT(localized_texts)

KSL_SCRIPT_DECLARED(get_localized_struct)
{
    const Value texts = localized_texts(c);
    for (const char* key : localization::kLocalizedKeys) ksl::variable_struct_set(c, texts, key, get_localization(c, key));
    return texts;
}
