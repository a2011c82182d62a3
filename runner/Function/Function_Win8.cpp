#include "runner/Function/Function_Win8.h"

#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"

// Rows without a routine raise "not implemented: <name>" until their area is built.

namespace {

BUILTIN(Win8Stub)
{
    g_ReleaseLog->Output("Windows8 functionality not supported\n");
    RValue_SetReal(result, 0);
}

BUILTIN(UwpStub)
{
    g_ReleaseLog->Output("Windows UWP functionality not supported\n");
    RValue_SetReal(result, 0);
}

}  // namespace

static const BuiltinFunctionRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", 4, Win8Stub},
    {"win8_livetile_tile_clear", 0, Win8Stub},
    {"win8_livetile_badge_notification", 1, Win8Stub},
    {"win8_livetile_badge_clear", 0, Win8Stub},
    {"win8_livetile_queue_enable", 1, Win8Stub},
    {"win8_appbar_enable", 1, Win8Stub},
    {"win8_appbar_add_element", 6, Win8Stub},
    {"win8_appbar_remove_element", 1, Win8Stub},
    {"win8_share_image", 3, Win8Stub},
    {"win8_share_screenshot", 2, Win8Stub},
    {"win8_share_file", 3, Win8Stub},
    {"win8_share_url", 3, Win8Stub},
    {"win8_share_text", 3, Win8Stub},
    {"win8_settingscharm_add_entry", 2, Win8Stub},
    {"win8_settingscharm_add_html_entry", 3, Win8Stub},
    {"win8_settingscharm_add_xaml_entry", 4, Win8Stub},
    {"win8_settingscharm_set_xaml_property", 4, Win8Stub},
    {"win8_settingscharm_get_xaml_property", 3, Win8Stub},
    {"win8_settingscharm_remove_entry", 1, Win8Stub},
    {"win8_search_enable", 1, Win8Stub},
    {"win8_search_disable", 0, Win8Stub},
    {"win8_search_add_suggestions", 1, Win8Stub},
    {"win8_device_touchscreen_available", 0, Win8Stub},
    {"win8_secondarytile_pin", 8, Win8Stub},
    {"win8_secondarytile_delete", 1, Win8Stub},
    {"win8_secondarytile_badge_notification", 2, Win8Stub},
    {"win8_livetile_notification_begin", 1, Win8Stub},
    {"win8_livetile_notification_secondary_begin", 2, Win8Stub},
    {"win8_livetile_notification_expiry", 1, Win8Stub},
    {"win8_livetile_notification_tag", 1, Win8Stub},
    {"win8_livetile_notification_text_add", 1, Win8Stub},
    {"win8_livetile_notification_image_add", 1, Win8Stub},
    {"win8_livetile_notification_end", 0, Win8Stub},
    {"uwp_livetile_tile_clear", 0, UwpStub},
    {"uwp_livetile_badge_notification", 1, UwpStub},
    {"uwp_livetile_badge_clear", 0, UwpStub},
    {"uwp_livetile_queue_enable", 1, UwpStub},
    {"uwp_secondarytile_pin", 8, UwpStub},
    {"uwp_secondarytile_delete", 1, UwpStub},
    {"uwp_secondarytile_badge_notification", 2, UwpStub},
    {"uwp_secondarytile_tile_clear", 1, UwpStub},
    {"uwp_secondarytile_badge_clear", 1, UwpStub},
    {"uwp_livetile_notification_begin", 1, UwpStub},
    {"uwp_livetile_notification_secondary_begin", 2, UwpStub},
    {"uwp_livetile_notification_expiry", 1, UwpStub},
    {"uwp_livetile_notification_tag", 1, UwpStub},
    {"uwp_livetile_notification_text_add", 1, UwpStub},
    {"uwp_livetile_notification_image_add", 1, UwpStub},
    {"uwp_livetile_notification_end", 0, UwpStub},
    {"uwp_livetile_notification_template_add", 1, UwpStub},
    {"uwp_appbar_enable", 1, UwpStub},
    {"uwp_appbar_add_element", 7, UwpStub},
    {"uwp_appbar_remove_element", 1, UwpStub},
    {"uwp_device_touchscreen_available", 0, UwpStub},
};

void OS_RegisterWin8Functions() { Function_AddTable(kWin8Rows); }
