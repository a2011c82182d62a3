#pragma once
// The OS services group's built-ins, in the runs its registration (Function_Platform.cpp) takes
// from the files that own them, in their places.
#include <string>

// System information (Function_OSInfo.cpp).
void OSInfo_AddRows();
void OSInfo_AddTiltQuibRows();
void OSInfo_AddDeviceRows();
void OSInfo_AddFocusRows();
void OSInfo_AddNetworkRows();
void OSInfo_AddReleaseModeRows();

// url_open's last step: "\" becomes "/", runs of "/" one, and exactly "//" after ":".
std::string OS_NormaliseUrl(const std::string& url);

// The code of os_get_language for an ISO 639 language code; "--" for one the table lacks.
const char* OS_LanguageCode(const std::string& iso639);
// "udid" of os_get_info: GUID text made from this machine's identity, "NOT SUPPORTED" when
// the identity cannot be read.
std::string OS_DeviceId();

// URLs and cloud saving (Function_OSUrl.cpp).
void OSUrl_AddRows();

// GUI size, application surface, mouse devices and virtual keys (Function_OSDisplay.cpp).
void OSDisplay_AddVirtualKeyRows();
void OSDisplay_AddGuiSizeRows();
void OSDisplay_AddMouseQuibRows();
void OSDisplay_AddDeviceMouseRows();
void OSDisplay_AddApplicationSurfaceRows();
