// libcurl is opened on the first transfer, not linked: with it come TLS, Kerberos and LDAP, which
// every start of a game would load and relocate whether or not it ever fetches anything.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/http/Http.h"
#include "platform/os/SharedLibrary.h"

namespace http {
namespace {

// The library's entry points this backend calls; set once, by GlobalInit.
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};
CurlApi s_curl;

bool LoadCurl()
{
    void* library = os::OpenSharedLibrary("libcurl.so.4", nullptr);
    if (!library) return false;
    CurlApi api;
    auto find = [library](const char* name, auto* entry) { return os::FindSharedLibraryFunction(library, name, entry); };
    const bool all = find("curl_global_init", &api.global_init) &&
                     find("curl_easy_init", &api.easy_init) &&
                     find("curl_easy_setopt", &api.easy_setopt) &&
                     find("curl_easy_perform", &api.easy_perform) &&
                     find("curl_easy_cleanup", &api.easy_cleanup) &&
                     find("curl_easy_strerror", &api.easy_strerror) &&
                     find("curl_slist_append", &api.slist_append) &&
                     find("curl_slist_free_all", &api.slist_free_all);
    if (!all) {
        os::CloseSharedLibrary(library);
        return false;
    }
    // Kept open for the rest of the process: transfers run on worker threads until it ends.
    s_curl = api;
    return true;
}

constexpr const char* kAgent = "Craftloom HTTP";
constexpr long kReceiveBufferBytes = 512 * 1024;

struct Transfer {
    const Request* request = nullptr;
    Sink* sink = nullptr;
    CURL* easy = nullptr;
    std::string headerText;
    bool headersDelivered = false;
    bool sawStatusLine = false;
    int32_t status = 0;
    bool sinkRefused = false;
    std::string sinkMessage;
};

bool SameNameNoCase(const char* a, size_t n, const char* b)
{
    return std::strlen(b) == n && strncasecmp(a, b, n) == 0;
}

// The announced body length of the header block; -1 without one.
int64_t ContentLength(const std::string& text)
{
    int64_t length = -1;
    for (const std::string& line : HeaderLines(text))
        if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) length = std::strtoll(line.c_str() + 15, nullptr, 10);
    return length;
}

void DeliverHeaders(Transfer& t)
{
    if (t.headersDelivered || !t.sawStatusLine) return;
    t.headersDelivered = true;
    t.sink->OnHeaders(t.status, t.headerText, ContentLength(t.headerText));
}

size_t OnHeaderLine(char* line, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Every response (a redirect, an interim 100) starts with its status line: only the last
    // response's headers are kept.
    if (n >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
        t.headerText.clear();
        t.sawStatusLine = true;
        const char* code = static_cast<const char*>(std::memchr(line, ' ', n));
        t.status = code ? int32_t(std::strtol(code + 1, nullptr, 10)) : 0;
    }
    t.headerText.append(line, n);
    // The end of a block that no other response follows: interim answers and redirects go on.
    const bool blank = (n == 2 && line[0] == '\r') || (n == 1 && line[0] == '\n');
    if (blank && t.status >= 200 && (t.status < 300 || t.status >= 400)) DeliverHeaders(t);
    return n;
}

size_t OnBodyBytes(char* bytes, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    DeliverHeaders(t);
    if (!t.sink->OnBody(reinterpret_cast<const uint8_t*>(bytes), n, &t.sinkMessage)) {
        t.sinkRefused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& t = *static_cast<Transfer*>(user);
    return t.request->abort && t.request->abort->load(std::memory_order_relaxed) ? 1 : 0;
}

struct SlistFree {
    void operator()(curl_slist* list) const { s_curl.slist_free_all(list); }
};
struct EasyFree {
    void operator()(CURL* easy) const { s_curl.easy_cleanup(easy); }
};

// Verbs whose content has a meaning: without a body they still say it is empty
// ("Content-Length: 0"), which servers that want a length insist on.
bool AnticipatesContent(const std::string& verb) { return verb == "POST" || verb == "PUT" || verb == "PATCH"; }

// The header lines to send. A "Content-Length" line sets the body's length (never above the
// bytes there are) instead of being sent beside curl's own.
curl_slist* HeaderList(const Request& request, bool sendsBody, size_t* bodyLength)
{
    curl_slist* list = nullptr;
    bool contentType = false;
    for (const std::string& line : HeaderLines(request.headers)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && SameNameNoCase(line.data(), colon, "Content-Length")) {
            const long long value = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
            if (value >= 0) *bodyLength = std::min(*bodyLength, size_t(value));
            continue;
        }
        if (colon != std::string::npos && SameNameNoCase(line.data(), colon, "Content-Type")) contentType = true;
        list = s_curl.slist_append(list, line.c_str());
    }
    // A body goes as given: no form type of curl's own, and no wait for "100 Continue".
    if (sendsBody && !contentType) list = s_curl.slist_append(list, "Content-Type:");
    list = s_curl.slist_append(list, "Expect:");
    return list;
}

