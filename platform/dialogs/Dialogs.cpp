/*
 * Gives callers plain functions for dialogs and the clipboard and passes each call to the backend
 * that fits the current window shell. The modal helpers pack their arguments into a Request, hand
 * it to Run and unpack the Answer, while Begin and Poll split the same exchange in two. The log
 * sink and the responder are process-wide settings with no locking here.
 */
#include "platform/dialogs/Dialogs.h"

#include <cstdio>

#include "platform/dialogs/DialogsBackend.h"
#include "platform/window/Window.h"

namespace dialogs {
namespace {

void StandardError(const char* line)
{
    std::fputs(line, stderr);
}

// Never null, because SetLogSink puts StandardError back for a null sink; Log calls it unchecked.
LogSink g_sink = StandardError;

// Looked up afresh on each call, so a Begin and its Polls need the same shell kind: the id is
// known to the backend that gave it.
detail::Backend& Active()
{
    return window::Kind() == window::ShellKind::Sdl ? detail::SdlDialogs() : detail::HeadlessDialogs();
}

// The form closes on any button; Copy and Clear only do their work, then it shows again.
// A responder that never closes it cannot hold the caller for ever.
constexpr int kMaxFormRounds = 64;

}  // namespace

namespace detail {

void Log(const std::string& line)
{
    // The sink gets exactly one closing newline added if the line lacks it; an empty line is
    // logged as a bare newline.
    std::string text = line;
    if (text.empty() || text.back() != '\n') text += '\n';
    g_sink(text.c_str());
}

// Returned by reference so that SetResponder can replace it in place; it is an empty function
// until then.
Responder& CurrentResponder()
{
    static Responder responder;
    return responder;
}

}  // namespace detail

Answer Run(const Request& request)
{
    return Active().Run(request);
}

void ShowMessage(const std::string& caption, const std::string& text)
{
    Request r;
    r.kind = Kind::Message;
    r.caption = caption;
    r.prompt = text;
    Run(r);
}

bool ShowQuestion(const std::string& caption, const std::string& prompt)
{
    Request r;
    r.kind = Kind::Question;
    r.caption = caption;
    r.prompt = prompt;
    return Run(r).ok;
}

bool InputQuery(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                std::string* result)
{
    Request r;
    r.kind = Kind::Input;
    r.caption = caption;
    r.prompt = prompt;
    r.text = defaultText;
    Answer a = Run(r);
    if (a.ok && result) *result = a.text;
    return a.ok;
}

bool OpenFileDialog(const std::string& filter, const std::string& name, const std::string& directory,
                    const std::string& title, std::string* chosen)
{
    Request r;
    r.kind = Kind::OpenFile;
    r.caption = title;
    r.filter = filter;
    r.text = name;
    r.directory = directory;
    Answer a = Run(r);
    if (a.ok && chosen) *chosen = a.text;
    return a.ok;
}

bool SaveFileDialog(const std::string& filter, const std::string& name, const std::string& directory,
                    const std::string& title, const std::string& defaultExtension, std::string* chosen)
{
    Request r;
    r.kind = Kind::SaveFile;
    r.caption = title;
    r.filter = filter;
    r.text = name;
    r.directory = directory;
    r.defaultExtension = defaultExtension;
    Answer a = Run(r);
    if (a.ok && chosen) *chosen = a.text;
    return a.ok;
}

int ShowErrorForm(const std::string& caption, const std::string& text, bool canIgnore)
{
    Request r;
    r.kind = Kind::ErrorForm;
    r.caption = caption;
    r.prompt = text;
    r.canIgnore = canIgnore;
    bool cleared = false;
    for (int round = 0; round < kMaxFormRounds; ++round) {
        switch (Run(r).button) {
        case FormButton::Abort: return 1;
        case FormButton::Ignore:
            // An Ignore that was not offered is not accepted; the form shows again.
            if (canIgnore) return 0;
            break;
        case FormButton::Copy:
            if (!cleared) ClipboardSetText(text);
            break;
        case FormButton::Clear:
            cleared = true;
            // Only the shown prompt is replaced. The caller's text is still there, so it is the
            // cleared flag that keeps a later Copy from using it.
            r.prompt.assign(1, ' ');
            break;
        case FormButton::None: return -1;
        }
    }
    // After 64 rounds without a closing button the form counts as aborted.
    return 1;
}

int Begin(const Request& request)
{
    return Active().Begin(request);
}

bool Poll(int id, Answer* answer)
{
    // Filled locally first, so the caller's answer stays untouched while the dialog is open, and
    // null may be passed to learn only that it has finished.
    Answer a;
    if (!Active().Poll(id, &a)) return false;
    if (answer) *answer = a;
    return true;
}

bool ClipboardHasText() { return Active().ClipboardHasText(); }
void ClipboardSetText(const std::string& text) { Active().ClipboardSetText(text); }
std::string ClipboardGetText() { return Active().ClipboardGetText(); }

void SetLogSink(LogSink sink)
{
    g_sink = sink ? sink : StandardError;
}

void SetResponder(Responder responder)
{
    detail::CurrentResponder() = std::move(responder);
}

}  // namespace dialogs
