#pragma once
// Routines of the OS services group; the group's table (Function_Platform.cpp) names them in
// their registration places.
#include <string>

#include "runner/Object/ScriptRef.h"

#define OS_BUILTIN(name)                                                                                       \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// System information (Function_OSInfo.cpp).
OS_BUILTIN(F_GetTimer);
OS_BUILTIN(F_OsGetConfig);
OS_BUILTIN(F_OsGetInfo);
OS_BUILTIN(F_OsGetLanguage);
OS_BUILTIN(F_OsGetRegion);
OS_BUILTIN(F_CodeIsCompiled);
OS_BUILTIN(F_DisplayGetDpiX);
OS_BUILTIN(F_DisplayGetDpiY);
OS_BUILTIN(F_OsIsNetworkConnected);
OS_BUILTIN(F_OsNothing);
OS_BUILTIN(F_OsAnswerZero);
OS_BUILTIN(F_OsAnswerMinusOne);
OS_BUILTIN(F_KslReleaseMode);
OS_BUILTIN(F_WindowHasFocus);
OS_BUILTIN(F_Base64Encode);
OS_BUILTIN(F_Base64Decode);
OS_BUILTIN(F_AnalyticsEventExt);

// url_open's last step: "\" becomes "/", runs of "/" one, and exactly "//" after ":".
std::string OS_NormaliseUrl(const std::string& url);

// The code of os_get_language for an ISO 639 language code; "--" for one the table lacks.
const char* OS_LanguageCode(const std::string& iso639);
// "udid" of os_get_info: GUID text made from this machine's identity, "NOT SUPPORTED" when
// the identity cannot be read.
std::string OS_DeviceId();

// URLs and cloud saving (Function_OSUrl.cpp).
OS_BUILTIN(F_UrlOpen);
OS_BUILTIN(F_UrlOpenWithExtras);
OS_BUILTIN(F_UrlGetDomain);
OS_BUILTIN(F_CloudFileSave);
OS_BUILTIN(F_CloudStringSave);
OS_BUILTIN(F_CloudSynchronise);

// GUI size, application surface, mouse devices and virtual keys (Function_OSDisplay.cpp).
OS_BUILTIN(F_DisplaySetGuiSize);
OS_BUILTIN(F_DisplayGetGuiWidth);
OS_BUILTIN(F_DisplayGetGuiHeight);
OS_BUILTIN(F_DisplaySetGuiMaximise);
OS_BUILTIN(F_ApplicationSurfaceDrawEnable);
OS_BUILTIN(F_ApplicationGetPosition);
OS_BUILTIN(F_ApplicationSurfaceEnable);
OS_BUILTIN(F_ApplicationSurfaceIsEnabled);
OS_BUILTIN(F_DeviceMouseCheckButton);
OS_BUILTIN(F_DeviceMouseCheckButtonPressed);
OS_BUILTIN(F_DeviceMouseCheckButtonReleased);
OS_BUILTIN(F_DeviceMouseX);
OS_BUILTIN(F_DeviceMouseY);
OS_BUILTIN(F_DeviceMouseRawX);
OS_BUILTIN(F_DeviceMouseRawY);
OS_BUILTIN(F_DeviceMouseXToGui);
OS_BUILTIN(F_DeviceMouseYToGui);
OS_BUILTIN(F_VirtualKeyAdd);
OS_BUILTIN(F_VirtualKeyDelete);
OS_BUILTIN(F_VirtualKeyShow);
OS_BUILTIN(F_VirtualKeyHide);
