// The typist: reveals one text element's current page character by character, fading in or out,
// with pauses, delays, sounds, a per-character function and the events the markup placed in the
// text; each draw of the element ticks it once per frame and hands its windows to the shader.
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/scripts/text/lettering.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

// Carries a reveal from the chosen direction to the shader. A caller picks a direction, speed and
// smoothness; the tick then binds the typist to the drawn element, moves a head position forward,
// collects the events it passes and plays a sound. Progress lives in a six-slot array of three
// head and tail pairs, and resuming after a pause or a delay moves on to the next pair so that the
// earlier one can finish by itself. Events wait in a queue that outlives a tick, because a pause
// or delay may stop halfway through it. The uniform setters only read this state, so they belong
// after the tick. While no direction has been chosen, the tick moves nothing and the shader's
// typewriter method is 0.
KSL_DECLARE_CONSTRUCTOR(__lettering_class_typist)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

KSL_VAR(__lettering_class_typist)
KSL_VAR(lettering_typist)
KSL_VAR(__lettering_external_sound_map)
KSL_VAR(ref)
KSL_VAR(__page)
KSL_VAR(__get_model)
KSL_VAR(__get_page_array)
KSL_VAR(__character_count)
KSL_VAR(get_events)
KSL_VAR(position)
KSL_VAR(name)
KSL_VAR(data)
KSL_VAR(__last_element)
KSL_VAR(__speed)
KSL_VAR(__smoothness)
KSL_VAR(__in)
KSL_VAR(__backwards)
KSL_VAR(__sound_array)
KSL_VAR(__sound_overlap)
KSL_VAR(__sound_pitch_min)
KSL_VAR(__sound_pitch_max)
KSL_VAR(__sound_per_char)
KSL_VAR(__sound_finish_time)
KSL_VAR(__sound_per_char_exception)
KSL_VAR(__sound_per_char_exception_dict)
KSL_VAR(__ignore_delay)
KSL_VAR(__function)
KSL_VAR(__function_scope)
KSL_VAR(__ease_method)
KSL_VAR(__ease_dx)
KSL_VAR(__ease_dy)
KSL_VAR(__ease_xscale)
KSL_VAR(__ease_yscale)
KSL_VAR(__ease_rotation)
KSL_VAR(__ease_alpha_duration)
KSL_VAR(__character_delay)
KSL_VAR(__character_delay_dict)
KSL_VAR(__last_page)
KSL_VAR(__last_character)
KSL_VAR(__last_audio_character)
KSL_VAR(__last_tick_time)
KSL_VAR(__window_index)
KSL_VAR(__window_array)
KSL_VAR(__skip)
KSL_VAR(__paused)
KSL_VAR(__delay_paused)
KSL_VAR(__delay_end)
KSL_VAR(__inline_speed)
KSL_VAR(__event_stack)
// The methods the typist calls on itself.
KSL_VAR(reset)
KSL_VAR(__associate)
KSL_VAR(__process_event_stack)
KSL_VAR(__play_sound)
KSL_VAR(__execute_function_per_character)
// The typewriter uniform handles the start-up looked up, standard then MSDF.
KSL_VAR(__lettering_u_iTypewriterMethod)
KSL_VAR(__lettering_u_iTypewriterCharMax)
KSL_VAR(__lettering_u_fTypewriterSmoothness)
KSL_VAR(__lettering_u_vTypewriterStartPos)
KSL_VAR(__lettering_u_vTypewriterStartScale)
KSL_VAR(__lettering_u_fTypewriterStartRotation)
KSL_VAR(__lettering_u_fTypewriterAlphaDuration)
KSL_VAR(__lettering_u_fTypewriterWindowArray)
KSL_VAR(__lettering_msdf_u_iTypewriterMethod)
KSL_VAR(__lettering_msdf_u_iTypewriterCharMax)
KSL_VAR(__lettering_msdf_u_fTypewriterSmoothness)
KSL_VAR(__lettering_msdf_u_vTypewriterStartPos)
KSL_VAR(__lettering_msdf_u_vTypewriterStartScale)
KSL_VAR(__lettering_msdf_u_fTypewriterStartRotation)
KSL_VAR(__lettering_msdf_u_fTypewriterAlphaDuration)
KSL_VAR(__lettering_msdf_u_fTypewriterWindowArray)

