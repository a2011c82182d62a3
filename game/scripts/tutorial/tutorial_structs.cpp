// The tutorial's structs: a box (a panel that rises and fades in, waits for a verb press, a line
// clear or nothing, acknowledges its trigger, then rises and fades out and says it has finished)
// and the elements it carries (texts, images, control prompts), positioned relative to the box.
#include <cmath>

#include "game/scripts/tutorial/tutorial.h"
#include "game/scripts/util/controller.h"
#include "game/scripts/util/event_bus.h"

using ksl::Value;

// Runs a tutorial box through the states off, to_on, on and to_off, one machine step per Update,
// and draws it with its elements. The phases share one clock, __t, which Update advances only
// after the phase has run and which the stop callbacks of to_on and on set back to 0. Position and
// alpha flow downwards: a phase calls SetPosition and SetAlpha on the box, and these pass the
// values on to the elements. __triggered is set either in on_run, when the verb is pressed, or
// from outside by tutorial_clear_trigger. The callbacks reach the sounds and the input through
// tutorial_obj and input_obj, so both must exist while a box runs.
KSL_VAR(TutorialBox)
KSL_VAR(TutorialElement)
KSL_VAR(TutorialTextElement)
KSL_VAR(TutorialImageElement)
KSL_VAR(TutorialControlPromptElement)
KSL_VAR(__relative_x)
KSL_VAR(__relative_y)
KSL_VAR(__parent_x)
KSL_VAR(__parent_y)
KSL_VAR(__x)
KSL_VAR(__y)
KSL_VAR(__color_num)
KSL_VAR(__alpha)
KSL_VAR(__text)
KSL_VAR(__sprite)
KSL_VAR(__xscale)
KSL_VAR(__yscale)
KSL_VAR(__verb)
KSL_VAR(__str)
KSL_VAR(__target_x)
KSL_VAR(__target_y)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__verb_trigger)
KSL_VAR(__clear_trigger)
KSL_VAR(__triggered)
KSL_VAR(__t)
KSL_VAR(__elements)
KSL_VAR(__states)
KSL_VAR(__machine)
KSL_VAR(off)
KSL_VAR(to_on)
KSL_VAR(on)
KSL_VAR(to_off)
KSL_VAR(start)
KSL_VAR(run)
KSL_VAR(stop)
KSL_VAR(Init)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(Run)
KSL_VAR(Change)
KSL_VAR(Stop)
KSL_VAR(SetPosition)
KSL_VAR(SetAlpha)
KSL_VAR(SetParentPosition)
KSL_VAR(TransformParentPosition)
KSL_VAR(UpdatePositionFromParent)
KSL_VAR(ParticleBurst)
KSL_VAR(__UpdatePromptString)
KSL_VAR(color)
KSL_VAR(mode)
KSL_VAR(pressed)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(get_verb_key_string)
KSL_VAR(get_verb_gamepad_icon_string)
KSL_STRUCT(tutorial_box_states)

KSL_DECLARE_SCRIPT(ease)
KSL_DECLARE_SCRIPT(tutorial_trigger_burst)
KSL_DECLARE_CONSTRUCTOR(State)
KSL_DECLARE_CONSTRUCTOR(StateMachine)

