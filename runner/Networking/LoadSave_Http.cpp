#include "runner/Networking/LoadSave_Http.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

bool g_HttpErrorLog = false;

namespace {

constexpr int32_t kMaxWorkers = 8;
constexpr int32_t kStartCapacity = 131072;
// Content-Length is the server's word: more than this is not set aside before it arrives.
constexpr int64_t kMaxPreallocation = int64_t(16) << 20;
constexpr int64_t kPrefaultAhead = int64_t(2) << 20;
constexpr int64_t kHugePageBody = int64_t(4) << 20;

enum class HttpKind { Get, Post, Full };

// data is made and grown without the engine's failure report: a failed growth must end the
// request, not the game.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT_WIN32(const char* url, HttpKind how, AsyncProcessRoutine process,
                           AsyncCompletionRoutine completion, void* user)
        : HTTP_REQ_CONTEXT(url, 0, process, completion, user), kind(how), settings(LoadSave_HttpSettings())
    {
        withHeadersMap = true;
        data = static_cast<uint8_t*>(MemoryManager::Resize(nullptr, kStartCapacity, __FILE__, __LINE__));
        if (data) {
            std::memset(data, 0xFF, kStartCapacity);
            capacity = kStartCapacity;
        }
    }

    const HttpKind kind;
    // Copied when the request is made, so a worker never reads what the main thread changes.
    const HttpSettings settings;
    std::vector<uint8_t> body;
    bool hasBody = false;
    // "<operation>: <message>\n" of the first failure; empty while there is none.
    std::string errorText;
    std::atomic<bool> done{false};
    std::atomic<bool> abort{false};
    // Where the body's first zero byte landed (-1: none yet), noted while each piece is fresh in
    // the cache: the text ends there, and a large body need not be read again to find it.
    int64_t firstZero = -1;
};

struct HTTP_REQ_CONTEXT_FULL final : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* verbText, const char* headerText, AsyncProcessRoutine process,
                          AsyncCompletionRoutine completion, void* user)
        : HTTP_REQ_CONTEXT_WIN32(url, HttpKind::Full, process, completion, user), verb(verbText ? verbText : ""),
          headers(headerText ? headerText : "")
    {
    }
    std::string verb;
    std::string headers;
};

struct WorkerSlot {
    std::thread thread;
    HTTP_REQ_CONTEXT_WIN32* request = nullptr;
};

// Under "HttpMutex".
struct WorkerTable {
    std::vector<WorkerSlot> slots;
    // Ids of the requests waiting for a worker, oldest first.
    std::deque<int32_t> waiting;
};

WorkerTable& Workers()
{
    static WorkerTable* table = new WorkerTable;
    return *table;
}

HttpGetRequestRoutine s_getRequest = nullptr;
std::once_flag s_sessionOnce;
bool s_sessionOpen = false;

// A large body fills fresh pages as it arrives, and a fault per page costs more than the copy.
// Pages are made writable ahead of the data a few hundred at a time, in one call each.
void PrefaultForWrite(void* from, size_t bytes)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

