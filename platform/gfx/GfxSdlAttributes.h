#pragma once
// The window backend presents with one OpenGL context on every window, so every window it is
// handed must have the context's visual: the window shell and the backend's own windows are made
// with SDL_WINDOW_OPENGL after this has set SDL's OpenGL attributes (call it after SDL_Init with
// video, before SDL_CreateWindow). A visual the context was not made for fails to bind.
void GfxSdl_SetWindowAttributes();