namespace {
// A markup tag put in front of a text or key name; the gamepad icon string goes without it.
constexpr const char kSmallFont[] = "[superfont_small]";
// The left resting place: the box spans x 61 to 135 and y 53 to 127. A box on the right has 125
// added to its target x and rests at 186.
constexpr int kRestX = 61, kRestY = 53, kSize = 74;
// How far below its resting place a box starts, and how far above it a closing box ends.
constexpr int kRise = 12;
// Curve numbers handed to ease, one for opening and one for closing.
constexpr int kCubicOut = 5, kQuadraticIn = 1;
// Indexes into the controller's colour list, not colours themselves.
constexpr int kPanelColour = 0, kEdgeColour = 4, kTriggeredEdgeColour = 3;

Value Palette(const Value& index) { return Value(game::Controller(v::color))[index.i32()]; }

// Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2.
Value Truncated(const Value& value) { return std::trunc(value.real()); }

// A member of the struct or instance from which the call's method was read.
ksl::MemberRef Own(ksl::Frame& c, const ksl::Var& name) { return c.self()[name]; }

// Calls the method with the same two arguments on each element. With lastFirst and two elements
// the order is 1, 0. The count is taken once, so a called method must not shorten the array.
void Each(ksl::Frame& c, bool lastFirst, const ksl::Var& method, const Value& a, const Value& b)
{
    const Value elements = Own(c, v::__elements);
    const int n = elements.length();
    for (int k = 0; k < n; ++k) ksl::callMember(c, elements[lastFirst ? n - 1 - k : k], method, a, b);
}

// States are looked up by member name in __states, so a name used here must have been filled in by
// the constructor.
void Change(ksl::Frame& c, const ksl::Var& state)
{
    ksl::callMember(c, Own(c, v::__machine), v::Change, Value(ksl::at(Own(c, v::__states), state)));
}

// Both helpers go through the box's own methods instead of writing the members, because those
// methods also carry the value to the elements.
void Place(ksl::Frame& c, const Value& x, const Value& y) { ksl::callMember(c, Value(c.self()), v::SetPosition, x, y); }
void Fade(ksl::Frame& c, const Value& alpha) { ksl::callMember(c, Value(c.self()), v::SetAlpha, alpha); }

// The markup of a text or prompt drawn by the text library, centred on the element's x.
void DrawMarkup(ksl::Frame& c, const Value& markup)
{
    // Colour, alpha and position are read at each draw, so a fade or a move shows without
    // rebuilding the markup. Blend and alignment have to be set before draw is called.
    const Value element = ksl::call(c, c.global()[v::lettering], markup, Value());
    ksl::callMember(c, element, v::blend, Palette(Own(c, v::__color_num)), Value(Own(c, v::__alpha)));
    ksl::callMember(c, element, v::align, 1);
    ksl::callMember(c, element, v::draw, Value(Own(c, v::__x)), Value(Own(c, v::__y)));
}
}  // namespace

// ---- The elements --------------------------------------------------------------------------

// (relative x, relative y, parent x = 0, parent y = 0)
KSL_CONSTRUCTOR(TutorialElement)
{
    // Only the parent position may be left out. An element built without it is placed as if its
    // parent were at 0, 0, until AddElement gives it the box's position.
    const auto orZero = [](const Value& given) { return given.isUndefined() ? Value(0) : given; };
    Own(c, v::__relative_x) = c.arg(0);
    Own(c, v::__relative_y) = c.arg(1);
    Own(c, v::__parent_x) = orZero(c.arg(2));
    Own(c, v::__parent_y) = orZero(c.arg(3));
    // The absolute position is a stored sum: relative 36 with parent 61 gives 97. Whoever changes
    // one of the parts must call UpdatePositionFromParent, or drawing keeps the old place.
    Own(c, v::__x) = Value(Own(c, v::__relative_x)) + Value(Own(c, v::__parent_x));
    Own(c, v::__y) = Value(Own(c, v::__relative_y)) + Value(Own(c, v::__parent_y));
    Own(c, v::__color_num) = 2;
    // Invisible, like a new box, until the box's SetAlpha reaches it.
    Own(c, v::__alpha) = 0;
    return {};
}

// Empty defaults, needed because the box calls Update and Draw on all its elements, and texts and
// images define no Update of their own.
KSL_METHOD(TutorialElement, Update) { return {}; }
KSL_METHOD(TutorialElement, Draw) { return {}; }

KSL_METHOD(TutorialElement, UpdatePositionFromParent)
{
    Own(c, v::__x) = Value(Own(c, v::__relative_x)) + Value(Own(c, v::__parent_x));
    Own(c, v::__y) = Value(Own(c, v::__relative_y)) + Value(Own(c, v::__parent_y));
    return {};
}

namespace {
// Sets (or moves by) the pair of members, then keeps the absolute position in step.
Value Position(ksl::Frame& c, const ksl::Var& x, const ksl::Var& y, bool by)
{
    if (by) {
        Own(c, x) += c.arg(0);
        Own(c, y) += c.arg(1);
    } else {
        Own(c, x) = c.arg(0);
        Own(c, y) = c.arg(1);
    }
    // Without this call __x and __y, which the Draw methods use, would lag behind the changed
    // pair.
    ksl::callMember(c, Value(c.self()), v::UpdatePositionFromParent);
    return {};
}
}  // namespace