// A fresh 4 KiB page costs far more on its first touch than the copy that fills it (the whole
// of a large body's time, on a virtual machine that shadows page tables). A large body asks for
// 2 MiB pages over the whole 2 MiB spans it covers, 512 times fewer.
void AdviseHugePages(void* from, size_t bytes)
{
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(huge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Writes the body into data as it arrives, growing data within the request's limit.
class BodySink final : public http::Sink {
public:
    explicit BodySink(HTTP_REQ_CONTEXT_WIN32& r) : m_r(r) {}

    void OnHeaders(int32_t status, const std::string& text, int64_t length) override
    {
        m_r.status.store(status, std::memory_order_release);
        ParseHeaders(text);
        m_r.contentLength.store(int32_t(std::min<int64_t>(length, INT32_MAX)), std::memory_order_release);
        const int64_t preallocation = std::min({length + 1, kMaxPreallocation, m_r.settings.maxBodyBytes});
        std::string ignored;
        if (preallocation > m_r.capacity) Grow(preallocation, &ignored);
        m_r.state.store(ASYNC_STATE_RECEIVING, std::memory_order_release);
    }

    bool OnBody(const uint8_t* bytes, size_t length, std::string* message) override
    {
        const uint32_t received = m_r.received.load(std::memory_order_relaxed);
        if (int64_t(m_r.capacity) - received < int64_t(length)) {
            int64_t wanted = int64_t(m_r.capacity) * 3 / 2;
            while (wanted - received < int64_t(length)) wanted = wanted * 3 / 2;
            if (wanted > m_r.settings.maxBodyBytes) wanted = m_r.settings.maxBodyBytes;
            if (wanted - received < int64_t(length)) {
                *message = "response body larger than " + std::to_string(m_r.settings.maxBodyBytes) + " bytes";
                return false;
            }
            if (!Grow(wanted, message)) return false;
        }
        if (int64_t(received) + int64_t(length) > m_prefaulted) {
            const int64_t ahead = std::min<int64_t>(m_r.capacity, int64_t(received) + int64_t(length) + kPrefaultAhead);
            const int64_t from = std::max<int64_t>(m_prefaulted, received);
            PrefaultForWrite(m_r.data + from, size_t(ahead - from));
            m_prefaulted = ahead;
        }
        std::memcpy(m_r.data + received, bytes, length);
        if (m_r.firstZero < 0)
            if (const void* zero = std::memchr(bytes, 0, length))
                m_r.firstZero = int64_t(received) + (static_cast<const uint8_t*>(zero) - bytes);
        m_r.received.store(received + uint32_t(length), std::memory_order_release);
        return true;
    }

private:
    bool Grow(int64_t to, std::string* message)
    {
        // A mapping that realloc moves can no longer take huge pages (its page offset no longer
        // lines up), so a large body moves by a copy into a fresh mapping instead.
        const bool huge = to >= kHugePageBody;
        void* from = huge ? nullptr : m_r.data;
        auto* grown = static_cast<uint8_t*>(MemoryManager::Resize(from, size_t(to), __FILE__, __LINE__));
        if (!grown) {
            *message = "out of memory growing the response to " + std::to_string(to) + " bytes";
            return false;
        }
        const uint32_t received = m_r.received.load(std::memory_order_relaxed);
        if (huge) {
            AdviseHugePages(grown, size_t(to));
            std::memcpy(grown, m_r.data, received);
            MemoryManager::Free(m_r.data);
        }
        // Moved, the new block's pages past the body have not been touched yet.
        m_prefaulted = received;
        if (m_r.settings.onGrowth) m_r.settings.onGrowth(m_r.id, m_r.capacity, int32_t(to));
        m_r.data = grown;
        m_r.capacity = int32_t(to);
        return true;
    }

    // Lines with ": " become entries, the first of a repeated name kept; the status line has none.
    void ParseHeaders(const std::string& text)
    {
        if (m_r.headersMap < 0) return;
        ScopedLock hold(DsMutex());
        for (const std::string& line : http::HeaderLines(text)) {
            const size_t split = line.find(": ");
            if (split == std::string::npos) continue;
            DsMap_AddStringLocked(m_r.headersMap, line.substr(0, split).c_str(), line.c_str() + split + 2);
        }
    }

    HTTP_REQ_CONTEXT_WIN32& m_r;
    // data is writable without a fault up to here.
    int64_t m_prefaulted = 0;
};

void HttpWorker(HTTP_REQ_CONTEXT* base)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(base);
    // No answer, no status: only a response's status line sets one.
    r->status.store(0, std::memory_order_release);
    http::Request q;
    q.url = r->url ? r->url : "";
    q.abort = &r->abort;
    q.hasBody = r->hasBody;
    q.body = r->body.data();
    q.bodyLength = r->body.size();
    if (r->kind == HttpKind::Post) {
        q.verb = "POST";
        q.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
        r->state.store(ASYNC_STATE_SENT_GET, std::memory_order_release);
    } else if (r->kind == HttpKind::Full) {
        auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(r);
        q.verb = full->verb;
        q.headers = full->headers;
        // Compared exactly, as the verb goes out: "get" leaves the state as it is.
        if (full->verb == "POST") r->state.store(ASYNC_STATE_SENT_POST, std::memory_order_release);
        else if (full->verb == "GET") r->state.store(ASYNC_STATE_SENT_GET, std::memory_order_release);
    } else {
        r->state.store(ASYNC_STATE_SENT_GET, std::memory_order_release);
    }
    BodySink sink(*r);
    const http::Result result = http::Perform(q, r->settings.transfer, sink);
    if (!result.ok) r->errorText = result.stage + ": " + result.message + "\n";
    // The last write: the reaper hands the request over once it sees this.
    r->done.store(true, std::memory_order_release);
}

bool OpenSession()
{
    std::call_once(s_sessionOnce, [] {
        s_sessionOpen = http::GlobalInit();
        if (s_sessionOpen) Async_SetHttpReaper(LoadSave_ReapHttpWorkers, LoadSave_HttpShutdown);
    });
    if (!s_sessionOpen) g_ReleaseLog->Output("%s: %s\n", "InternetOpen", "the HTTP library failed to start");
    return s_sessionOpen;
}

int32_t WaitingState(HttpKind kind)
{
    if (kind == HttpKind::Post) return ASYNC_STATE_WAIT_FORM;
    if (kind == HttpKind::Full) return ASYNC_STATE_WAIT_FULL;
    return ASYNC_STATE_WAIT_GET;
}

// Queues the request and gives it a worker, or makes it wait for one.
int32_t Start(std::unique_ptr<HTTP_REQ_CONTEXT_WIN32> request)
{
    HTTP_REQ_CONTEXT_WIN32* r = request.get();
    if (!r->data) {
        g_ReleaseLog->Output("%s: %s\n", "HttpOpenRequest", "out of memory");
        return -1;
    }
    ScopedLock hold(HttpMutex());
    const int32_t id = Async_StartRequest(std::move(request));
    if (!LoadSave_StartHttpWorker(r, HttpWorker)) {
        r->state.store(WaitingState(r->kind), std::memory_order_release);
        Workers().waiting.push_back(id);
    }
    return id;
}

void StartWaiting()
{
    WorkerTable& table = Workers();
    while (int32_t(table.slots.size()) < kMaxWorkers && !table.waiting.empty()) {
        const int32_t id = table.waiting.front();
        table.waiting.pop_front();
        auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(Async_FindRequest(id));
        if (!r || !r->active) continue;
        r->state.store(ASYNC_STATE_RUNNING, std::memory_order_release);
        LoadSave_StartHttpWorker(r, HttpWorker);
    }
}

}  // namespace

