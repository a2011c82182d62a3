/*
 * Recognises web URLs and answers -1 to the plain GET, POST and general requests, while
 * LoadSave_HttpGetRequest passes its arguments to the routine installed with
 * LoadSave_SetHttpGetRequest.
 */
#include "runner/IO/LoadSave_Http.h"

#include <cstring>

bool g_HttpErrorLog = false;

namespace {
HttpGetRequestRoutine s_getRequest = nullptr;
}

bool Http_IsWebUrl(const char* url)
{
    // The comparison is case-sensitive, and null is not a web URL.
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

int32_t LoadSave_HttpGet(const char*, const char*) { return -1; }

int32_t LoadSave_HttpPost(const char*, const char*) { return -1; }

int32_t LoadSave_HttpRequest(const char*, const char*, const char*, const void*, int64_t, IBuffer*) { return -1; }

int32_t LoadSave_HttpGetRequest(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine release,
                                void* user)
{
    return s_getRequest ? s_getRequest(url, process, release, user) : -1;
}

void LoadSave_SetHttpGetRequest(HttpGetRequestRoutine routine) { s_getRequest = routine; }