namespace {

// The argument, or undefined when the caller left it out.
Value Arg(ksl::Frame& c, int index) { return c.argc() > index ? c.arg(index) : Value(); }

// Gives the sound methods one shape to store. A missing argument becomes an array holding
// undefined, which __play_sound treats as silence.
Value Wrapped(ksl::Frame& c, const Value& sounds)
{
    if (bool(ksl::is_array(c, sounds))) return sounds;
    Value one = ksl::array_create(c, 1);
    ksl::array_set(c, one, 0, sounds);
    return one;
}

// Puts the reveal back to the start of a page while keeping the configuration. It reads the
// smoothness and the bound element, so both must hold their intended values before the call.
void Reset(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    self[v::__last_page] = 0;
    self[v::__last_character] = 0;
    self[v::__last_audio_character] = 0;
    // Minus infinity lets the next tick through whatever the clock says, so a restarted page
    // starts moving in the same frame.
    self[v::__last_tick_time] = -std::numeric_limits<double>::infinity();
    self[v::__window_index] = 0;
    // Even slots are heads and odd slots their tails. With a smoothness of 4 the array becomes 0,
    // -4, -4, -4, -4, -4: the first pair starts at the page's beginning with its tail 4 behind,
    // and the two spare pairs lie wholly before the first character.
    const Value windows = ksl::array_create(c, 6, -Value(self[v::__smoothness]));
    ksl::array_set(c, windows, 0, 0);
    self[v::__window_array] = windows;
    // A skip requested before the first binding must survive the reset which that binding causes;
    // once an element is bound, a restart drops the skip so that a new page is revealed normally.
    if (!Value(self[v::__last_element]).isUndefined()) self[v::__skip] = false;
    self[v::__paused] = false;
    self[v::__delay_paused] = false;
    self[v::__delay_end] = -1;
    self[v::__inline_speed] = 1;
    self[v::__event_stack] = ksl::array_create(c, 0);
}

// Fading in (true) or out (false): switching direction restarts the page, repeating it does not.
void Direction(ksl::Frame& c, bool in, const Value& backwards)
{
    const ksl::ObjectRef self = c.self();
    // The old direction has to be read before it is overwritten, since the comparison at the end
    // decides whether the page restarts. An undefined one counts as a change.
    const Value was = self[v::__in];
    self[v::__in] = in;
    self[v::__backwards] = backwards;
    self[v::__speed] = Arg(c, 0);
    // Stored before any reset, because the reset places the tails by this value.
    self[v::__smoothness] = Arg(c, 1);
    self[v::__skip] = false;
    if (was.isUndefined() || bool(was) != in) Reset(c);
}

// Follows a weak reference to its element. The reference must not be undefined, so callers test
// for a binding first or run after one.
Value Element(const Value& weak) { return ksl::at(weak, v::ref); }

// The element's model when it has one (a struct), else undefined.
Value Model(ksl::Frame& c, const Value& element)
{
    const Value model = ksl::callMember(c, element, v::__get_model, true);
    return bool(ksl::is_struct(c, model)) ? model : Value();
}

// Both window helpers take a raw slot: an even index for a head, and that index plus one for its
// tail.
void SetWindow(ksl::Frame& c, int index, const Value& value)
{
    ksl::array_set(c, Value(c.self()[v::__window_array]), index, value);
}

Value Window(ksl::Frame& c, int index) { return Value(c.self()[v::__window_array])[index]; }

// Runs the handler registered under the event's name once per target of the scope.
void RunRegistered(ksl::Frame& c, const Value& name, const Value& element, const Value& data, const Value& position,
                   const Value& scope)
{
    // A name without a handler gives undefined here, which passes neither test below and ends in a
    // warning, so an unknown tag never stops the reveal.
    const Value handler = ksl::ds_map_find_value(c, c.global()[v::__lettering_typewriter_events], name);
    if (bool(ksl::is_method(c, handler))) {
        for (auto _ : ksl::With(c, scope)) ksl::call(c, handler, element, data, position);
    } else if (handler.kind() == KIND_NUMBER && bool(ksl::script_exists(c, handler))) {
        for (auto _ : ksl::With(c, scope)) ksl::script_execute(c, handler, element, data, position);
    } else {
        __lettering_trace(c, "Warning! Event [", name, "] not recognised");
    }
}

// The eight typewriter uniforms of one shader, after the tick.
struct Handles {
    // These are the names of globals, not the handles themselves. The values are read from the
    // globals at each use, so the tables below can be built before start-up has looked the
    // uniforms up.
    const ksl::Var& method;
    const ksl::Var& charMax;
    const ksl::Var& smoothness;
    const ksl::Var& startPos;
    const ksl::Var& startScale;
    const ksl::Var& startRotation;
    const ksl::Var& alphaDuration;
    const ksl::Var& windowArray;
};

const Handles kStandard{v::__lettering_u_iTypewriterMethod,        v::__lettering_u_iTypewriterCharMax,
                        v::__lettering_u_fTypewriterSmoothness,    v::__lettering_u_vTypewriterStartPos,
                        v::__lettering_u_vTypewriterStartScale,    v::__lettering_u_fTypewriterStartRotation,
                        v::__lettering_u_fTypewriterAlphaDuration, v::__lettering_u_fTypewriterWindowArray};
const Handles kMsdf{v::__lettering_msdf_u_iTypewriterMethod,        v::__lettering_msdf_u_iTypewriterCharMax,
                    v::__lettering_msdf_u_fTypewriterSmoothness,    v::__lettering_msdf_u_vTypewriterStartPos,
                    v::__lettering_msdf_u_vTypewriterStartScale,    v::__lettering_msdf_u_fTypewriterStartRotation,
                    v::__lettering_msdf_u_fTypewriterAlphaDuration, v::__lettering_msdf_u_fTypewriterWindowArray};

// Sends the typist's state to one shader in the order method, limits, easing, windows. It changes
// nothing on the typist, so it may run for both shaders after one tick.
void SetUniforms(ksl::Frame& c, const Handles& h)
{
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    const Value in = self[v::__in];
    // Without a direction, method 0 alone is sent; the remaining uniforms keep their previous
    // values.
    if (in.isUndefined()) {
        ksl::shader_set_uniform_i(c, Value(global[h.method]), 0);
        return;
    }
    Value method = self[v::__ease_method];
    // Fading out uses the same easing methods moved up by 15, so the default method 1 is sent as
    // 16.
    if (!bool(in)) method = method + 15;
    Value charMax = 0;
    // The shader gets the page's character count only for a backwards reveal, and 0 otherwise.
    // This branch follows the weak reference, so it needs a bound element. An element without a
    // model ends the call before anything is sent, whereas a page beyond the last one is logged
    // and the rest still goes out with a count of 0.
    if (bool(self[v::__backwards])) {
        const Value model = Model(c, Element(self[v::__last_element]));
        if (model.isUndefined()) return;
        const Value pages = ksl::callMember(c, model, v::__get_page_array);
        const Value page = self[v::__last_page];
        const Value count = ksl::array_length(c, pages);
        if (page < count) {
            charMax = ksl::at(pages[page.i32()], v::__character_count);
        } else {
            __lettering_trace(c, "Warning! Typist page (", page, ") exceeds text element page count (", count, ")");
        }
    }
    ksl::shader_set_uniform_i(c, Value(global[h.method]), method);
    ksl::shader_set_uniform_i(c, Value(global[h.charMax]), charMax);
    ksl::shader_set_uniform_f(c, Value(global[h.smoothness]), Value(self[v::__smoothness]));
    ksl::shader_set_uniform_f(c, Value(global[h.startPos]), Value(self[v::__ease_dx]), Value(self[v::__ease_dy]));
    ksl::shader_set_uniform_f(c, Value(global[h.startScale]), Value(self[v::__ease_xscale]),
                              Value(self[v::__ease_yscale]));
    ksl::shader_set_uniform_f(c, Value(global[h.startRotation]), Value(self[v::__ease_rotation]));
    ksl::shader_set_uniform_f(c, Value(global[h.alphaDuration]), Value(self[v::__ease_alpha_duration]));
    ksl::shader_set_uniform_f_array(c, Value(global[h.windowArray]), Value(self[v::__window_array]));
}

}  // namespace

