// The console object: a change of the console's operation mode makes the screen area apply its
// preset again, and a discovered gamepad becomes the active one, noting whether it is a single
// Joy-Con. No script makes one; it acts where a room places it.
#include <string>

#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(nintendo_is_single_joycon)
KSL_VAR(gamepad_num)
KSL_VAR(joycon_single)
KSL_VAR(screen_area)
KSL_VAR(UpdateZoom)

// 1 when the active gamepad is described exactly as a single Joy-Con, else 0.
KSL_SCRIPT(nintendo_is_single_joycon)
{
    const Value description = ksl::gamepad_get_description(c, ksl::at(Value(obj::input_obj), v::gamepad_num));
    const std::string text = description.isString() ? description.text() : "";
    return text == "Joy-Con (L)" || text == "Joy-Con (R)" ? 1 : 0;
}

KSL_GLOBAL_SCRIPT(nintendo_is_single_joycon)
{
    c.global()[v::nintendo_is_single_joycon] = c.method(ksl_Script_nintendo_is_single_joycon, c.self().get());
    return {};
}

KSL_OBJECT_EVENT(nintendo_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(nintendo_obj, Other, 75)
{
    const Value map = game::BuiltinVariable(c, "async_load");
    const Value event = ksl::ds_map_find_value(c, map, "event_type");
    const std::string type = event.isString() ? event.text() : "";
    if (type == "operation mode changed") {
        ksl::callMember(c, Value(game::Controller(v::screen_area)), v::UpdateZoom);
    } else if (type == "gamepad discovered") {
        const Value input = obj::input_obj;
        ksl::at(input, v::gamepad_num) = ksl::ds_map_find_value(c, map, "pad_index");
        ksl::at(input, v::joycon_single) = ksl::call(c, c.global()[v::nintendo_is_single_joycon]);
    }
}
