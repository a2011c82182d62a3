#pragma once
// What the file library's HTTP built-ins hand to the request queue. Until the HTTP client
// exists no request can be queued: every entry answers -1.
#include <cstdint>

#include "runner/Networking/Async_Requests.h"

class IBuffer;

// Set by every HTTP built-in: failed requests then log "HttpError:%s\n".
extern bool g_HttpErrorLog;

// True for a URL the HTTP built-ins accept ("http://" or "https://" at the start).
bool Http_IsWebUrl(const char* url);

// The id of the queued request, or -1. localFile is the resolved save-area name for
// http_get_file (null for a text result).
int32_t LoadSave_HttpGet(const char* url, const char* localFile);
int32_t LoadSave_HttpPost(const char* url, const char* body);
// bodyLength -1: a text body of unknown length. A destination buffer receives the response.
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                             int64_t bodyLength, IBuffer* destination);

// A GET whose finished request the process routine turns into an event and whose user record
// the release routine frees. -1 when nothing was queued; the record is then still the caller's.
using HttpGetRequestRoutine = int32_t (*)(const char* url, AsyncProcessRoutine process,
                                          AsyncCompletionRoutine release, void* user);
int32_t LoadSave_HttpGetRequest(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine release,
                                void* user);
// The client behind it; none (null) answers -1 to every request.
void LoadSave_SetHttpGetRequest(HttpGetRequestRoutine routine);