KSL_CONSTRUCTOR(__lettering_class_typist)
{
    const ksl::ObjectRef self = c.self();
    self[v::__last_element] = Value();
    self[v::__speed] = 1;
    self[v::__smoothness] = 0;
    // Undefined is a third value beside true and false: no direction chosen yet. The tick,
    // get_state, get_position and the uniform setter each test for it before using it as a
    // boolean.
    self[v::__in] = Value();
    self[v::__backwards] = false;
    self[v::__sound_array] = Value();
    self[v::__sound_overlap] = 0;
    self[v::__sound_pitch_min] = 1;
    self[v::__sound_pitch_max] = 1;
    self[v::__sound_per_char] = false;
    // Starting from the present moment means that the first typing sound need not wait.
    self[v::__sound_finish_time] = lettering::Now(c);
    self[v::__sound_per_char_exception] = false;
    self[v::__sound_per_char_exception_dict] = Value();
    self[v::__ignore_delay] = false;
    self[v::__function] = Value();
    self[v::__function_scope] = Value();
    self[v::__ease_method] = Value::Int64(1);
    self[v::__ease_dx] = 0;
    self[v::__ease_dy] = 0;
    self[v::__ease_xscale] = 1;
    self[v::__ease_yscale] = 1;
    self[v::__ease_rotation] = 0;
    self[v::__ease_alpha_duration] = 1.0;
    self[v::__character_delay] = false;
    self[v::__character_delay_dict] = lettering_empty_struct(c);
    // Otherwise get_skip of a typist never configured nor bound would have nothing to answer.
    self[v::__skip] = false;
    // Last, because it reads the smoothness and the bound element set above.
    Reset(c);
    return {};
}

