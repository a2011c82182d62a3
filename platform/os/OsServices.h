#pragma once
// Services of the operating system that the OS built-ins call.
#include <functional>
#include <string>

namespace os {

enum class UrlLaunch { Started, NoLauncher, Failed };

// True when the text begins with a URL scheme and ":" (a letter, then letters, digits, "+",
// "-" or "."), so no opener can read it as one of its options.
bool UrlHasScheme(const std::string& url);

// Starts the desktop's opener ("xdg-open") with the URL as its one argument, never through a
// shell, and does not wait for it. A text without a scheme is refused (Failed); NoLauncher
// when no opener is installed.
UrlLaunch OpenUrl(const std::string& url);

// Tests: OpenUrl hands every URL it accepts to this instead (null: the opener again).
using UrlOpener = std::function<UrlLaunch(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);

struct UserLocale {
    std::string language;   // lower case ISO 639 code ("da"), empty when unknown
    std::string region;     // upper case ISO 3166 code ("DK"), empty when unknown
};

// From LC_ALL, then LC_MESSAGES, then LANG ("da_DK.UTF-8"); "C" and "POSIX" are unknown.
UserLocale GetUserLocale();
UserLocale ParseLocaleName(const std::string& name);

// An interface that is up, running and not the loopback.
bool NetworkConnected();

// Kernel release as major x 65536 + minor; -1 when unknown.
int GetOsVersion();
int ParseOsVersion(const std::string& release);

}  // namespace os
