// A style family: the regular, bold, italic and bold-italic faces of one typeface, stored by name
// in every registered member font, so the markup's style commands can switch between them.
#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

KSL_VAR(lettering_font_set_style_family)

// A face that is not a string has no font; a name not registered is still stored in the others.
KSL_SCRIPT(lettering_font_set_style_family)
{
    Value faces[4];
    for (int k = 0; k < 4; ++k) faces[k] = ksl::is_string(c, c.arg(k)) ? c.arg(k) : Value();
    const Value fonts = c.global()[v::__lettering_font_data];
    for (const Value& face : faces) {
        const Value record = ksl::ds_map_find_value(c, fonts, face);
        if (!ksl::is_struct(c, record)) continue;
        ksl::at(record, v::__style_regular) = faces[0];
        ksl::at(record, v::__style_bold) = faces[1];
        ksl::at(record, v::__style_italic) = faces[2];
        ksl::at(record, v::__style_bold_italic) = faces[3];
    }
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_font_set_style_family)
{
    c.global()[v::lettering_font_set_style_family] = c.method(ksl_Script_lettering_font_set_style_family, c.self().get());
    return {};
}
