#pragma once
// What the remapping logic and the remapping page script share: the slot markers of a remap
// button's binding list and the texts they read.
#include "game/scripts/input/input.h"
#include "game/scripts/menu/menu.h"

KSL_VAR(localized)

namespace remapping {

// The add and remove slots after a verb's bindings.
inline constexpr const char* kAdd = "[plus_spr]";
inline constexpr const char* kRemove = "[trash_spr]";

inline bool IsMarker(const ksl::Value& slot) { return slot == ksl::Value(kAdd) || slot == ksl::Value(kRemove); }

inline bool Is(const ksl::Value& button, menu::ButtonKind kind)
{
    return ksl::Value(button[menu::kKind]) == ksl::Value(int(kind));
}

// A text of the player's language; one the language files lack reads as blank.
inline ksl::Value Text(ksl::Frame& c, const char* key)
{
    const ksl::Value text = ksl::variable_struct_get(c, game::Controller(v::localized), key);
    return text.isUndefined() ? ksl::Value("") : text;
}

}  // namespace remapping
