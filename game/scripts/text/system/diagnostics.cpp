// The text library's log lines and its one way to fail, the look-ups of fonts and colours that
// stop with it, and its own random sequence and array search.
#include <cmath>

#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_SCRIPT_DECLARED(__lettering_trace)
{
    Value text = "Lettering: ";
    for (int i = 0; i < c.argc(); ++i) {
        const Value piece = c.arg(i);
        text = text + (ksl::is_real(c, piece) ? ksl::string_format(c, piece, 0, 4) : ksl::string(c, piece));
    }
    ksl::show_debug_message(c, text);
    return {};
}

// Logs the message with its lines under one another, then raises it; returns only while errors
// are suppressed, and then not into a model's build, which stops.
KSL_SCRIPT_DECLARED(__lettering_error)
{
    Value message = "";
    for (int i = 0; i < c.argc(); ++i) message = message + ksl::string(c, c.arg(i));
    ksl::show_debug_message(c, Value("Lettering: ") + ksl::string_replace_all(c, message, "\n", "\n          "));
    const Value raised = Value("Lettering:\n") + message + "\n ";
    ksl::show_error(c, raised, true);
    if (lettering::Building()) ksl::Throw(raised);
    return {};
}

KSL_SCRIPT_DECLARED(__lettering_get_font_data)
{
    const Value name = c.arg(0);
    Value font = ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], name);
    if (font == Value()) __lettering_error(c, "Font \"", name, "\" not recognised");
    return font;
}

// A colour number passes as it is; a name is looked up and kept to its 24 colour bits.
KSL_SCRIPT_DECLARED(__lettering_process_colour)
{
    const Value colour = c.arg(0);
    if (!ksl::is_string(c, colour)) return colour;
    const Value colours = c.global()[v::__lettering_colours];
    if (!ksl::ds_map_exists(c, colours, colour))
        __lettering_error(c, "Colour \"", colour, "\" not recognised. Please add it to __lettering_config_colours()");
    return Value::Int64(ksl::ds_map_find_value(c, colours, colour).i64() & 0xFFFFFF);
}

// A Lehmer step on doubles: the state keeps any fraction, and dividing by 2^31 rather than the
// modulus keeps the answer below 1.
KSL_SCRIPT_DECLARED(__lettering_random)
{
    const double state = std::fmod(48271 * c.global()[v::__lettering_lcg].real(), 2147483647.0);
    c.global()[v::__lettering_lcg] = state;
    return state / 2147483648.0;
}

KSL_SCRIPT_DECLARED(__lettering_array_find_index)
{
    const Value array = c.arg(0);
    const Value value = c.arg(1);
    const int count = ksl::array_length(c, array).i32();
    for (int i = 0; i < count; ++i)
        if (array[i] == value) return i;
    return -1;
}
