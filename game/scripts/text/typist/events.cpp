// Typist events: the record the parser leaves where an event tag stood, the registry of handlers
// by event name, and the two registration functions of the earlier interface, which only say
// what replaced them.
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(position)
KSL_VAR(name)
KSL_VAR(data)
KSL_VAR(__lettering_class_event)
KSL_VAR(lettering_typists_add_event)
KSL_VAR(lettering_typewriter_add_event)
KSL_VAR(lettering_typewriter_add_character_delay)

// (name, data); the page builder fills in the position.
KSL_CONSTRUCTOR(__lettering_class_event)
{
    c.self()[v::position] = Value();
    c.self()[v::name] = c.argc() > 0 ? c.arg(0) : Value();
    c.self()[v::data] = c.argc() > 1 ? c.arg(1) : Value();
    return {};
}

namespace {

bool Numeric(const Value& value)
{
    const uint32_t kind = value.kind();
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

}  // namespace

// (event name, handler): the handler is a method or a script index; colour and effect names are
// refused with a warning, an earlier handler is replaced with one.
KSL_SCRIPT(lettering_typists_add_event)
{
    const Value name = c.arg(0);
    const Value handler = c.arg(1);
    // May run before the library's start-up, which keeps a registry it finds.
    if (!bool(ksl::variable_global_exists(c, "__lettering_typewriter_events")))
        c.global()[v::__lettering_typewriter_events] = ksl::ds_map_create(c);
    if (!bool(ksl::is_string(c, name))) {
        __lettering_error(c, "Event names should be strings.\n(Input to script was \"", name, "\")");
        return {};
    }
    if (!bool(ksl::is_method(c, handler))) {
        if (handler.kind() != KIND_NUMBER) {
            __lettering_error(c, "Invalid function provided\n(Input datatype was \"", ksl::typeof_(c, handler), "\")");
            return {};
        }
        if (!bool(ksl::script_exists(c, handler))) {
            __lettering_error(c, "Script with asset index ", handler, " doesn't exist\n ");
            return {};
        }
    }
    if (bool(ksl::ds_map_exists(c, c.global()[v::__lettering_colours], name))) {
        __lettering_trace(c, Value("Warning! Event name \"") + name + "\" has already been defined as a colour");
        return {};
    }
    if (bool(ksl::ds_map_exists(c, c.global()[v::__lettering_effects], name))) {
        __lettering_trace(c, Value("Warning! Event name \"") + name + "\" has already been defined as an effect");
        return {};
    }
    const Value events = c.global()[v::__lettering_typewriter_events];
    const Value old = ksl::ds_map_find_value(c, events, name);
    if (!old.isUndefined()) {
        if (Numeric(old) && old < 0) {
            __lettering_trace(c, Value("Warning! Overwriting event [") + name + "] tied to <invalid script>");
        } else {
            const Value oldName = bool(ksl::is_method(c, old)) ? ksl::string(c, old) : ksl::script_get_name(c, old);
            __lettering_trace(c, Value("Warning! Overwriting event [") + name + "] tied to \"" + oldName + "\"");
        }
    }
    ksl::ds_map_set(c, events, name, handler);
    return {};
}

KSL_SCRIPT(lettering_typewriter_add_event)
{
    __lettering_error(c, "lettering_typewriter_add_event() has been replaced by lettering_typists_add_event()");
    return {};
}

KSL_SCRIPT(lettering_typewriter_add_character_delay)
{
    __lettering_error(c, "lettering_typewriter_add_character_delay() has been moved to a typist method\nPlease use "
                         "<typist>.character_delay_add() instead\nAdditioanlly, LETTERING_ALLOW_GLYPH_DATA_GETTER must "
                         "be set to <true> to use per-character delay");
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_events)
{
    c.global()[v::__lettering_class_event] = c.method(__lettering_class_event.routine(), c.self().get());
    c.global()[v::lettering_typists_add_event] = c.method(ksl_Script_lettering_typists_add_event, c.self().get());
    c.global()[v::lettering_typewriter_add_event] = c.method(ksl_Script_lettering_typewriter_add_event, c.self().get());
    c.global()[v::lettering_typewriter_add_character_delay] =
        c.method(ksl_Script_lettering_typewriter_add_character_delay, c.self().get());
    return {};
}
