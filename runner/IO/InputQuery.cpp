/*
 * Shows the text, question, message and login dialogs, either modally or as queued requests. A
 * queued call links its request into s_dialogs and starts it; AsyncDialog_ShowNext then gives the
 * oldest one PollDialog as frame callback, which opens the platform dialog and polls it for an
 * answer. Deliver turns that answer into one text and completes the request. Its process routine
 * builds the event map and calls AsyncDialog_Finish, which unlinks the request and arms the next.
 * InputQuery_Show and Deliver share the two static buffers and wipe them when done.
 */
#include "runner/IO/InputQuery.h"

#include "runner/IO/IO_Input.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "runner/Code/RefString.h"
#include "runner/IO/Display_Mode.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Support/DS_Direct.h"

namespace {

char s_text[DIALOG_TEXT_MAX + 1];
char s_password[DIALOG_TEXT_MAX + 1];
// Newest first; the visible dialog is the last.
DIALOG_REQ_CONTEXT* s_dialogs = nullptr;

void Store(char* buffer, const std::string& text)
{
    // The cut bounds the copy to DIALOG_TEXT_MAX bytes, so the terminator still fits in the
    // buffer's extra byte.
    const std::string cut = Dialog_CutText(text);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = 0;
}

// The answer is in the request (or dropped): nothing of it stays behind.
void WipeBuffers()
{
    std::memset(s_text, 0, sizeof s_text);
    std::memset(s_password, 0, sizeof s_password);
}

std::string OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Finds the number's end by hand and gives strtod only that piece, because strtod alone would also
// take forms such as "inf" or "0x10". " -12.5e3abc" is read as "-12.5e3", which is -12500, and
// "0x10" gives 0. The text must not be null.
double Dialog_ReadNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return 0;
    // The exponent counts only when a digit follows it, so "2e+" reads as 2.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    return std::strtod(std::string(start, p).c_str(), nullptr);
}

