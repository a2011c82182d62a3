#pragma once
// One HTTP transfer on the calling thread, for the runner's request workers. The runner sees
// this interface only; the backend (curl/) owns every detail of the wire.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace http {

struct Settings {
    int32_t connectTimeoutMs = 30000;
    // A transfer that moves no byte for this long ends.
    int32_t stallTimeoutMs = 30000;
    int32_t maxRedirects = 10;
    // The CA bundle trusted instead of the system's (tests); empty: the system's.
    std::string caFile;
};

struct Request {
    std::string url;
    // Empty: a plain GET.
    std::string verb;
    // "Name: value\r\n" lines, sent unchanged.
    std::string headers;
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    bool hasBody = false;
    // Set by another thread to end the transfer early.
    const std::atomic<bool>* abort = nullptr;
};

// What a transfer hands back as it goes, all on the transfer's thread.
class Sink {
public:
    virtual ~Sink() = default;
    // The final response's status and raw header block, once, before any body byte.
    // contentLength is -1 when the response announces none.
    virtual void OnHeaders(int32_t status, const std::string& headerText, int64_t contentLength) = 0;
    // False ends the transfer with the read stage's error; message says why.
    virtual bool OnBody(const uint8_t* bytes, size_t length, std::string* message) = 0;
};

struct Result {
    bool ok = false;
    // The failing stage under the engine's operation names ("HttpSendRequest", ...).
    std::string stage;
    std::string message;
};

// The non-empty lines of a header block, cut at CR and LF.
std::vector<std::string> HeaderLines(const std::string& text);

// Once, before the first transfer, on the main thread.
bool GlobalInit();

// The URL the transfer fetches: blanks and bytes outside printable ASCII percent-encoded, and
// "http" with port 443 made "https".
std::string EffectiveUrl(const std::string& url);

Result Perform(const Request& request, const Settings& settings, Sink& sink);

}  // namespace http