// The first operation name of the engine's request steps that a curl failure stands for.
const char* StageOf(CURLcode code, bool headersIn)
{
    if (code == CURLE_URL_MALFORMAT) return "InternetCanonicalizeUrl";
    if (headersIn) return "InternetReadFile";
    return "HttpSendRequest";
}

}  // namespace

std::vector<std::string> HeaderLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool GlobalInit() { return LoadCurl() && s_curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

std::string EffectiveUrl(const std::string& url)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (out.size() < 7 || strncasecmp(out.c_str(), "http://", 7) != 0) return out;
    const size_t hostStart = 7;
    size_t hostEnd = out.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = out.size();
    std::string authority = out.substr(hostStart, hostEnd - hostStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos &&
        authority.compare(colon + 1, std::string::npos, "443") == 0)
        out = "https://" + out.substr(hostStart);
    return out;
}

Result Perform(const Request& request, const Settings& settings, Sink& sink)
{
    Result result;
    std::unique_ptr<CURL, EasyFree> easy(s_curl.easy_init ? s_curl.easy_init() : nullptr);
    if (!easy) {
        result.stage = "HttpOpenRequest";
        result.message = "curl_easy_init failed";
        return result;
    }
    Transfer t;
    t.request = &request;
    t.sink = &sink;
    t.easy = easy.get();
    CURL* e = easy.get();
    const std::string url = EffectiveUrl(request.url);
    const std::string& verb = request.verb;
    const bool sendsBody = request.hasBody || AnticipatesContent(verb);
    size_t bodyLength = request.hasBody ? request.bodyLength : 0;
    std::unique_ptr<curl_slist, SlistFree> headers(HeaderList(request, sendsBody, &bodyLength));
    char errorText[CURL_ERROR_SIZE] = {};

    s_curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    s_curl.easy_setopt(e, CURLOPT_URL, url.c_str());
    s_curl.easy_setopt(e, CURLOPT_USERAGENT, kAgent);
    // Workers are plain threads: no signals for name-lookup time-outs.
    s_curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    s_curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    s_curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl.easy_setopt(e, CURLOPT_MAXREDIRS, long(settings.maxRedirects));
    s_curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    s_curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s_curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(1, settings.stallTimeoutMs / 1000)));
    // A large body then arrives in fewer reads and callbacks.
    s_curl.easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    if (!settings.caFile.empty()) s_curl.easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    s_curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    s_curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    s_curl.easy_setopt(e, CURLOPT_HEADERDATA, &t);
    s_curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    s_curl.easy_setopt(e, CURLOPT_WRITEDATA, &t);
    s_curl.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    s_curl.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    s_curl.easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    if (sendsBody) {
        s_curl.easy_setopt(e, CURLOPT_POSTFIELDS, request.body ? reinterpret_cast<const char*>(request.body) : "");
        s_curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyLength));
        if (!verb.empty() && verb != "POST") s_curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else {
        s_curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (verb == "HEAD") s_curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
        else if (!verb.empty() && verb != "GET") s_curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    const CURLcode code = s_curl.easy_perform(e);
    // A response without a body still has its headers.
    if (code == CURLE_OK) DeliverHeaders(t);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    if (t.sinkRefused) {
        result.stage = "InternetReadFile";
        result.message = t.sinkMessage;
        return result;
    }
    // Headers that arrived before a failure are the response's all the same.
    const bool headersIn = t.headersDelivered;
    DeliverHeaders(t);
    result.stage = StageOf(code, headersIn);
    result.message = errorText[0] ? errorText : s_curl.easy_strerror(code);
    // curl refuses a header line past its limit as running out of memory, without a word.
    if (code == CURLE_OUT_OF_MEMORY && !errorText[0] && t.sawStatusLine && !headersIn)
        result.message = "response header line longer than " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes";
    return result;
}

}  // namespace http
