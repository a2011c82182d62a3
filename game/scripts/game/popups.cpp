// The combo and perfect-clear pop-ups, registered as listeners of "combo" and "perfect_clear"
// while a game plays: each composes two lines (what happened, then the points) and hands them
// to the board, which raises and fades them.
#include "game/scripts/game/game.h"

using ksl::Value;

KSL_VAR(display_combo)
KSL_VAR(display_perfect_clear)
KSL_VAR(format_number_string)
KSL_VAR(AddCombo)
KSL_VAR(board_combo)
KSL_VAR(board_perfect_clear)

namespace {
Value Text(const ksl::Var& key) { return ksl::at(Value(game::Controller(v::localized)), key); }

void AddPopup(ksl::Frame& c, const Value& first, const Value& points)
{
    const Value second = Value("+") + game::CallGlobal(c, v::format_number_string, points);
    const Value add = ksl::at(Value(obj::board_obj), v::AddCombo);
    for (auto _ : ksl::With(c, Value(obj::board_obj))) ksl::call(c, add, first, second);
}
}  // namespace

// (combo length, the turn's score)
KSL_SCRIPT(display_combo)
{
    AddPopup(c, ksl::string(c, c.arg(0)) + Value("x ") + Text(v::board_combo), c.arg(1));
    return {};
}

// (bonus)
KSL_SCRIPT(display_perfect_clear)
{
    AddPopup(c, Text(v::board_perfect_clear), c.arg(0));
    return {};
}

KSL_GLOBAL_SCRIPT(popups)
{
    c.global()[v::display_combo] = c.method(ksl_Script_display_combo, c.self().get());
    c.global()[v::display_perfect_clear] = c.method(ksl_Script_display_perfect_clear, c.self().get());
    return {};
}
