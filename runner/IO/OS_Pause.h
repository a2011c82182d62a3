#pragma once
// The pause event: the game window lost the focus to another application, which the game sees
// as os_is_paused for one frame.
void OS_RegisterPauseEvent();
// Once per frame, in the step: a registered pause becomes this frame's; the next frame ends it.
void OS_PauseEventUpdate();
bool OS_IsPaused();
void OS_ResetPause();
