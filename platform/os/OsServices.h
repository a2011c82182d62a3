#pragma once
// Services of the operating system that the OS built-ins call.
#include <string>

namespace os {

// Starts the desktop's opener ("xdg-open") with the URL as its one argument, never through a
// shell, and does not wait for it. False when it could not be started.
bool OpenUrl(const std::string& url);

struct UserLocale {
    std::string language;   // lower case ISO 639 code ("da"), empty when unknown
    std::string region;     // upper case ISO 3166 code ("DK"), empty when unknown
};

// From LC_ALL, then LC_MESSAGES, then LANG ("da_DK.UTF-8"); "C" and "POSIX" are unknown.
UserLocale GetUserLocale();
UserLocale ParseLocaleName(const std::string& name);

// Kernel release as major x 65536 + minor; -1 when unknown.
int GetOsVersion();
int ParseOsVersion(const std::string& release);

}  // namespace os
