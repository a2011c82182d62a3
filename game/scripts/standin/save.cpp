// Stand-in of the settings scripts: save_settings, which the language setting calls.
#include "game/scripts/standin/standin.h"

KSL_VAR(save_settings)

KSL_SCRIPT(standin_save_settings)
{
    VM_Error("not implemented: %s", "save_settings");
    return {};
}

KSL_GLOBAL_SCRIPT(standin_save)
{
    standin::BindUnlessBound(c, "save_settings", v::save_settings, ksl_Script_standin_save_settings);
    return {};
}
