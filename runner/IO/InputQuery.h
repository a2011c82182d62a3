#pragma once
// The text query, question, message and login dialogs. Modal forms hold the caller; the
// asynchronous forms queue a request whose answer arrives as Other event 63. Only the oldest
// queued dialog is shown; the next opens when its predecessor's event has been built.
#include <cstdint>
#include <string>

#include "runner/Networking/Async_Requests.h"

enum DialogKind : uint32_t { DIALOG_KIND_INPUT = 0, DIALOG_KIND_QUESTION = 1, DIALOG_KIND_MESSAGE = 2, DIALOG_KIND_LOGIN = 3 };

// The text and password buffers: a stored text is cut to this many bytes (on a character
// boundary) and always ends with a 0 byte.
constexpr size_t DIALOG_TEXT_MAX = 8193;

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(uint32_t kind, const char* text1, const char* text2, const char* text3);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* nextDialog = nullptr;  // the older dialog behind this one
    // input: caption, prompt, default text; question and message: caption, prompt; login:
    // default user name, default password. Null when not given.
    char* text1 = nullptr;
    char* text2 = nullptr;
    char* text3 = nullptr;
    uint32_t kind = DIALOG_KIND_INPUT;
    // The platform dialog once it is open (0: not yet).
    int platformDialog = 0;
};

// Modal. True with *result replaced on OK; false (result untouched) on Cancel or when no
// dialog can be shown.
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, std::string* result);
bool Question_Show(const char* caption, const char* prompt);

// Asynchronous: each answers the new request's id.
int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Question_ShowAsync(const char* caption, const char* prompt);
int32_t Message_ShowAsync(const char* caption, const char* text);
int32_t Login_ShowAsync(const char* userName, const char* password);

// Opens the oldest queued dialog; nothing when none is queued.
void AsyncDialog_ShowNext();
// An answer for request id (the text is handed over, MEM_ALLOC'd). Dropped when no request
// has the id.
void AsyncDialog_Complete(int32_t id, int32_t status, char* text);
// text is the user name, "#" and the password; n is the user name's length (0: cancelled).
void AsyncDialog_CompleteLogin(int32_t id, int32_t n, char* text);
// Takes the request off the dialog queue and opens the next one.
void AsyncDialog_Finish(HTTP_REQ_CONTEXT* request);

// The leading decimal number of the text ([sign] digits [. digits] [exponent]); 0 without one.
double Dialog_ReadNumber(const char* text);
// The longest prefix of text of at most DIALOG_TEXT_MAX bytes that ends on a character boundary.
std::string Dialog_CutText(const std::string& text);

// Tests: the two buffers, wiped after every delivery; the queued dialogs.
const char* Dialog_TextBuffer();
const char* Dialog_PasswordBuffer();
int32_t AsyncDialog_QueuedCount();