// Restarts the current page and keeps direction, speed, sounds and easing. The element stays
// bound, so the next tick does not bind it afresh.
KSL_METHOD(__lettering_class_typist, reset)
{
    Reset(c);
    return Value(c.self());
}

// (speed, smoothness)
KSL_METHOD(__lettering_class_typist, in)
{
    Direction(c, true, false);
    return Value(c.self());
}

// (speed, smoothness, backwards = false)
KSL_METHOD(__lettering_class_typist, out)
{
    Direction(c, false, c.argc() > 2 ? c.arg(2) : Value(false));
    return Value(c.self());
}

// With skip set, the next moving tick takes the head to the end of the page and the tails join
// their heads. Pause and delay events met on the way are dropped, but other events still run. The
// flag stays set until a direction is chosen or a bound typist is reset.
KSL_METHOD(__lettering_class_typist, skip)
{
    c.self()[v::__skip] = c.argc() > 0 ? c.arg(0) : Value(true);
    return Value(c.self());
}

// Besides dropping later delay events, this ends a delay already running at the next tick that is
// not paused. Pauses are unaffected.
KSL_METHOD(__lettering_class_typist, ignore_delay)
{
    c.self()[v::__ignore_delay] = c.argc() > 0 ? c.arg(0) : Value(true);
    return Value(c.self());
}

// (sounds, overlap ms, pitch min, pitch max)
KSL_METHOD(__lettering_class_typist, sound)
{
    const ksl::ObjectRef self = c.self();
    self[v::__sound_array] = Wrapped(c, Arg(c, 0));
    self[v::__sound_overlap] = Arg(c, 1);
    self[v::__sound_pitch_min] = Arg(c, 2);
    // One sound at a time: the next may start once the last has run its length less the overlap,
    // as __play_sound works out.
    self[v::__sound_pitch_max] = Arg(c, 3);
    self[v::__sound_per_char] = false;
    return Value(self);
}

// (sounds, pitch min, pitch max, exception characters)
KSL_METHOD(__lettering_class_typist, sound_per_char)
{
    const ksl::ObjectRef self = c.self();
    self[v::__sound_array] = Wrapped(c, Arg(c, 0));
    self[v::__sound_pitch_min] = Arg(c, 1);
    self[v::__sound_pitch_max] = Arg(c, 2);
    // From here sounds follow the head's whole-number positions instead of the previous sound's
    // finishing time.
    self[v::__sound_per_char] = true;
    // A string of exception characters is refused. This path returns undefined, so a chained call
    // cannot continue from it.
    if (bool(ksl::is_string(c, Arg(c, 3)))) {
        __lettering_error(c, "LETTERING_ALLOW_GLYPH_DATA_GETTER must be set to <true> to use sound-per-character "
                             "exceptions");
        return {};
    }
    self[v::__sound_per_char_exception] = false;
    return Value(self);
}

KSL_METHOD(__lettering_class_typist, function_per_char)
{
    c.self()[v::__function] = Arg(c, 0);
    return Value(c.self());
}

KSL_METHOD(__lettering_class_typist, pause)
{
    c.self()[v::__paused] = true;
    return Value(c.self());
}

// Resuming opens the next window at the head, so the characters after the pause fade on their own.
KSL_METHOD(__lettering_class_typist, unpause)
{
    const ksl::ObjectRef self = c.self();
    // Without this test, resuming a typist that is not paused would use up one of the three window
    // pairs and cut short a fade still running in it.
    if (bool(self[v::__paused])) {
        int index = Value(self[v::__window_index]).i32();
        const Value head = Window(c, index);
        // The index steps 0, 2, 4 and back to 0. With smoothness 4 and a head resting at 12 in
        // pair 0, slots 2 and 3 become 12 and 8, while pair 0 keeps its head at 12 and its tail
        // climbs there in later ticks. A third resumption takes over the oldest pair.
        index = (index + 2) % 6;
        self[v::__window_index] = index;
        SetWindow(c, index, head);
        SetWindow(c, index + 1, head - self[v::__smoothness]);
    }
    self[v::__paused] = false;
    return Value(self);
}