KSL_METHOD(TutorialElement, TransformPosition) { return Position(c, v::__relative_x, v::__relative_y, true); }
KSL_METHOD(TutorialElement, SetPosition) { return Position(c, v::__relative_x, v::__relative_y, false); }
KSL_METHOD(TutorialElement, TransformParentPosition) { return Position(c, v::__parent_x, v::__parent_y, true); }
KSL_METHOD(TutorialElement, SetParentPosition) { return Position(c, v::__parent_x, v::__parent_y, false); }

KSL_METHOD(TutorialElement, SetColorNum)
{
    Own(c, v::__color_num) = c.arg(0);
    // Returns the element so that calls can be chained; tutorial_obj keeps this result as its
    // image. The position methods return undefined and cannot be chained.
    return Value(c.self());
}

// (text, relative x, relative y, parent x, parent y)
KSL_CONSTRUCTOR_EXTENDS_FROM(TutorialTextElement, TutorialElement, 1)
{
    // The 1 in the constructor's header makes the base constructor's arguments start at the second
    // one here, so the text is not taken for the relative x. The markup is built once and does not
    // change afterwards.
    Own(c, v::__text) = Value(kSmallFont) + c.arg(0);
    return {};
}

KSL_METHOD(TutorialTextElement, Draw)
{
    DrawMarkup(c, Own(c, v::__text));
    return {};
}

// (sprite, relative x, relative y, parent x, parent y)
KSL_CONSTRUCTOR_EXTENDS_FROM(TutorialImageElement, TutorialElement, 1)
{
    Own(c, v::__sprite) = c.arg(0);
    Own(c, v::__xscale) = 1;
    Own(c, v::__yscale) = 1;
    return {};
}

KSL_METHOD(TutorialImageElement, Draw)
{
    // The sprite is drawn at the element's own alpha, not the box's; the two agree because
    // SetAlpha writes both.
    ksl::draw_sprite_ext(c, Truncated(Own(c, v::__sprite)), 0, Value(Own(c, v::__x)), Value(Own(c, v::__y)),
                         Value(Own(c, v::__xscale)), Value(Own(c, v::__yscale)), 0,
                         Truncated(Palette(Own(c, v::__color_num))), Value(Own(c, v::__alpha)));
    return {};
}

KSL_METHOD(TutorialImageElement, SetXScale)
{
    // A scale of -1 mirrors the picture about its origin, as the boxes for moving and spinning
    // right use it.
    Own(c, v::__xscale) = c.arg(0);
    return Value(c.self());
}

// (verb, relative x, relative y, parent x, parent y)
KSL_CONSTRUCTOR_EXTENDS_FROM(TutorialControlPromptElement, TutorialElement, 1)
{
    Own(c, v::__verb) = c.arg(0);
    Own(c, v::__str) = "";
    // Must follow the assignment of __verb, since Init builds the prompt from it.
    ksl::callMember(c, Value(c.self()), v::Init);
    return {};
}

// The verb's key on the keyboard, or its button's icon in the family of the gamepad in use.
KSL_METHOD(TutorialControlPromptElement, __UpdatePromptString)
{
    const Value verb = Own(c, v::__verb);
    if (Value(ksl::at(Value(obj::input_obj), v::mode)) == 0)
        Own(c, v::__str) = Value(kSmallFont) + ksl::call(c, c.global()[v::get_verb_key_string], verb);
    else
        Own(c, v::__str) = ksl::call(c, c.global()[v::get_verb_gamepad_icon_string], verb);
    return {};
}

KSL_METHOD(TutorialControlPromptElement, Init)
{
    ksl::callMember(c, Value(c.self()), v::__UpdatePromptString);
    return {};
}

KSL_METHOD(TutorialControlPromptElement, Update)
{
    // Rebuilt on every step, so the prompt follows a player who switches between keyboard and
    // gamepad while the box is open.
    ksl::callMember(c, Value(c.self()), v::__UpdatePromptString);
    return {};
}

KSL_METHOD(TutorialControlPromptElement, Draw)
{
    DrawMarkup(c, Own(c, v::__str));
    return {};
}

// ---- The box -------------------------------------------------------------------------------