bool Http_IsWebUrl(const char* url)
{
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

HttpSettings& LoadSave_HttpSettings()
{
    static HttpSettings settings;
    return settings;
}

int32_t LoadSave_HttpGet(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine completion, void* user)
{
    if (!OpenSession()) return -1;
    return Start(std::make_unique<HTTP_REQ_CONTEXT_WIN32>(url, HttpKind::Get, process, completion, user));
}

int32_t LoadSave_HttpPost(const char* url, const char* body, AsyncProcessRoutine process,
                          AsyncCompletionRoutine completion, void* user)
{
    if (!OpenSession()) return -1;
    auto r = std::make_unique<HTTP_REQ_CONTEXT_WIN32>(url, HttpKind::Post, process, completion, user);
    const char* text = body ? body : "";
    r->body.assign(text, text + std::strlen(text));
    r->hasBody = true;
    return Start(std::move(r));
}

int32_t LoadSave_HttpRequest(const char* url, const char* verb, const char* headers, const void* body,
                             AsyncProcessRoutine process, AsyncCompletionRoutine completion, void* user,
                             int64_t bodyLength)
{
    if (!OpenSession()) return -1;
    auto r = std::make_unique<HTTP_REQ_CONTEXT_FULL>(url, verb, headers, process, completion, user);
    if (body) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        const size_t length = bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : size_t(bodyLength);
        r->body.assign(bytes, bytes + length);
        r->hasBody = true;
    }
    return Start(std::move(r));
}

