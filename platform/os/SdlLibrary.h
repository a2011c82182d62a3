#pragma once
// SDL is opened on first use, not linked: it brings the X11, Wayland, sound-server and codec
// libraries with it, which a game started without a display would load and relocate for nothing.
// The SDL backends call it through Sdl(). (platform use only)
#include <SDL.h>

// Every SDL entry the backends call, without the "SDL_" prefix.
#define PRISMVALE_SDL_ENTRIES(X) \
    X(CloseAudioDevice) X(CreateRGBSurfaceWithFormatFrom) X(CreateSystemCursor) X(CreateWindow) \
    X(DequeueAudio) X(DestroyWindow) X(FreeCursor) X(FreeSurface) X(GL_CreateContext) X(GL_DeleteContext) \
    X(GL_GetDrawableSize) X(GL_MakeCurrent) X(GL_SetAttribute) X(GL_SetSwapInterval) X(GL_SwapWindow) \
    X(GameControllerAddMapping) X(GameControllerAddMappingsFromRW) X(GameControllerClose) \
    X(GameControllerGetAxis) X(GameControllerGetAxisFromString) X(GameControllerGetBindForAxis) \
    X(GameControllerGetBindForButton) X(GameControllerGetButton) X(GameControllerGetButtonFromString) \
    X(GameControllerGetType) X(GameControllerGetVendor) \
    X(GameControllerName) X(GameControllerOpen) X(GameControllerRumble) X(GameControllerUpdate) \
    X(GetAudioDeviceName) X(GetClipboardText) X(GetCurrentDisplayMode) X(GetCurrentVideoDriver) \
    X(GetDefaultAudioInfo) X(GetDisplayBounds) X(GetDisplayDPI) X(GetDisplayMode) X(GetError) \
    X(GetGlobalMouseState) X(GetKeyFromScancode) X(GetModState) X(GetNumAudioDevices) \
    X(GetNumDisplayModes) X(GetNumVideoDisplays) X(GetQueuedAudioSize) X(GetScancodeFromName) \
    X(GetScancodeName) X(GetWindowBordersSize) X(GetWindowDisplayIndex) X(GetWindowFlags) X(GetWindowID) \
    X(GetWindowPosition) X(GetWindowSize) X(HasClipboardText) X(HideWindow) X(InitSubSystem) \
    X(IsGameController) X(JoystickAttachVirtualEx) X(JoystickClose) X(JoystickDetachVirtual) \
    X(JoystickGetAttached) X(JoystickGetAxis) X(JoystickGetButton) X(JoystickGetDeviceGUID) \
    X(JoystickGetDeviceInstanceID) X(JoystickGetGUID) X(JoystickGetGUIDString) X(JoystickGetHat) \
    X(JoystickGetProduct) X(JoystickGetVendor) X(JoystickInstanceID) X(JoystickName) X(JoystickNumAxes) \
    X(JoystickNumButtons) X(JoystickNumHats) X(JoystickOpen) X(JoystickSetVirtualAxis) \
    X(JoystickSetVirtualButton) X(JoystickSetVirtualHat) X(MinimizeWindow) X(NumJoysticks) \
    X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(PushEvent) X(QuitSubSystem) X(RWFromConstMem) \
    X(RaiseWindow) X(RegisterEvents) X(RestoreWindow) X(SetClipboardText) X(SetCursor) X(SetHint) \
    X(SetWindowFullscreen) X(SetWindowIcon) X(SetWindowMaximumSize) X(SetWindowMinimumSize) \
    X(SetWindowPosition) X(SetWindowSize) X(SetWindowTitle) X(ShowCursor) X(ShowMessageBox) \
    X(ShowSimpleMessageBox) X(ShowWindow) X(StartTextInput) X(StopTextInput) X(WarpMouseGlobal) \
    X(WasInit) X(free) X(setenv)

struct SdlEntries {
#define PRISMVALE_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
    PRISMVALE_SDL_ENTRIES(PRISMVALE_SDL_ENTRY)
#undef PRISMVALE_SDL_ENTRY
};

// The entries, the library opened by the first call; a process without the library (or with
// one lacking an entry) stops there with the loader's reason, as it would have at start.
const SdlEntries& Sdl();
