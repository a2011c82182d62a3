// Milliseconds as clock text: M:SS below an hour, H:MM:SS from then on, with a three-digit
// millisecond part when the precise_timer setting is on or the caller asks for it.
#include "game/data/Resources.h"
#include "game/data/SettingSlots.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(format_time_string)
KSL_VAR(user_settings)

namespace {
// The precise_timer slot of the settings.
}  // namespace

KSL_SCRIPT(format_time_string)
{
    const Value milliseconds = c.arg(0);
    const Value seconds = ksl::floor(c, milliseconds / 1000);
    const Value s = seconds % 60;
    Value fraction = "";
    Value forced = false;
    if (c.argc() > 1) forced = c.arg(1);
    if (ksl::at(obj::game_obj, v::user_settings)[setting::precise_timer] || forced) {
        fraction = ksl::string(c, milliseconds % 1000);
        switch (ksl::string_length(c, fraction).i32()) {
        case 0: fraction = "000"; break;
        case 1: fraction = "00" + fraction; break;
        case 2: fraction = "0" + fraction; break;
        default: break;
        }
        fraction = "." + fraction;
    }
    const Value secondsText = s < 10 ? "0" + ksl::string(c, s) : ksl::string(c, s);
    const int64_t minutes = seconds.i64() / 60;
    Value minutesText = ksl::string(c, Value::Int64(minutes % 60)) + ":";
    Value hoursText = "";
    if (minutes >= 60) {
        if (minutes % 60 < 10) minutesText = "0" + minutesText;
        hoursText = ksl::string(c, Value::Int64(minutes / 60)) + ":";
    }
    return hoursText + minutesText + secondsText + fraction;
}

KSL_GLOBAL_SCRIPT(format_time_string)
{
    c.global()[v::format_time_string] = c.method(ksl_Script_format_time_string, c.self().get());
    return {};
}