namespace {
// The targets are read anew at each use, because tutorial_obj moves __target_x after the
// constructor has run. A copy taken in the constructor would leave the right-hand boxes on the
// left.
Value TargetX(ksl::Frame& c) { return Own(c, v::__target_x); }
Value TargetY(ksl::Frame& c) { return Own(c, v::__target_y); }

// One of the tutorial object's sounds, played once.
void PlaySound(ksl::Frame& c, const ksl::Var& which)
{
    // tutorial_obj stores its sounds in Create before it builds the boxes, and this read relies on
    // that order.
    const Value sounds = ksl::at(Value(obj::tutorial_obj), v::sound);
    ksl::audio_play_sound(c, Value(ksl::at(sounds, which)), 1, false);
}
}  // namespace

#define TUTORIAL_BOX_CALLBACK(name) KSL_BOUND_FUNCTION(TutorialBox, name, "ksl_Script_anon_TutorialBox_" #name)

TUTORIAL_BOX_CALLBACK(off_start)
{
    // The starting pose: transparent and 12 below the resting place, at y 65 for a target of 53.
    Fade(c, 0);
    Place(c, TargetX(c), TargetY(c) + kRise);
    Own(c, v::__t) = 0;
    return {};
}
TUTORIAL_BOX_CALLBACK(off_run)
{
    // Off has no waiting of its own; its first run leads straight into the opening.
    Change(c, v::to_on);
    return {};
}

TUTORIAL_BOX_CALLBACK(to_on_start)
{
    PlaySound(c, v::start);
    return {};
}
TUTORIAL_BOX_CALLBACK(to_on_run)
{
    const Value e = ease(c, Value(Own(c, v::__t)), kCubicOut);
    // The offset shrinks as e grows: e = 0 gives y 65, e = 0.5 gives 59 and e = 1 gives 53. Alpha
    // takes the same e, so the box is opaque just as it comes to rest.
    Place(c, TargetX(c), TargetY(c) + kRise - e * kRise);
    Fade(c, e);
    if (e >= 1) Change(c, v::on);
    return {};
}
TUTORIAL_BOX_CALLBACK(to_on_stop)
{
    // The clock restarts so that the time spent opening does not count towards the three seconds
    // of the on phase. The box is then put exactly on its target, whatever the last value of e
    // left.
    Own(c, v::__t) = 0;
    Place(c, TargetX(c), TargetY(c));
    return {};
}

TUTORIAL_BOX_CALLBACK(on_start)
{
    // The listener is added only once the box is fully open, so earlier clears do not count. It is
    // registered for the tutorial_obj instance, the same one under which tutorial_clear_trigger
    // removes it after the first clear of four equal blocks.
    if (bool(Value(Own(c, v::__clear_trigger))))
        add_listener(c, "clear", ksl::instance_find(c, obj::tutorial_obj, 0), tutorial::ScriptOf(c, v::tutorial_clear_trigger));
    return {};
}
// Waits for the trigger; a box without one closes three seconds after it opened, a triggered one
// two seconds after its trigger (which sets the clock to 1).
TUTORIAL_BOX_CALLBACK(on_run)
{
    if (!bool(Value(Own(c, v::__triggered)))) {
        const Value verb = Own(c, v::__verb_trigger);
        // Tested for undefined and not for truth, because verb number 0 is a valid trigger.
        if (!bool(ksl::is_undefined(c, verb))) {
            if (bool(Value(Value(ksl::at(Value(obj::input_obj), v::pressed))[verb.i32()]))) {
                Own(c, v::__triggered) = true;
                // Leaves two seconds until the limit of 3, however long the player took. While the
                // box waits the clock runs on unused, so without this a late press would close the
                // box at once.
                Own(c, v::__t) = 1;
                ksl::call(c, Value(ksl::at(Value(obj::tutorial_obj), v::play_trigger_sound)));
                ksl::callMember(c, Value(c.self()), v::ParticleBurst);
            }
            return {};
        }
        if (bool(Value(Own(c, v::__clear_trigger)))) {
            // Holds the clock at 1 on each step: Update adds, say, 0.016 and the next run sets it
            // back. When tutorial_clear_trigger sets __triggered, this branch is skipped and the
            // count goes on from there, about two seconds before closing.
            Own(c, v::__t) = 1;
            return {};
        }
    }
    if (Value(Own(c, v::__t)) >= 3) Change(c, v::to_off);
    return {};
}
TUTORIAL_BOX_CALLBACK(on_stop)
{
    // Needed by the closing phase: left at 3 or more, the clock would already be past its limit of
    // 2 and the box would stop without fading.
    Own(c, v::__t) = 0;
    return {};
}