namespace {

// The heap copy is handed over to the completion call, which either stores it in the request or
// frees it.
char* Copy(const char* text) { return String_Duplicate(text ? text : ""); }

void LogFinished(bool yes) { g_ReleaseLog->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n"); }

// The dialog's answer as the dialog procedures hand it on.
void Deliver(DIALOG_REQ_CONTEXT* r, const dialogs::Answer& answer)
{
    switch (r->kind) {
    case DIALOG_KIND_INPUT:
        // A cancelled input delivers an empty text, not the default text the dialog was opened
        // with.
        Store(s_text, answer.ok ? answer.text : "");
        AsyncDialog_Complete(r->id, answer.ok ? 1 : 0, Copy(s_text));
        break;
    case DIALOG_KIND_QUESTION:
        // ProcessInput also serves questions: "1" makes the event's value 1, and the empty text
        // makes it 0.
        Store(s_text, answer.ok ? "1" : "");
        AsyncDialog_Complete(r->id, answer.ok ? 1 : 0, Copy(s_text));
        LogFinished(answer.ok);
        break;
    case DIALOG_KIND_MESSAGE:
        // A message has no refusal: its status is 1 even when the dialog could not be opened.
        Store(s_text, "OK");
        AsyncDialog_Complete(r->id, 1, Copy(s_text));
        break;
    case DIALOG_KIND_LOGIN: {
        int32_t n = 0;
        if (answer.ok) {
            // User name, "#" and password share the text buffer.
            const std::string user = Dialog_CutText(answer.text);
            Store(s_password, answer.password);
            // Store cuts the joined text once more, so a long user name shortens the password:
            // after 8000 bytes of name and the "#", 192 bytes remain.
            Store(s_text, user + "#" + s_password);
            // The length is that of the cut name, so it never points past the end of the joined
            // text.
            n = int32_t(user.size());
        } else {
            s_text[0] = 0;
        }
        AsyncDialog_CompleteLogin(r->id, n, Copy(s_text));
        break;
    }
    }
    // The request has its own copy by now, so wiping the buffers loses nothing.
    WipeBuffers();
}

// Frame callback of the visible dialog: open it on the first pass, then wait for its answer.
void PollDialog(HTTP_REQ_CONTEXT* request)
{
    // The downcast holds because this callback is only installed on entries of s_dialogs.
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
    // A pass after the answer does nothing, so each dialog is delivered once.
    if (r->state.load() == ASYNC_STATE_FINISHED) return;
    if (r->platformDialog == 0) {
        dialogs::Request ask;
        switch (r->kind) {
        case DIALOG_KIND_INPUT:
            ask.kind = dialogs::Kind::Input;
            ask.caption = OrEmpty(r->text1);
            ask.prompt = OrEmpty(r->text2);
            ask.text = OrEmpty(r->text3);
            break;
        case DIALOG_KIND_QUESTION:
        case DIALOG_KIND_MESSAGE:
            ask.kind = r->kind == DIALOG_KIND_QUESTION ? dialogs::Kind::Question : dialogs::Kind::Message;
            ask.caption = OrEmpty(r->text1);
            ask.prompt = OrEmpty(r->text2);
            break;
        case DIALOG_KIND_LOGIN:
            ask.kind = dialogs::Kind::Login;
            // A login has no caption or prompt; text1 and text2 carry the default user name and
            // password instead.
            ask.text = OrEmpty(r->text1);
            ask.password = OrEmpty(r->text2);
            break;
        }
        r->platformDialog = dialogs::Begin(ask);
        // The handle becomes -1 rather than staying 0, since 0 would make a later pass try to open
        // the dialog again.
        if (r->platformDialog <= 0) {
            // No dialog could be opened: it counts as cancelled.
            r->platformDialog = -1;
            Deliver(r, dialogs::Answer{});
            return;
        }
    }
    dialogs::Answer answer;
    if (r->platformDialog > 0 && dialogs::Poll(r->platformDialog, &answer)) Deliver(r, answer);
}

void AddText(int32_t map, const char* key, const char* text) { DsMap_AddStringLocked(map, key, text); }

int32_t ProcessInput(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex)
{
    const std::string text(r->data ? reinterpret_cast<const char*>(r->data) : "");
    const int32_t map = DsMap_CreateWithPairs({{"id", double(r->id), nullptr}, {"status", double(r->status.load()), nullptr}});
    AddText(map, "result", text.c_str());
    DsMap_AddRealLocked(map, "value", Dialog_ReadNumber(text.c_str()));
    *mapIndex = map;
    // Called after the map is filled, because it takes this request off the queue and arms the
    // next dialog.
    AsyncDialog_Finish(r);
    return ASYNC_EVENT_DIALOG;
}

int32_t ProcessMessage(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex)
{
    *mapIndex = DsMap_CreateWithPairs({{"id", double(r->id), nullptr}, {"status", double(r->status.load()), nullptr}});
    AsyncDialog_Finish(r);
    return ASYNC_EVENT_DIALOG;
}

// Splits the text that AsyncDialog_CompleteLogin stored. For "ann#pw" the capacity is 7, so length
// is 6, and received holds the name's length 3: the user is "ann", and the password starts at byte
// 4 with 6 - 3 - 1 = 2 bytes. A cancelled login has length 0 and yields two empty strings.
int32_t ProcessLogin(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex)
{
    const char* data = r->data ? reinterpret_cast<const char*>(r->data) : "";
    const size_t length = r->capacity > 0 ? size_t(r->capacity - 1) : 0;
    const size_t n = r->received.load();
    const std::string user(data, n);
    // The password follows the user name and the byte after it (its 0, or the "#" when the
    // user name is empty).
    const std::string password = n + 1 <= length ? std::string(data + n + 1, length - n - 1) : std::string();
    const int32_t map = DsMap_CreateWithPairs({{"id", double(r->id), nullptr}, {"status", double(r->status.load()), nullptr}});
    AddText(map, "username", user.c_str());
    AddText(map, "password", password.c_str());
    // Wipes by capacity, not by strlen, which would stop at the zero after the user name and leave
    // the password.
    if (r->data) std::memset(r->data, 0, size_t(r->capacity));
    *mapIndex = map;
    AsyncDialog_Finish(r);
    return ASYNC_EVENT_DIALOG;
}

int32_t Queue(uint32_t kind, const char* text1, const char* text2, const char* text3)
{
    Display_BeforeModalDialog();
    auto request = std::make_unique<DIALOG_REQ_CONTEXT>(kind, text1, text2, text3);
    // The raw pointer is taken before ownership moves to Async_StartRequest. The s_dialogs list
    // owns nothing; the request's destructor unlinks it.
    DIALOG_REQ_CONTEXT* r = request.get();
    const bool wasEmpty = s_dialogs == nullptr;
    r->nextDialog = s_dialogs;
    s_dialogs = r;
    // At the tail, so dialog events keep the order of the calls.
    const int32_t id = Async_StartRequest(std::move(request), true);
    // With an older dialog queued, this one waits until AsyncDialog_Finish reaches it.
    if (!wasEmpty) return id;
    // A question pumps the window messages once before it opens. Only here, from the built-in's
    // call: a question opened next by an earlier dialog's event is opened inside the event pump,
    // under its locks, where a window message must not run (the next frame pumps them anyway).
    if (kind == DIALOG_KIND_QUESTION) IO_PumpMessages();
    AsyncDialog_ShowNext();
    return id;
}

AsyncProcessRoutine ProcessFor(uint32_t kind)
{
    switch (kind) {
    case DIALOG_KIND_LOGIN: return ProcessLogin;
    case DIALOG_KIND_MESSAGE: return ProcessMessage;
    default: return ProcessInput;
    }
}

// Walks the links themselves, so removing the head needs no special case. A request that is not in
// the list is left alone, which lets the destructor call this after AsyncDialog_Finish already
// has.
void Unlink(DIALOG_REQ_CONTEXT* r)
{
    for (DIALOG_REQ_CONTEXT** p = &s_dialogs; *p; p = &(*p)->nextDialog) {
        if (*p == r) {
            *p = r->nextDialog;
            r->nextDialog = nullptr;
            return;
        }
    }
}

}  // namespace

// Duplicates the texts, so the caller's strings need not outlive the call, and picks the process
// routine from the kind.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(uint32_t dialogKind, const char* t1, const char* t2, const char* t3)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessFor(dialogKind), nullptr, nullptr), kind(dialogKind)
{
    dialogFlag = 1;
    text1 = t1 ? String_Duplicate(t1) : nullptr;
    text2 = t2 ? String_Duplicate(t2) : nullptr;
    text3 = t3 ? String_Duplicate(t3) : nullptr;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    // A request dropped without its event (shutdown) leaves the dialog queue too.
    Unlink(this);
    for (char* t : {text1, text2, text3})
        if (t) MEM_FREE(t);
    // Covers a login that was answered but dropped before ProcessLogin could wipe it. This body
    // runs before the base destructor, so data can still be reached.
    if (kind == DIALOG_KIND_LOGIN && data) std::memset(data, 0, size_t(capacity));
}

std::string Dialog_CutText(const std::string& text)
{
    if (text.size() <= DIALOG_TEXT_MAX) return text;
    // text[end] is the first byte to be dropped. If it is a UTF-8 continuation byte (10xxxxxx),
    // the cut would split a character, so end moves back to the lead byte: a three-byte character
    // starting at byte 8192 is dropped whole and 8192 bytes remain.
    size_t end = DIALOG_TEXT_MAX;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, std::string* result)
{
    Display_BeforeModalDialog();
    // The default text passes through the buffer so that it gets the same length limit as an
    // answer.
    Store(s_text, OrEmpty(defaultText));
    dialogs::Request ask;
    ask.kind = dialogs::Kind::Input;
    ask.caption = OrEmpty(caption);
    ask.prompt = OrEmpty(prompt);
    ask.text = s_text;
    const dialogs::Answer answer = dialogs::Run(ask);
    Store(s_text, answer.ok ? answer.text : "");
    // The answer must be copied out before the buffers are wiped; result may be null when only the
    // return value matters.
    if (answer.ok && result) *result = s_text;
    WipeBuffers();
    return answer.ok;
}

// Only the ok flag matters here, so the shared buffers are not used. The log line is the same as
// for a queued question.
bool Question_Show(const char* caption, const char* prompt)
{
    Display_BeforeModalDialog();
    dialogs::Request ask;
    ask.kind = dialogs::Kind::Question;
    ask.caption = OrEmpty(caption);
    ask.prompt = OrEmpty(prompt);
    const bool yes = dialogs::Run(ask).ok;
    LogFinished(yes);
    return yes;
}

int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_KIND_INPUT, caption, prompt, defaultText);
}
int32_t Question_ShowAsync(const char* caption, const char* prompt) { return Queue(DIALOG_KIND_QUESTION, caption, prompt, nullptr); }
int32_t Message_ShowAsync(const char* caption, const char* text) { return Queue(DIALOG_KIND_MESSAGE, caption, text, nullptr); }
int32_t Login_ShowAsync(const char* userName, const char* password) { return Queue(DIALOG_KIND_LOGIN, userName, password, nullptr); }