// (method, dx, dy, xscale, yscale, rotation, alpha duration)
KSL_METHOD(__lettering_class_typist, ease)
{
    const ksl::ObjectRef self = c.self();
    const ksl::Var* members[] = {&v::__ease_method, &v::__ease_dx,       &v::__ease_dy,
                                 &v::__ease_xscale, &v::__ease_yscale,   &v::__ease_rotation,
                                 &v::__ease_alpha_duration};
    // The array order must match the argument order. No defaults are filled in, so an argument
    // left out stores undefined over the earlier setting.
    for (int i = 0; i < 7; ++i) self[*members[i]] = Arg(c, i);
    return Value(self);
}

KSL_METHOD(__lettering_class_typist, execution_scope)
{
    // When defined, this replaces the scope that the draw hands to the tick for event handlers;
    // passing nothing gives the draw's scope its place back.
    c.self()[v::__function_scope] = Arg(c, 0);
    return Value(c.self());
}

KSL_METHOD(__lettering_class_typist, character_delay_add)
{
    __lettering_error(c, "LETTERING_ALLOW_GLYPH_DATA_GETTER must be set to <true> to use per-character delay");
    return {};
}

// Keys join the codes of up to two characters: the first in the low 32 bits.
KSL_METHOD(__lettering_class_typist, character_delay_remove)
{
    const Value character = Arg(c, 0);
    Value first = 0, second = 0;
    if (bool(ksl::is_string(c, character))) {
        // "A" gives key 65, and "AV" gives 65 plus 86 times 2^32, which is 369367187521.
        // Characters after the second are ignored, and an empty string gives key 0.
        const int length = ksl::string_length(c, character).i32();
        if (length > 0) first = ksl::ord(c, ksl::string_char_at(c, character, 1));
        if (length > 1) second = ksl::ord(c, ksl::string_char_at(c, character, 2));
    } else {
        first = character;
    }
    const int64_t key = ksl::int64(c, first).i64() | (ksl::int64(c, second).i64() << 32);
    // The dictionary is a struct, whose member names are strings, so the 64-bit key is turned into
    // its decimal text.
    ksl::variable_struct_remove(c, Value(c.self()[v::__character_delay_dict]), ksl::string(c, Value::Int64(key)));
    return Value(c.self());
}

KSL_METHOD(__lettering_class_typist, character_delay_clear)
{
    c.self()[v::__character_delay] = false;
    c.self()[v::__character_delay_dict] = lettering_empty_struct(c);
    return Value(c.self());
}

KSL_METHOD(__lettering_class_typist, get_skip) { return Value(c.self()[v::__skip]); }

KSL_METHOD(__lettering_class_typist, get_ignore_delay) { return Value(c.self()[v::__ignore_delay]); }

// 0 unbound, 0 to 1 fading in, 1 to 2 fading out.
KSL_METHOD(__lettering_class_typist, get_state)
{
    const ksl::ObjectRef self = c.self();
    const Value weak = self[v::__last_element];
    // The order of these tests matters: an unbound typist has no reference that could be checked
    // for life, and the element must be known to be alive before its model is asked for.
    if (weak.isUndefined() || Value(self[v::__last_page]).isUndefined() ||
        Value(self[v::__last_character]).isUndefined())
        return 0;
    const Value in = self[v::__in];
    if (in.isUndefined()) return 1;
    // A dead element, or one without a model, reports 2 in either direction, so code waiting for
    // the end of a fade is not left waiting.
    if (!bool(ksl::weak_ref_alive(c, weak))) return 2;
    const Value model = Model(c, Element(weak));
    if (model.isUndefined()) return 2;
    const Value pages = ksl::callMember(c, model, v::__get_page_array);
    const Value page = self[v::__last_page];
    if (!(ksl::array_length(c, pages) > page)) return 1;
    const Value count = ksl::at(pages[page.i32()], v::__character_count);
    // An empty page counts as fully shown, which also keeps a count and smoothness of 0 from being
    // divided by below.
    if (!(count > 0)) return 1;
    const int index = Value(self[v::__window_index]).i32();
    const Value smoothness = self[v::__smoothness];
    const Value head = Window(c, index), tail = Window(c, index + 1);
    // Progress covers the head's run over the page and then the tail's last stretch. With 10
    // characters and smoothness 4, head 5 and tail 1 give 5/14; head 10 and tail 8 give an excess
    // of 2 and so 12/14; only when the tail reaches 10 does it become 14/14.
    const Value over = ksl::max(c, 0, tail + smoothness - count);
    const Value t = ksl::clamp(c, (head + over) / (count + smoothness), 0, 1);
    if (!bool(in)) return 1 + t;
    // A running delay or queued events hold the answer just under 1, so that a caller testing for
    // exactly 1 does not take the page as finished while something is still to happen.
    if (bool(self[v::__delay_paused]) || ksl::array_length(c, Value(self[v::__event_stack])) > 0)
        return ksl::min(c, 1 - 2 * ksl::math_get_epsilon(c), t);
    return t;
}

