#include "game/scripts/util/event_bus.h"

KSL_OBJECT_EVENT(event_manager_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(event_manager_obj, Create, 0) { c.self()[v::event_map] = ksl::ds_map_create(c); }

// The lists were added to the map as lists: they go with it, and their records with them.
KSL_OBJECT_EVENT(event_manager_obj, CleanUp, 0) { ksl::ds_map_destroy(c, c.self()[v::event_map]); }