void AsyncDialog_ShowNext()
{
    // New requests go in at the head, so the oldest is at the end of the links.
    DIALOG_REQ_CONTEXT* oldest = s_dialogs;
    if (!oldest) return;
    while (oldest->nextDialog) oldest = oldest->nextDialog;
    // The pump opens it in the request's frame callback and polls it there.
    ScopedLock hold(HttpMutex());
    // Arming the same request again only stores the same pointer; platformDialog keeps the dialog
    // from being opened twice.
    oldest->frameCallback = PollDialog;
}

// Takes over text on both paths: it becomes the request's data, or is freed when the request is
// gone or already finished.
void AsyncDialog_Complete(int32_t id, int32_t status, char* text)
{
    ScopedLock hold(HttpMutex());
    HTTP_REQ_CONTEXT* r = Async_FindRequest(id);
    if (!r || r->state.load() == ASYNC_STATE_FINISHED) {
        if (text) MEM_FREE(text);
        return;
    }
    if (r->data) MEM_FREE(r->data);
    r->data = reinterpret_cast<uint8_t*>(text);
    // The size includes the terminator, so "yes" counts 4; a null text counts 0.
    const int32_t size = text ? int32_t(std::strlen(text)) + 1 : 0;
    r->capacity = size;
    r->received = uint32_t(size);
    r->status = status;
    // Set last, when data, sizes and status are in place, because this state marks the request as
    // answered.
    r->state = ASYNC_STATE_FINISHED;
}