bool LoadSave_StartHttpWorker(HTTP_REQ_CONTEXT* request, HttpWorkerRoutine routine)
{
    ScopedLock hold(HttpMutex());
    WorkerTable& table = Workers();
    if (int32_t(table.slots.size()) >= kMaxWorkers) return false;
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
    WorkerSlot slot;
    slot.request = r;
    try {
        if (r->settings.failThreadStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        slot.thread = std::thread(routine, request);
    } catch (const std::system_error& e) {
        g_ReleaseLog->Output("%s: %s\n", "Create Http Thread", e.what());
        LoadSave_ReleaseRequest(request);
        return true;
    }
    table.slots.push_back(std::move(slot));
    return true;
}

void LoadSave_ReapHttpWorkers()
{
    ScopedLock hold(HttpMutex());
    WorkerTable& table = Workers();
    for (size_t i = 0; i < table.slots.size();) {
        WorkerSlot& slot = table.slots[i];
        if (!slot.request->done.load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        slot.thread.join();
        HTTP_REQ_CONTEXT_WIN32* r = slot.request;
        if (!r->errorText.empty() && g_HttpErrorLog) g_ReleaseLog->Output("HttpError:%s", r->errorText.c_str());
        r->state.store(ASYNC_STATE_FINISHED, std::memory_order_release);
        slot = std::move(table.slots.back());
        table.slots.pop_back();
    }
    StartWaiting();
}

void LoadSave_ReleaseRequest(HTTP_REQ_CONTEXT* request)
{
    std::unique_ptr<HTTP_REQ_CONTEXT> taken = Async_TakeRequest(request);
    if (taken && taken->completion) taken->completion(taken.get());
}

void LoadSave_HttpShutdown()
{
    std::vector<WorkerSlot> running;
    {
        ScopedLock hold(HttpMutex());
        running.swap(Workers().slots);
        Workers().waiting.clear();
        for (WorkerSlot& slot : running) slot.request->abort.store(true);
    }
    // Without the lock: a worker may be waiting for "DsMutex" to store its headers.
    for (WorkerSlot& slot : running) {
        slot.thread.join();
        slot.request->state.store(ASYNC_STATE_FINISHED, std::memory_order_release);
    }
}

RefCountedString* LoadSave_TakeBodyText(HTTP_REQ_CONTEXT* request)
{
    const uint32_t received = request->data ? request->received.load(std::memory_order_acquire) : 0;
    if (received == 0) return RefCountedString_Create("");
    auto* text = static_cast<char*>(static_cast<void*>(request->data));
    if (received >= uint32_t(request->capacity)) {
        // No room for the zero: one more byte, or a copy that reports running out as any would.
        if (void* grown = MemoryManager::Resize(text, size_t(received) + 1, __FILE__, __LINE__)) {
            text = static_cast<char*>(grown);
        } else {
            char* copy = static_cast<char*>(MEM_ALLOC_NOCLEAR(size_t(received) + 1));
            std::memcpy(copy, text, received);
            MEM_FREE(text);
            text = copy;
        }
    }
    request->data = nullptr;
    request->capacity = 0;
    request->received.store(0, std::memory_order_relaxed);
    // A text ends at its first zero byte; the workers note where it is as the body arrives.
    size_t length = received;
    if (const auto* ours = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(request)) {
        if (ours->firstZero >= 0 && uint64_t(ours->firstZero) < received) length = size_t(ours->firstZero);
    } else if (const void* zero = std::memchr(text, 0, received)) {
        length = size_t(static_cast<const char*>(zero) - text);
    }
    text[length] = 0;
    // Growth leaves up to half again the body unused; giving it back moves no byte.
    if (void* fitted = MemoryManager::Resize(text, length + 1, __FILE__, __LINE__)) text = static_cast<char*>(fitted);
    return RefCountedString_Adopt(text, int32_t(length));
}

bool LoadSave_HttpFailed(const HTTP_REQ_CONTEXT* request)
{
    const auto* ours = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(request);
    return ours && !ours->errorText.empty();
}

int32_t LoadSave_RunningHttpWorkers()
{
    ScopedLock hold(HttpMutex());
    return int32_t(Workers().slots.size());
}

std::string HttpHeaders_FromMap(int32_t mapIndex, int64_t* contentLength)
{
    std::string text;
    ScopedLock lock(DsMutex());
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (!map) return text;
    for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
        CDS_MapEntry* entry = map->Find(key);
        if (!entry) break;
        char* keyText = nullptr;
        int keyCapacity = 0;
        RValue_AppendText(&keyText, &keyCapacity, &entry->key);
        text += keyText ? keyText : "";
        text += ": ";
        if (RValue_GetKind(&entry->key) == KIND_STRING && keyText && !std::strcmp(keyText, "Content-Length")) {
            int64_t value = RValue_ToInt64(&entry->value);
            if (contentLength && *contentLength >= 0) value = std::min(value, *contentLength);
            if (contentLength) *contentLength = value;
            text += std::to_string(static_cast<int32_t>(value));
        } else {
            char* valueText = nullptr;
            int valueCapacity = 0;
            RValue_AppendText(&valueText, &valueCapacity, &entry->value);
            text += valueText ? valueText : "";
            MEM_FREE(valueText);
        }
        text += "\r\n";
        MEM_FREE(keyText);
    }
    return text;
}

int32_t LoadSave_HttpGetRequest(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine release,
                                void* user)
{
    return (s_getRequest ? s_getRequest : LoadSave_HttpGet)(url, process, release, user);
}

void LoadSave_SetHttpGetRequest(HttpGetRequestRoutine routine) { s_getRequest = routine; }
