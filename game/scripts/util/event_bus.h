#pragma once
// The event bus: listeners registered per event name in event_manager_obj's event_map, called
// in registration order by notify. One script file each: add_listener, remove_listener,
// notify, script_execute_alt; the object event_manager_obj owns the registry.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

KSL_VAR(event_map)
KSL_VAR(add_listener)
KSL_VAR(remove_listener)
KSL_VAR(notify)
KSL_VAR(script_execute_alt)

KSL_DECLARE_SCRIPT(add_listener)
KSL_DECLARE_SCRIPT(remove_listener)
KSL_DECLARE_SCRIPT(notify)
KSL_DECLARE_SCRIPT(script_execute_alt)