KSL_METHOD(__lettering_class_typist, get_paused) { return Value(c.self()[v::__paused]); }

// The head of the current window, in characters and possibly fractional; 0 while no direction is
// chosen.
KSL_METHOD(__lettering_class_typist, get_position)
{
    if (Value(c.self()[v::__in]).isUndefined()) return 0;
    return Window(c, Value(c.self()[v::__window_index]).i32());
}

// This hands out the weak reference, or undefined before the first binding, not the element
// itself. A caller must check that it is alive and follow it.
KSL_METHOD(__lettering_class_typist, get_text_element) { return Value(c.self()[v::__last_element]); }

KSL_METHOD(__lettering_class_typist, get_execution_scope) { return Value(c.self()[v::__function_scope]); }

// (element): binds to the element and follows its page; either change restarts the reveal.
KSL_METHOD(__lettering_class_typist, __associate)
{
    const ksl::ObjectRef self = c.self();
    const Value element = c.arg(0);
    const Value weak = self[v::__last_element];
    // Elements are compared by identity, after the tests that make following the reference
    // possible.
    if (weak.isUndefined() || !bool(ksl::weak_ref_alive(c, weak)) || Element(weak).object() != element.object()) {
        // The reset must come before the new reference is stored: on a first binding it then still
        // sees no element and keeps an early skip.
        Reset(c);
        self[v::__last_element] = ksl::weak_ref_create(c, element);
    } else if (!(Value(ksl::at(element, v::__page)) == self[v::__last_page])) {
        Reset(c);
    }
    // Stored after any reset, which would otherwise put the page back to 0.
    self[v::__last_page] = Value(ksl::at(Element(self[v::__last_element]), v::__page));
    return Value(self);
}

// (count, element, scope): runs the records queued at entry; false when a pause or delay stops.
KSL_METHOD(__lettering_class_typist, __process_event_stack)
{
    const ksl::ObjectRef self = c.self();
    const Value count = c.arg(0), element = c.arg(1), scope = c.arg(2);
    // Fixed at entry, so records that a handler adds while this runs do not lengthen the loop.
    const int n = ksl::array_length(c, Value(self[v::__event_stack])).i32();
    for (int k = 0; k < n; ++k) {
        const Value stack = self[v::__event_stack];
        const Value record = stack[0];
        // The record leaves the queue before it acts. A pause or delay is therefore not met again
        // on resuming, and the records behind it stay queued for a later tick.
        ksl::array_delete(c, stack, 0, 1);
        const Value position = ksl::at(record, v::position);
        const Value name = ksl::at(record, v::name);
        const Value data = ksl::at(record, v::data);
        const int args = ksl::array_length(c, data).i32();
        if (name == "pause") {
            if (bool(self[v::__skip])) continue;
            // At the end of the page with nothing else queued there is nothing left to hold back,
            // so the pause is dropped. With another record behind it, it still stops.
            if (Value(self[v::__last_character]) >= count && ksl::array_length(c, stack) == 0) {
                __lettering_trace(c, "Warning! Ignoring [pause] command before the end of a page");
                continue;
            }
            self[v::__paused] = true;
            return false;
        }
        if (name == "delay") {
            if (bool(self[v::__skip]) || bool(self[v::__ignore_delay])) continue;
            // Milliseconds, as is the clock it is added to; a delay tag without a number lasts
            // 450.
            const Value duration = args > 0 ? ksl::real(c, data[0]) : Value(450);
            self[v::__delay_paused] = true;
            self[v::__delay_end] = lettering::Now(c) + duration;
            return false;
        }
        if (name == "speed") {
            // A factor on the typist's own speed, not a replacement. The tick works out its step
            // before running events, so the change is felt from the next tick.
            if (args > 0) self[v::__inline_speed] = ksl::real(c, data[0]);
        } else if (name == "/speed") {
            self[v::__inline_speed] = 1;
        } else if (name == "__lettering_audio_playback__") {
            if (args > 0) {
                Value sound = data[0];
                // A string here is taken as an asset name and not looked up among the external
                // aliases, unlike the strings in the typing-sound array.
                if (bool(ksl::is_string(c, sound))) sound = ksl::asset_get_index(c, sound);
                ksl::audio_play_sound(c, sound, 1, false);
            }
        } else {
            RunRegistered(c, name, element, data, position, scope);
        }
    }
    return true;
}