TUTORIAL_BOX_CALLBACK(to_off_start)
{
    PlaySound(c, v::off);
    return {};
}
TUTORIAL_BOX_CALLBACK(to_off_run)
{
    // The doubled clock brings the curve's input to 1 after half a second, yet the machine is
    // stopped only when the clock has passed 2. With e = 1 the box is transparent at y 41, 12
    // above its resting place.
    const Value e = ease(c, Value(Own(c, v::__t)) * 2, kQuadraticIn);
    Place(c, TargetX(c), TargetY(c) - e * kRise);
    Fade(c, 1 - e);
    if (Value(Own(c, v::__t)) > 2) ksl::callMember(c, Own(c, v::__machine), v::Stop);
    return {};
}
TUTORIAL_BOX_CALLBACK(to_off_stop)
{
    // tutorial_obj listens for this event with progress_tutorial, registered in its Create before
    // any box is built.
    notify(c, "tutorial_box_stop");
    return {};
}

#undef TUTORIAL_BOX_CALLBACK

namespace {
// A State whose callbacks (those given) are the box's own.
Value BoxState(ksl::Frame& c, ScriptRoutine start, ScriptRoutine run, ScriptRoutine stop)
{
    Value state = State(c);
    QBObjectBase* box = c.self().get();
    // Binding to the box makes Own in a callback reach the box's members rather than those of the
    // State.
    ksl::at(state, v::start) = c.method(start, box);
    ksl::at(state, v::run) = c.method(run, box);
    // Off passes no stop callback; its State then keeps what its constructor gave it.
    if (stop) ksl::at(state, v::stop) = c.method(stop, box);
    return state;
}
}  // namespace

KSL_CONSTRUCTOR(TutorialBox)
{
    Own(c, v::__target_x) = kRestX;
    Own(c, v::__target_y) = kRestY;
    Own(c, v::__x) = TargetX(c);
    Own(c, v::__y) = TargetY(c);
    Own(c, v::__width) = kSize;
    Own(c, v::__height) = kSize;
    Own(c, v::__alpha) = 0;
    Own(c, v::__verb_trigger) = Value();
    Own(c, v::__clear_trigger) = false;
    Own(c, v::__triggered) = false;
    Own(c, v::__t) = 0;
    // The array, the clock and the flags must exist before the machine is made, since the
    // callbacks read them.
    Own(c, v::__elements) = ksl::CallNamed<"@@NewKSLArray@@">(c);
    Value states = tutorial_box_states(c);
    Own(c, v::__states) = states;
    ksl::at(states, v::off) = BoxState(c, ksl_Script_anon_TutorialBox_off_start, ksl_Script_anon_TutorialBox_off_run, nullptr);
    ksl::at(states, v::to_on) = BoxState(c, ksl_Script_anon_TutorialBox_to_on_start, ksl_Script_anon_TutorialBox_to_on_run,
                                         ksl_Script_anon_TutorialBox_to_on_stop);
    ksl::at(states, v::on) =
        BoxState(c, ksl_Script_anon_TutorialBox_on_start, ksl_Script_anon_TutorialBox_on_run, ksl_Script_anon_TutorialBox_on_stop);
    ksl::at(states, v::to_off) = BoxState(c, ksl_Script_anon_TutorialBox_to_off_start, ksl_Script_anon_TutorialBox_to_off_run,
                                          ksl_Script_anon_TutorialBox_to_off_stop);
    // Made last, when all four states are in __states, because Change looks them up there.
    Own(c, v::__machine) = StateMachine(c, Value(ksl::at(states, v::off)));
    ksl::callMember(c, Value(c.self()), v::Init);
    return {};
}

KSL_METHOD(TutorialBox, Init) { return {}; }

// (seconds since the last step): the phase's step sees the clock without this step's time.
KSL_METHOD(TutorialBox, Update)
{
    // The order matters: the phase moves and fades the box, the elements refresh, and only then
    // does the clock advance. A press that sets the clock to 1 is therefore seen by the next run
    // as 1 plus this step's time.
    ksl::callMember(c, Own(c, v::__machine), v::Run);
    const Value elements = Own(c, v::__elements);
    for (int k = 0; k < elements.length(); ++k) ksl::callMember(c, elements[k], v::Update);
    Own(c, v::__t) += c.arg(0);
    return {};
}

