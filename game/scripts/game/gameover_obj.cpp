// The end-of-game title card: a title announcing a lost or a finished game, the prompt that
// names the two verbs leaving it, and the version line. It only animates and draws itself; the
// gameplay-end state destroys it.
#include "game/data/GameStats.h"
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

using ksl::Value;
using game::Controller;

// Runs a small phase machine over the card's own variables: state counts the phases from 0 to 5
// and t the time spent in the current one. Create reads the score, palette, screen area and mode
// from the controller, so those must be set up first. Step turns state and t into the alphas, the
// title's height and its colours, and Draw shows what Step left. The phases bring the title in,
// hold it, fade in prompt and version, hold again and fade the title out; the last one stays until
// the card is destroyed.
KSL_VAR(success)
KSL_VAR(is_high_score)
KSL_VAR(t)
KSL_VAR(state)
KSL_VAR(title_alpha)
KSL_VAR(title_y_origin)
KSL_VAR(title_y)
KSL_VAR(prompt_alpha)
KSL_VAR(version_alpha)
KSL_VAR(title_time)
KSL_VAR(title_out_time)
KSL_VAR(pause_time)
KSL_VAR(pause_time_2)
KSL_VAR(prompt_time)
KSL_VAR(title_color_text)
KSL_VAR(title_color_bg)
KSL_VAR(version_str)
// Read from the controller.
KSL_VAR(game_stats)
KSL_VAR(turn_scored)
KSL_VAR(previous_highscore)
KSL_VAR(screen_area)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(color)
KSL_VAR(game_version)
KSL_VAR(game_mode)
KSL_VAR(game_mode_names)
KSL_VAR(delta_t)
KSL_VAR(localized)
KSL_VAR(endgame_finish)
KSL_VAR(endgame_gameover)
// Other script files' functions and the text element's methods.
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_text_bg)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_DECLARE_SCRIPT(ease)

namespace {
constexpr int kPressPrompt = 2;
constexpr int kEaseOutCubic = 5, kEaseInCubic = 4, kEaseInOutQuint = 12;
constexpr int kLastPhase = 5;

Value Colour(int index) { return Value(Controller(v::color))[index]; }

// The phase's fixed values and eased ones at p, the fraction of it gone.
void Animate(ksl::Frame& c, int phase)
{
    const Value t = c.self()[v::t];
    const Value origin = c.self()[v::title_y_origin];
    switch (phase) {
    case 0: {
        // Chosen here and not in Create, which has only just set success to false: this phase sees
        // a value written to it afterwards. A lost game keeps Create's colours, even with a high
        // score.
        if (bool(c.self()[v::success])) {
            c.self()[v::title_color_bg] = Colour(2);
            c.self()[v::title_color_text] = Colour(0);
            if (bool(c.self()[v::is_high_score])) c.self()[v::title_color_bg] = Colour(3);
        }
        const Value p = t / c.self()[v::title_time];
        c.self()[v::title_alpha] = ease(c, p, kEaseOutCubic);
        // Rising into place from 8 pixels below.
        c.self()[v::title_y] = origin + 8 * ease(c, 1 - p, kEaseInCubic);
        return;
    }
    case 1:
        // Sets the end values outright, since t can step past the phase's length and the last
        // eased value need not be exactly 1.
        c.self()[v::title_alpha] = 1;
        c.self()[v::title_y] = origin;
        return;
    case 2: {
        c.self()[v::title_alpha] = 1;
        c.self()[v::title_y] = origin;
        const Value eased = ease(c, t / c.self()[v::prompt_time], kEaseInOutQuint);
        c.self()[v::prompt_alpha] = eased;
        c.self()[v::version_alpha] = eased;
        return;
    }
    case 3:
        c.self()[v::title_alpha] = 1;
        c.self()[v::title_y] = origin;
        c.self()[v::prompt_alpha] = 1;
        c.self()[v::version_alpha] = 1;
        return;
    case 4:
        // Runs the fade backwards, from 1 down to 0; with a cubic ease-in the title is down to
        // 0.125 halfway, at t = 60 of 120. Prompt and version stay visible.
        c.self()[v::title_alpha] = ease(c, 1 - t / c.self()[v::title_out_time], kEaseInCubic);
        c.self()[v::title_y] = origin;
        c.self()[v::prompt_alpha] = 1;
        c.self()[v::version_alpha] = 1;
        return;
    default:
        c.self()[v::title_alpha] = 0;
        c.self()[v::prompt_alpha] = 1;
        c.self()[v::version_alpha] = 1;
        return;
    }
}

// The length of a phase that ends; none for the last.
const ksl::Var* PhaseLength(int phase)
{
    // In phase order, so the index is the phase. The entries point to variables, not to values:
    // the lengths themselves are read from the instance at each step.
    static const ksl::Var* const lengths[] = {&v::title_time, &v::pause_time, &v::prompt_time, &v::pause_time_2,
                                              &v::title_out_time};
    return phase < kLastPhase ? lengths[phase] : nullptr;
}
}  // namespace

