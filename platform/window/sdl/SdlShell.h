#pragma once
// What the SDL backends of window, input and dialogs share (platform use only).
#include "platform/os/SdlLibrary.h"

#include "platform/window/Event.h"

namespace window::sdl {

// Null while no game window exists.
SDL_Window* GameWindow();
// SDL's video subsystem is up (clipboard and message boxes need it).
bool VideoUp();

}  // namespace window::sdl

namespace input::sdl {

void StartDevices();
void StopDevices();
// Controller and joystick arrivals and departures: keeps the slots current and answers the
// record for the event, or false when the event needs none (the joystick half of a controller).
bool HandleDeviceEvent(const SDL_Event& event, window::Event* out);

}  // namespace input::sdl
