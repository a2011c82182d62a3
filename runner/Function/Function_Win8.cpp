/*
 * Gives every Windows 8 and UWP script function a harmless answer on a platform that has neither.
 * Two routines do all the work: each writes one line to the release log and sets the result to the
 * real 0, without reading its arguments. The table ties each script name to one of them by its
 * prefix, and the single public function hands that table to the registry. Nothing is stored here,
 * so calls do not affect one another.
 */
#include "runner/Function/Function_Win8.h"

#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"

namespace {

// The final behaviour here, not a placeholder: these services do not exist on this platform.
BUILTIN(Win8Unsupported)
{
    // No flag remembers an earlier call, so a script that asks on each step of the game logs a
    // line on each step too.
    g_ReleaseLog->Output("Windows8 functionality not supported\n");
    RValue_SetReal(result, 0);
}

// Kept apart from Win8Unsupported for the message alone, so the log shows which family of names a
// script used; the answer is the same 0.
BUILTIN(UwpUnsupported)
{
    g_ReleaseLog->Output("Windows UWP functionality not supported\n");
    RValue_SetReal(result, 0);
}

}  // namespace

// Each win8_ name goes to Win8Unsupported and each uwp_ name to UwpUnsupported. The number is part
// of a name's registration and can differ between the families: win8_appbar_add_element has 6
// where uwp_appbar_add_element has 7, so a row cannot be copied across by changing its prefix
// alone. The order of the rows is the order of registration.
static const BuiltinFunctionRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", 4, Win8Unsupported},
    {"win8_livetile_tile_clear", 0, Win8Unsupported},
    {"win8_livetile_badge_notification", 1, Win8Unsupported},
    {"win8_livetile_badge_clear", 0, Win8Unsupported},
    {"win8_livetile_queue_enable", 1, Win8Unsupported},
    {"win8_appbar_enable", 1, Win8Unsupported},
    {"win8_appbar_add_element", 6, Win8Unsupported},
    {"win8_appbar_remove_element", 1, Win8Unsupported},
    {"win8_share_image", 3, Win8Unsupported},
    {"win8_share_screenshot", 2, Win8Unsupported},
    {"win8_share_file", 3, Win8Unsupported},
    {"win8_share_url", 3, Win8Unsupported},
    {"win8_share_text", 3, Win8Unsupported},
    {"win8_settingscharm_add_entry", 2, Win8Unsupported},
    {"win8_settingscharm_add_html_entry", 3, Win8Unsupported},
    {"win8_settingscharm_add_xaml_entry", 4, Win8Unsupported},
    {"win8_settingscharm_set_xaml_property", 4, Win8Unsupported},
    {"win8_settingscharm_get_xaml_property", 3, Win8Unsupported},
    {"win8_settingscharm_remove_entry", 1, Win8Unsupported},
    {"win8_search_enable", 1, Win8Unsupported},
    {"win8_search_disable", 0, Win8Unsupported},
    {"win8_search_add_suggestions", 1, Win8Unsupported},
    {"win8_device_touchscreen_available", 0, Win8Unsupported},
    {"win8_secondarytile_pin", 8, Win8Unsupported},
    {"win8_secondarytile_delete", 1, Win8Unsupported},
    {"win8_secondarytile_badge_notification", 2, Win8Unsupported},
    {"win8_livetile_notification_begin", 1, Win8Unsupported},
    {"win8_livetile_notification_secondary_begin", 2, Win8Unsupported},
    {"win8_livetile_notification_expiry", 1, Win8Unsupported},
    {"win8_livetile_notification_tag", 1, Win8Unsupported},
    {"win8_livetile_notification_text_add", 1, Win8Unsupported},
    {"win8_livetile_notification_image_add", 1, Win8Unsupported},
    {"win8_livetile_notification_end", 0, Win8Unsupported},
    {"uwp_livetile_tile_clear", 0, UwpUnsupported},
    {"uwp_livetile_badge_notification", 1, UwpUnsupported},
    {"uwp_livetile_badge_clear", 0, UwpUnsupported},
    {"uwp_livetile_queue_enable", 1, UwpUnsupported},
    {"uwp_secondarytile_pin", 8, UwpUnsupported},
    {"uwp_secondarytile_delete", 1, UwpUnsupported},
    {"uwp_secondarytile_badge_notification", 2, UwpUnsupported},
    {"uwp_secondarytile_tile_clear", 1, UwpUnsupported},
    {"uwp_secondarytile_badge_clear", 1, UwpUnsupported},
    {"uwp_livetile_notification_begin", 1, UwpUnsupported},
    {"uwp_livetile_notification_secondary_begin", 2, UwpUnsupported},
    {"uwp_livetile_notification_expiry", 1, UwpUnsupported},
    {"uwp_livetile_notification_tag", 1, UwpUnsupported},
    {"uwp_livetile_notification_text_add", 1, UwpUnsupported},
    {"uwp_livetile_notification_image_add", 1, UwpUnsupported},
    {"uwp_livetile_notification_end", 0, UwpUnsupported},
    {"uwp_livetile_notification_template_add", 1, UwpUnsupported},
    {"uwp_appbar_enable", 1, UwpUnsupported},
    {"uwp_appbar_add_element", 7, UwpUnsupported},
    {"uwp_appbar_remove_element", 1, UwpUnsupported},
    {"uwp_device_touchscreen_available", 0, UwpUnsupported},
};

// The routines and the table are private to this source, so this call is the one way in. It passes
// no row count, so a row added above needs no second change here.
void OS_RegisterWin8Functions() { Function_AddTable(kWin8Rows); }
