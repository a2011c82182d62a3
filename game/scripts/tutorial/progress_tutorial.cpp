// The listener of "tutorial_box_stop": the finished box leaves the list; after the last one the
// tutorial is over for this profile (and saved so) and its object goes.
#include "game/data/SettingSlots.h"
#include "game/ksl/Objects.h"
#include "game/scripts/tutorial/tutorial.h"
#include "game/scripts/util/event_bus.h"

using ksl::Value;

KSL_VAR(get_set_setting)
KSL_VAR(save_settings)

KSL_SCRIPT(progress_tutorial)
{
    if (!bool(ksl::instance_exists(c, obj::tutorial_obj))) return {};
    for (auto _ : ksl::With(c, obj::tutorial_obj)) {
        const Value boxes = c.self()[v::tutorials];
        ksl::array_delete(c, boxes, 0, 1);
        if (ksl::array_length(c, boxes).i32() > 0) continue;
        // The listener goes while its event is delivered; it is the event's last.
        remove_listener(c, "tutorial_box_stop", Value(ksl::SelfId(c)), tutorial::ScriptOf(c, v::progress_tutorial));
        ksl::call(c, c.global()[v::get_set_setting], setting::tutorial, false);
        // Written at once: choosing another profile reloads this one's settings from its file.
        ksl::call(c, c.global()[v::save_settings]);
        ksl::instance_destroy(c);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(progress_tutorial)
{
    c.global()[v::progress_tutorial] = c.method(ksl_Script_progress_tutorial, c.self().get());
    return {};
}
