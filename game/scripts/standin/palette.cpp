// Stand-ins of the palettes: choosing the profile's palette and applying it.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(swap_palette)
STANDIN_NOT_IMPLEMENTED(apply_palette)

KSL_GLOBAL_SCRIPT(standin_palette)
{
    STANDIN_BIND(swap_palette);
    STANDIN_BIND(apply_palette);
    return {};
}