// (head): one typing sound when the mode allows; each played sound draws the generator twice.
KSL_METHOD(__lettering_class_typist, __play_sound)
{
    const ksl::ObjectRef self = c.self();
    const Value head = c.arg(0);
    const Value sounds = self[v::__sound_array];
    if (!bool(ksl::is_array(c, sounds))) return {};
    const int n = ksl::array_length(c, sounds).i32();
    if (n == 0) return {};
    // Per character, the head must have entered a new whole position since the last sound; the
    // small addition absorbs rounding in summed fractions, so a head of 2.99995 counts as 3.
    // Otherwise the clock decides, and the earlier sound must have run out.
    bool play;
    if (bool(self[v::__sound_per_char]))
        play = std::floor((head + 0.0001).real()) > std::floor(Value(self[v::__last_audio_character]).real());
    else
        play = lettering::Now(c) >= self[v::__sound_finish_time];
    if (!play) return {};
    // Recorded before a sound is picked, so a character whose entry turns out to be unknown has
    // still had its turn.
    self[v::__last_audio_character] = head;
    // The random number is below 1, so the index stays within the array: with three sounds, 0.7
    // picks index 2.
    Value entry = sounds[int(std::floor(__lettering_random(c).real() * n))];
    if (bool(ksl::is_string(c, entry)))
        entry = ksl::ds_map_find_value(c, c.global()[v::__lettering_external_sound_map], entry);
    if (entry.isUndefined()) return {};
    const Value instance = ksl::audio_play_sound(c, entry, 0, false);
    // The pitch is drawn evenly between the two limits: 0.8 and 1.2 with a draw of 0.5 give 1.0.
    const Value low = self[v::__sound_pitch_min], high = self[v::__sound_pitch_max];
    ksl::audio_sound_pitch(c, instance, ksl::lerp(c, low, high, __lettering_random(c)));
    // The length is in seconds and the overlap in milliseconds. A sound of 0.2 seconds with an
    // overlap of 50 lets the next one start 150 ms from now.
    self[v::__sound_finish_time] = lettering::Now(c) + 1000 * ksl::audio_sound_length(c, instance) - self[v::__sound_overlap];
    return {};
}

// (element): the user's function with the position just reached, 1 to the page's count.
KSL_METHOD(__lettering_class_typist, __execute_function_per_character)
{
    const ksl::ObjectRef self = c.self();
    const Value function = self[v::__function];
    // The tick has already counted the new character, hence the step back by one. The function
    // receives the element, this position and the typist; with no function set, neither branch
    // runs.
    const Value reached = Value(self[v::__last_character]) - 1;
    if (bool(ksl::is_method(c, function)))
        ksl::call(c, function, c.arg(0), reached, Value(self));
    else if (function.kind() == KIND_NUMBER && bool(ksl::script_exists(c, function)))
        ksl::script_execute(c, function, c.arg(0), reached, Value(self));
    return {};
}

