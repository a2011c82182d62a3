#pragma once
// Hooks between the event pump and the shadow key state (platform use only).
#include "platform/window/Event.h"

namespace input::detail {

// Updates the shadow state from a record leaving the pump and completes the record's
// repeat, system and modifier fields from it.
void TrackEvent(window::Event& event);
// Lock states as the system reports them (shell start and focus gain).
void SyncLocks(bool numLock, bool capsLock, bool scrollLock);

}  // namespace input::detail
