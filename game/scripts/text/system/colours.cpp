// The colour names markup and elements may use, and the exchange of red and blue between the
// common 0xRRGGBB order and the engine's 0xBBGGRR.
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(lettering_rgb_to_bgr)

namespace {

struct NamedColour {
    const char* name;
    double bgr;
};

constexpr NamedColour kEngineColours[] = {
    {"c_aqua", 16776960},   {"c_black", 0},         {"c_blue", 16711680},  {"c_dkgray", 4210752},
    {"c_dkgrey", 4210752},  {"c_fuchsia", 16711935}, {"c_gray", 8421504},  {"c_green", 32768},
    {"c_grey", 8421504},    {"c_lime", 65280},      {"c_ltgray", 12632256}, {"c_ltgrey", 12632256},
    {"c_maroon", 128},      {"c_navy", 8388608},    {"c_olive", 32896},    {"c_orange", 4235519},
    {"c_purple", 8388736},  {"c_red", 255},         {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215},  {"c_yellow", 65535},
};

// The library's own colours, written red first.
struct RgbColour {
    const char* name;
    int64_t rgb;
};

constexpr RgbColour kOwnColours[] = {
    {"c_coquelicot", 0xFF3800},
    {"c_smaragdine", 0x50C875},
    {"c_xanadu", 0x738678},
    {"c_amaranth", 0xE52B50},
};

}  // namespace

// Swaps the lowest and third bytes of the low 32 bits; everything above bit 31 is dropped.
KSL_SCRIPT_DECLARED(lettering_rgb_to_bgr)
{
    const int64_t x = c.arg(0).i64();
    return Value::Int64((x & 0xFF00FF00) | ((x >> 16) & 0xFF) | ((x & 0xFF) << 16));
}

// A map made before this runs stays, with whatever else it holds.
KSL_GLOBAL_SCRIPT(__lettering_config_colours)
{
    c.global()[v::lettering_rgb_to_bgr] = c.method(ksl_Script_lettering_rgb_to_bgr, c.self().get());
    if (!ksl::variable_global_exists(c, "__lettering_colours")) c.global()[v::__lettering_colours] = ksl::ds_map_create(c);
    const Value colours = c.global()[v::__lettering_colours];
    for (const NamedColour& colour : kEngineColours) ksl::ds_map_set(c, colours, colour.name, colour.bgr);
    for (const RgbColour& colour : kOwnColours)
        ksl::ds_map_set(c, colours, colour.name, lettering_rgb_to_bgr(c, Value::Int64(colour.rgb)));
    return {};
}