// (element, scope): advances the reveal at most once per frame.
KSL_METHOD(__lettering_class_typist, __tick)
{
    const ksl::ObjectRef self = c.self();
    const Value element = c.arg(0);
    const Value scope = Value(self[v::__function_scope]).isUndefined() ? c.arg(1) : Value(self[v::__function_scope]);
    // Binding comes first because it may restart the page, and everything below relies on the page
    // and windows it leaves.
    ksl::callMember(c, Value(self), v::__associate, element);

    const Value now = lettering::Now(c);
    // An element drawn several times in one frame must advance only once. The engine gives the
    // frame period in microseconds, so at 60 frames a second the threshold is about 15.8 ms; the 5
    // per cent margin keeps a frame that arrives slightly early from being lost.
    if (now - self[v::__last_tick_time] < 0.95 * ksl::CallNamed<"game_get_speed">(c, 1) / 1000) return {};
    self[v::__last_tick_time] = now;
    const Value in = self[v::__in];
    if (in.isUndefined()) return {};
    // The speed is in characters per sixtieth of a second, scaled by the real frame time: a speed
    // of 0.5 moves half a character in 16666 microseconds and a whole one in 33332, so slow frames
    // do not slow the text.
    const Value speed =
        Value(self[v::__speed]) * self[v::__inline_speed] * (game::BuiltinVariable(c, "delta_time") / 16666);
    int i = Value(self[v::__window_index]).i32();
    Value head = Window(c, i);

    const Value model = Model(c, element);
    if (model.isUndefined()) return {};
    const Value pages = ksl::callMember(c, model, v::__get_page_array);
    if (!(ksl::array_length(c, pages) > 0)) return {};
    const Value count = ksl::at(pages[Value(self[v::__last_page]).i32()], v::__character_count);

    if (bool(in)) {
        bool stopped = false;
        // An explicit pause outranks a delay and lasts until unpause is called; a delay ends here
        // by itself.
        if (bool(self[v::__paused])) {
            stopped = true;
        } else if (bool(self[v::__delay_paused])) {
            if (now > self[v::__delay_end] || bool(self[v::__ignore_delay])) {
                self[v::__delay_paused] = false;
                // Opens the next pair just as unpause does. The local index has to move too, since
                // the head is written back through it at the end.
                i = (i + 2) % 6;
                self[v::__window_index] = i;
                SetWindow(c, i, head);
                SetWindow(c, i + 1, head - self[v::__smoothness]);
            } else {
                stopped = true;
            }
        }
        // Records left behind by an earlier stop run before the head moves, which keeps events in
        // text order; another pause or delay among them stops the reveal again.
        if (!stopped && ksl::array_length(c, Value(self[v::__event_stack])) > 0)
            stopped = !bool(ksl::callMember(c, Value(self), v::__process_event_stack, count, element, scope));
        if (!stopped) {
            bool reached = false;
            // Limited by what is left of the page, so the head cannot pass the character count. A
            // skip takes the whole remainder in one tick.
            Value remaining = bool(self[v::__skip]) ? count - head : ksl::min(c, count - head, speed);
            // Steps of at most one character, so that a fast reveal still visits each position it
            // passes. At speed 0.5 the heads run 0.5, 1, 1.5, 2: the first collects the events at
            // 0, the second those at 1 and calls the function with 1, the third finds nothing new,
            // and the fourth collects those at 2.
            while (remaining > 0) {
                head = head + ksl::min(c, 1, remaining);
                remaining = remaining - 1;
                if (head < self[v::__last_character]) continue;
                reached = true;
                const Value found = ksl::callMember(c, element, v::get_events, Value(self[v::__last_character]));
                // Counted before the function and the events run, as both work from the new value.
                self[v::__last_character] += 1;
                if (Value(self[v::__last_character]) > 1)
                    ksl::callMember(c, Value(self), v::__execute_function_per_character, element);
                const int foundCount = ksl::array_length(c, found).i32();
                if (foundCount > 0) {
                    const Value stack = self[v::__event_stack];
                    // Queued rather than run directly, so that whatever follows a pause at the
                    // same position is kept for later.
                    for (int k = 0; k < foundCount; ++k) ksl::array_push(c, stack, Value(found[k]));
                    if (!bool(ksl::callMember(c, Value(self), v::__process_event_stack, count, element, scope))) {
                        // Puts the head exactly at the event's position and drops the rest of this
                        // tick's movement. From head 0 at speed 3, a pause at position 2 is met
                        // when the head is at 3, and the head goes back to 2.
                        head = Value(self[v::__last_character]) - 1;
                        break;
                    }
                }
            }
            // At most one typing sound per tick, however many characters it uncovered.
            if (reached && Value(self[v::__last_character]) <= count)
                ksl::callMember(c, Value(self), v::__play_sound, head);
            SetWindow(c, i, head);
        }
    } else {
        // Fading out only moves the head towards the end of the page; events, pauses, delays,
        // sounds and the per-character function play no part.
        SetWindow(c, i, bool(self[v::__skip]) ? count : ksl::min(c, count, head + speed));
    }

    // Tails follow their heads, also while the head is stopped.
    for (int k = 0; k < 6; k += 2) {
        // All three pairs are updated, not just the current one, so text before a pause finishes
        // its fade while the head waits. A tail at 8 behind a head at 12 gets there in four ticks
        // at speed 1 and is held there. Skipping closes the gap at once.
        if (bool(self[v::__skip]))
            SetWindow(c, k + 1, Window(c, k));
        else
            SetWindow(c, k + 1, ksl::min(c, Window(c, k + 1) + speed, Window(c, k)));
    }
    return {};
}

// The matching shader must be the active one when either setter is called, because the engine sets
// uniforms on the current shader.
KSL_METHOD(__lettering_class_typist, __set_shader_uniforms)
{
    SetUniforms(c, kStandard);
    return {};
}

KSL_METHOD(__lettering_class_typist, __set_msdf_shader_uniforms)
{
    SetUniforms(c, kMsdf);
    return {};
}

// Any arguments are ignored.
KSL_SCRIPT(lettering_typist) { return __lettering_class_typist(c); }

// Publishes the constructor and the function that wraps it as globals, which is how scripts reach
// them.
KSL_GLOBAL_SCRIPT(__lettering_class_typist)
{
    c.global()[v::__lettering_class_typist] = c.method(__lettering_class_typist.routine(), c.self().get());
    c.global()[v::lettering_typist] = c.method(ksl_Script_lettering_typist, c.self().get());
    return {};
}