KSL_METHOD(TutorialBox, Draw)
{
    const Value x = Own(c, v::__x), y = Own(c, v::__y), alpha = Own(c, v::__alpha);
    // Drawn from back to front: panel, edge, then the elements in the order they were added. The
    // edge changes from colour 4 to colour 3 once the box is triggered and stays so while it fades
    // out.
    ksl::draw_sprite_ext(c, spr::tutorial_panel_spr, 0, x, y, 1, 1, 0, Truncated(Palette(kPanelColour)), alpha);
    const int edge = bool(Value(Own(c, v::__triggered))) ? kTriggeredEdgeColour : kEdgeColour;
    ksl::draw_sprite_ext(c, spr::tutorial_panel_edge_spr, 0, x, y, 1, 1, 0, Truncated(Palette(edge)), alpha);
    const Value elements = Own(c, v::__elements);
    for (int k = 0; k < elements.length(); ++k) ksl::callMember(c, elements[k], v::Draw);
    return {};
}

KSL_METHOD(TutorialBox, AddElement)
{
    const Value element = c.arg(0);
    // The element takes over the box's current position but not its alpha, which it gets at the
    // next SetAlpha.
    ksl::callMember(c, element, v::SetParentPosition, Value(Own(c, v::__x)), Value(Own(c, v::__y)));
    ksl::array_push(c, Value(Own(c, v::__elements)), element);
    // Returns the element, not the box, unlike SetVerbTrigger and EnableClearTrigger.
    return element;
}

KSL_METHOD(TutorialBox, SetPosition)
{
    Own(c, v::__x) = c.arg(0);
    Own(c, v::__y) = c.arg(1);
    // The elements receive the box's absolute position as their parent position and add their own
    // relative one.
    Each(c, true, v::SetParentPosition, c.arg(0), c.arg(1));
    return {};
}

KSL_METHOD(TutorialBox, TransformPosition)
{
    Own(c, v::__x) += c.arg(0);
    Own(c, v::__y) += c.arg(1);
    // The elements get the same shift, not the new position, so they keep their distance from the
    // box.
    Each(c, true, v::TransformParentPosition, c.arg(0), c.arg(1));
    return {};
}

KSL_METHOD(TutorialBox, SetAlpha)
{
    const Value alpha = c.arg(0);
    Own(c, v::__alpha) = alpha;
    Value elements = Own(c, v::__elements);
    // Written straight into each element's member, so an element type needs no alpha method but
    // must read __alpha when it draws.
    for (int k = elements.length() - 1; k >= 0; --k) ksl::at(Value(elements[k]), v::__alpha) = alpha;
    return {};
}

KSL_METHOD(TutorialBox, SetVerbTrigger)
{
    Own(c, v::__verb_trigger) = c.arg(0);
    // tutorial_obj assigns this result back to its box variable, so the box itself has to be
    // returned.
    return Value(c.self());
}

KSL_METHOD(TutorialBox, EnableClearTrigger)
{
    Own(c, v::__clear_trigger) = true;
    return Value(c.self());
}

KSL_METHOD(TutorialBox, ParticleBurst)
{
    // The position is the box's top left corner. At 61, 53 with size 74 the burst insets it by 1
    // and 9, so its edges run from x 62 to 134 and from y 62 to 118.
    tutorial_trigger_burst(c, Value(Own(c, v::__x)), Value(Own(c, v::__y)), Value(Own(c, v::__width)),
                           Value(Own(c, v::__height)));
    return {};
}

KSL_GLOBAL_SCRIPT(tutorial_structs)
{
    // Published as globals without a bound instance.
    c.global()[v::TutorialBox] = c.method(TutorialBox.routine());
    c.global()[v::TutorialElement] = c.method(TutorialElement.routine());
    c.global()[v::TutorialTextElement] = c.method(TutorialTextElement.routine());
    c.global()[v::TutorialImageElement] = c.method(TutorialImageElement.routine());
    c.global()[v::TutorialControlPromptElement] = c.method(TutorialControlPromptElement.routine());
    return {};
}
