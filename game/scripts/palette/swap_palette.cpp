// The palette on screen in two steps: swap_palette shows the chosen palette as a preview,
// apply_palette makes the preview the colour table everything draws with.
#include "game/data/SettingSlots.h"
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(save_settings)
KSL_VAR(UpdateColor)

// A chosen palette out of range (a palette deleted, a hand-edited settings file) becomes the
// first, and the settings are written at once.
KSL_SCRIPT(swap_palette)
{
    using palette::Controller;
    const Value palettes = Controller(v::palettes);
    const Value chosen = palette::Setting(setting::color_palette);
    if (chosen >= ksl::array_length(c, palettes) || chosen < 0) {
        Controller(v::user_settings)[setting::color_palette] = 0;
        save::CallGlobal(c, v::save_settings);
    }
    const Value colours = palettes[palette::Setting(setting::color_palette).i32()];
    if (!Value(Controller(v::palette_preview)).isArray()) Controller(v::palette_preview) = palette::NewArray(c);
    for (int k = 0; k < palette::kColours; ++k) Controller(v::palette_preview)[k] = colours[k];
    Controller(v::palette_previewing) = true;
    return {};
}

// The colour table is always a new array: a reference to the old one keeps the old colours.
KSL_SCRIPT(apply_palette)
{
    using palette::Controller;
    const Value preview = Controller(v::palette_preview);
    Value colours = palette::NewArray(c);
    ksl::array_copy(c, colours, 0, preview, 0, ksl::array_length(c, preview));
    Controller(v::color) = colours;
    Controller(v::palette_previewing) = false;
    ksl::layer_background_blend(c, ksl::layer_background_get_id(c, "Background"), colours[0]);
    for (const int32_t object : {obj::block_clear_particle_obj, obj::background_particle_obj}) {
        if (!ksl::instance_exists(c, object)) continue;
        ksl::call(c, ksl::at(ksl::instance_find(c, object, 0), v::UpdateColor));
    }
    return {};
}

KSL_GLOBAL_SCRIPT(swap_palette)
{
    c.global()[v::swap_palette] = c.method(ksl_Script_swap_palette, c.self().get());
    c.global()[v::apply_palette] = c.method(ksl_Script_apply_palette, c.self().get());
    return {};
}
