// The element's older typewriter methods. They stop the caller with a pointer to the typist;
// behind that switch each works a typist of the element's own.
#include "game/scripts/text/elements/element.h"
#include "game/scripts/text/elements/element_settings.h"

using ksl::Value;

// Passes the old typewriter calls of an element on to a typist stored on that same element, made
// the first time a call needs it. The in and out methods mark the typist as in use and the off
// method clears that mark. The getters ask the typist only while the mark is set and otherwise
// give fixed answers. The methods that change something return the element, so calls chain.
KSL_VAR(lettering_typist)
KSL_VAR(__tw_legacy_typist)
KSL_VAR(__tw_legacy_typist_use)
KSL_VAR(__associate)
KSL_VAR(reset)
KSL_VAR(in)
KSL_VAR(out)
KSL_VAR(skip)
KSL_VAR(sound)
KSL_VAR(sound_per_char)
KSL_VAR(function_per_char)
KSL_VAR(pause)
KSL_VAR(unpause)
KSL_VAR(ease)
KSL_VAR(get_state)
KSL_VAR(get_paused)
KSL_VAR(get_position)

namespace lettering {

bool g_legacyTypewriterWarning = LETTERING_WARNING_LEGACY_TYPEWRITER;

}  // namespace lettering

namespace {

// Called first by the script methods below, so with the switch on the error is raised before a
// typist is made or a flag changes.
void WarnLegacy(ksl::Frame& c)
{
    if (!lettering::g_legacyTypewriterWarning) return;
    __lettering_error(c, ".typewriter_*() methods have been deprecated\nIt is recommend you move to the new \"typist\" "
                         "system\nPlease visit game/scripts/text/README.md\n \n(Set LETTERING_WARNING_LEGACY_TYPEWRITER "
                         "to <false> to turn off this warning)");
}

// Replaces whatever typist the element held. The new one is stored before it is associated, so
// code run by the association already finds it on the element.
Value MakeTypist(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    const Value typist = ksl::call(c, c.global()[v::lettering_typist]);
    self[v::__tw_legacy_typist] = typist;
    ksl::callMember(c, typist, v::__associate, Value(self));
    return typist;
}

// The element's typist, made on first use when no reset made one.
Value Typist(ksl::Frame& c)
{
    // Looked up by name because the member may never have been set; the lookup then gives
    // undefined, which fails the struct test and leads to a new typist.
    const Value typist = ksl::variable_struct_get(c, Value(c.self()), "__tw_legacy_typist");
    return ksl::is_struct(c, typist) ? typist : MakeTypist(c);
}

// A flag never set counts as off.
bool InUse(ksl::Frame& c)
{
    return bool(ksl::variable_struct_get(c, Value(c.self()), "__tw_legacy_typist_use") == Value(true));
}

// Leaves the use mark alone: setting a sound or an ease before typewriter_in may create the
// typist, yet the getters keep their idle answers.
template <class... A>
Value Forward(ksl::Frame& c, const ksl::Var& method, const A&... a)
{
    WarnLegacy(c);
    ksl::callMember(c, Typist(c), method, a...);
    return c.self();
}

}  // namespace

KSL_METHOD(__lettering_class_element, typewriter_off)
{
    WarnLegacy(c);
    // Tested before the mark is cleared below, and needed because Typist would otherwise create a
    // typist merely to reset it. The stored typist stays for a later typewriter_in.
    if (InUse(c)) ksl::callMember(c, Typist(c), v::reset);
    c.self()[v::__tw_legacy_typist_use] = false;
    return c.self();
}

// Swaps in a new typist without touching the use mark, so an element in use stays in use.
KSL_METHOD(__lettering_class_element, typewriter_reset)
{
    WarnLegacy(c);
    MakeTypist(c);
    return c.self();
}

KSL_METHOD(__lettering_class_element, typewriter_in)
{
    WarnLegacy(c);
    c.self()[v::__tw_legacy_typist_use] = true;
    ksl::callMember(c, Typist(c), v::in, c.arg(0), c.arg(1));
    return c.self();
}

KSL_METHOD(__lettering_class_element, typewriter_out)
{
    WarnLegacy(c);
    const Value backwards = c.arg(2).isUndefined() ? Value(false) : c.arg(2);
    c.self()[v::__tw_legacy_typist_use] = true;
    ksl::callMember(c, Typist(c), v::out, c.arg(0), c.arg(1), backwards);
    return c.self();
}

KSL_METHOD(__lettering_class_element, typewriter_skip) { return Forward(c, v::skip); }
KSL_METHOD(__lettering_class_element, typewriter_sound)
{
    return Forward(c, v::sound, c.arg(0), c.arg(1), c.arg(2), c.arg(3));
}
KSL_METHOD(__lettering_class_element, typewriter_sound_per_char)
{
    return Forward(c, v::sound_per_char, c.arg(0), c.arg(1), c.arg(2));
}
KSL_METHOD(__lettering_class_element, typewriter_function) { return Forward(c, v::function_per_char, c.arg(0)); }
KSL_METHOD(__lettering_class_element, typewriter_pause) { return Forward(c, v::pause); }
KSL_METHOD(__lettering_class_element, typewriter_unpause) { return Forward(c, v::unpause); }
KSL_METHOD(__lettering_class_element, typewriter_ease)
{
    return Forward(c, v::ease, c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), c.arg(6));
}

KSL_METHOD(__lettering_class_element, get_typewriter_state)
{
    WarnLegacy(c);
    // An element whose typist is not in use answers 1, and no typist is made for the question.
    return InUse(c) ? ksl::callMember(c, Typist(c), v::get_state) : Value(1);
}

KSL_METHOD(__lettering_class_element, get_typewriter_paused)
{
    WarnLegacy(c);
    return InUse(c) ? ksl::callMember(c, Typist(c), v::get_paused) : Value(false);
}

KSL_METHOD(__lettering_class_element, get_typewriter_pos)
{
    WarnLegacy(c);
    return InUse(c) ? ksl::callMember(c, Typist(c), v::get_position) : Value(0);
}