KSL_OBJECT_EVENT(gameover_obj, Create, 0)
{
    c.self()[v::success] = false;
    // The running turn's points count along with the booked score: 900 and 150 beat a mark of
    // 1000. An equal score does not count as a high score.
    const Value score = Value(Controller(v::game_stats))[stats::score] + Controller(v::turn_scored);
    c.self()[v::is_high_score] = score > Value(Controller(v::previous_highscore)) ? 1 : 0;
    c.self()[v::t] = 0;
    c.self()[v::state] = 0;
    c.self()[v::title_alpha] = 0;
    const Value origin = ksl::at(Value(Controller(v::screen_area)), v::center_v) - 7;
    c.self()[v::title_y_origin] = origin;
    c.self()[v::title_y] = origin;
    c.self()[v::prompt_alpha] = 0;
    c.self()[v::version_alpha] = 0;
    c.self()[v::title_time] = 20;
    c.self()[v::title_out_time] = 120;
    c.self()[v::pause_time] = 60;
    c.self()[v::pause_time_2] = 120;
    c.self()[v::prompt_time] = 60;
    c.self()[v::title_color_text] = Colour(2);
    c.self()[v::title_color_bg] = Colour(1);
    const Value mode = ksl::floor(c, Controller(v::game_mode));
    c.self()[v::version_str] = Value(Controller(v::game_version)) + " " + Value(Controller(v::game_mode_names))[mode.i32()];
}

// t counts sixtieths of a second whatever the frame rate; at most one phase ends per step.
KSL_OBJECT_EVENT(gameover_obj, Step, 0)
{
    const Value state = c.self()[v::state];
    int phase = -1;
    for (int k = 0; k <= kLastPhase; ++k)
        if (state == k) phase = k;
    if (phase < 0) return;
    Animate(c, phase);
    if (phase == kLastPhase) return;
    // The last phase has returned above, so PhaseLength gives no null here. Any excess over the
    // length is dropped, and the frame time is then added for the new phase: at 60 frames per
    // second the title phase ends with t at 20 and the next one begins at 1.
    if (Value(c.self()[v::t]) >= c.self()[*PhaseLength(phase)]) {
        c.self()[v::state] = phase + 1;
        c.self()[v::t] = 0;
    }
    c.self()[v::t] += Value(Controller(v::delta_t)) * 60;
}

KSL_OBJECT_EVENT(gameover_obj, Draw, 0)
{
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kPressPrompt, c.self()[v::prompt_alpha]);
    const Value localized = Controller(v::localized);
    const Value title = ksl::at(localized, bool(c.self()[v::success]) ? v::endgame_finish : v::endgame_gameover);
    // Elements are cached per text, so these settings hold for the draw below.
    const Value element = ksl::call(c, c.global()[v::lettering], title);
    ksl::callMember(c, element, v::blend, c.self()[v::title_color_text], c.self()[v::title_alpha]);
    ksl::callMember(c, element, v::align, 1);
    const Value area = Controller(v::screen_area);
    const Value centre = ksl::at(area, v::center_h);
    // Drawn before the element, so that the text lies on top of its background.
    ksl::call(c, c.global()[v::draw_text_bg], centre, c.self()[v::title_y], title, c.self()[v::title_color_bg],
              c.self()[v::title_alpha], true, true, Colour(0));
    ksl::callMember(c, element, v::draw, centre, c.self()[v::title_y]);
    // The tag in brackets selects the small super-font that game_obj builds.
    const Value version =
        ksl::call(c, c.global()[v::lettering], Value("[superfont_small]") + c.self()[v::version_str]);
    ksl::callMember(c, version, v::blend, Colour(1), c.self()[v::version_alpha]);
    ksl::callMember(c, version, v::align, 0);
    ksl::callMember(c, version, v::draw, ksl::at(area, v::left) + 4, ksl::at(area, v::top));
}
