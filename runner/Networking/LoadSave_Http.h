#pragma once
// The HTTP client: every request runs on a worker thread of its own (at most 8 at once; the
// rest wait in the queue) and ends as a finished request of the asynchronous queue, which its
// process routine turns into an event.
#include <cstdint>
#include <string>

#include "platform/http/Http.h"
#include "runner/Networking/Async_Requests.h"

struct RefCountedString;

// Set by every HTTP built-in and URL sprite load: failed requests then log "HttpError:%s\n".
extern bool g_HttpErrorLog;

// True for a URL the HTTP built-ins accept ("http://" or "https://" at the start).
bool Http_IsWebUrl(const char* url);

// Each answers the id its request took, or -1 when nothing was queued (the user record is then
// still the caller's). The process routine builds the event; the completion frees the record.
int32_t LoadSave_HttpGet(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine completion,
                         void* user);
// A form POST of the text.
int32_t LoadSave_HttpPost(const char* url, const char* body, AsyncProcessRoutine process,
                          AsyncCompletionRoutine completion, void* user);
// The verb and "Name: value\r\n" header lines go out unchanged. bodyLength below 0: the body is
// a zero-terminated text; a null body sends none.
int32_t LoadSave_HttpRequest(const char* url, const char* verb, const char* headers, const void* body,
                             AsyncProcessRoutine process, AsyncCompletionRoutine completion, void* user,
                             int64_t bodyLength);

// Runs a request on a worker thread. False when 8 run (the caller sets the waiting state).
// When the thread cannot be made the request is logged and deleted without an event; true.
using HttpWorkerRoutine = void (*)(HTTP_REQ_CONTEXT* request);
bool LoadSave_StartHttpWorker(HTTP_REQ_CONTEXT* request, HttpWorkerRoutine routine);
// Main thread, at the start of each pump pass: finished workers hand their request over
// (state 7) and waiting requests start, oldest first.
void LoadSave_ReapHttpWorkers();
// Takes a queued request out of the queue, runs its completion and deletes it: no event.
void LoadSave_ReleaseRequest(HTTP_REQ_CONTEXT* request);
// Ends every running transfer and waits for its thread; waiting requests stay queued. Before
// the queue is emptied at shutdown.
void LoadSave_HttpShutdown();
// The body as the text of a string record (up to its first zero byte), which takes data over
// instead of copying it: the request is left with no data. Main thread, once it is finished.
RefCountedString* LoadSave_TakeBodyText(HTTP_REQ_CONTEXT* request);
// True when the request's transfer failed: whatever bytes it holds are not the whole response.
// Main thread, once it is finished.
bool LoadSave_HttpFailed(const HTTP_REQ_CONTEXT* request);
// Workers running now.
int32_t LoadSave_RunningHttpWorkers();

// The header text of a request from a map: "name: value\r\n" per entry in iteration order. A
// "Content-Length" entry carries the smaller of its value and the body length (its own value
// when the body length is unknown, -1), and that becomes the body length. A bad map index
// gives "".
std::string HttpHeaders_FromMap(int32_t mapIndex, int64_t* contentLength);

struct HttpSettings {
    http::Settings transfer;
    // The largest response body a request keeps (data's capacity is an i32).
    int64_t maxBodyBytes = int64_t(1) << 30;
    // Tests: every worker thread fails to start.
    bool failThreadStart = false;
    // Tests: called on a worker thread each time a request's data grows.
    void (*onGrowth)(int32_t id, int32_t fromCapacity, int32_t toCapacity) = nullptr;
};
// Read when a request is made; change it on the main thread between requests.
HttpSettings& LoadSave_HttpSettings();

// A GET for the URL sprite loaders, replaceable by tests; null puts LoadSave_HttpGet back.
using HttpGetRequestRoutine = int32_t (*)(const char* url, AsyncProcessRoutine process,
                                          AsyncCompletionRoutine release, void* user);
int32_t LoadSave_HttpGetRequest(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine release,
                                void* user);
void LoadSave_SetHttpGetRequest(HttpGetRequestRoutine routine);