// Stores the joined text and splits it at n, which must not exceed the text's length. For "ann#pw"
// and n 3 the "#" becomes a zero, received is 3 and status is 4.
void AsyncDialog_CompleteLogin(int32_t id, int32_t n, char* text)
{
    ScopedLock hold(HttpMutex());
    HTTP_REQ_CONTEXT* r = Async_FindRequest(id);
    if (!r || r->state.load() == ASYNC_STATE_FINISHED) {
        if (text) {
            // A dropped login text still holds the password, so it is wiped before it is freed.
            std::memset(text, 0, std::strlen(text));
            MEM_FREE(text);
        }
        return;
    }
    if (r->data) MEM_FREE(r->data);
    r->data = reinterpret_cast<uint8_t*>(text);
    // Measured before the split below; afterwards strlen would see only the user name.
    r->capacity = text ? int32_t(std::strlen(text)) + 1 : 0;
    r->received = uint32_t(n);
    r->status = n;
    if (n != 0 && text) {
        text[n] = 0;
        r->status = n + 1;
    }
    r->state = ASYNC_STATE_FINISHED;
}

void AsyncDialog_Finish(HTTP_REQ_CONTEXT* request)
{
    for (DIALOG_REQ_CONTEXT* d = s_dialogs; d; d = d->nextDialog) {
        // Matching by id finds the dialog entry without casting the request.
        if (d->id == request->id) {
            // Unlink clears the entry's link, so the walk has to stop here.
            Unlink(d);
            break;
        }
    }
    AsyncDialog_ShowNext();
}

const char* Dialog_TextBuffer() { return s_text; }
const char* Dialog_PasswordBuffer() { return s_password; }
int32_t AsyncDialog_QueuedCount()
{
    int32_t n = 0;
    for (DIALOG_REQ_CONTEXT* d = s_dialogs; d; d = d->nextDialog) ++n;
    return n;
}
