/*
 * Answers dialogs without a display: the current responder decides when one is set, otherwise a
 * fixed default does. Begin resolves the request on the spot and stores the answer under a new id,
 * so the first Poll for that id already succeeds. The clipboard is a string held in the backend.
 */
#include <map>

#include "platform/dialogs/DialogsBackend.h"

namespace dialogs {
namespace {

Answer DefaultAnswer(const Request& r)
{
    Answer a;
    if (r.kind == Kind::Message) a.ok = true;
    if (r.kind == Kind::ErrorForm) a.button = FormButton::Abort;
    return a;
}

class HeadlessDialogsImpl final : public detail::Backend {
public:
    Answer Run(const Request& request) override
    {
        Responder& responder = detail::CurrentResponder();
        return responder ? responder(request) : DefaultAnswer(request);
    }

    int Begin(const Request& request) override
    {
        int id = nextId_++;
        answers_[id] = Run(request);
        return id;
    }

    bool Poll(int id, Answer* answer) override
    {
        auto it = answers_.find(id);
        if (it == answers_.end()) return false;
        *answer = it->second;
        // An answer is handed out once: a second Poll with the same id returns false, just as an
        // unknown id does.
        answers_.erase(it);
        return true;
    }

    bool ClipboardHasText() override { return !clipboard_.empty(); }
    void ClipboardSetText(const std::string& text) override { clipboard_ = text; }
    std::string ClipboardGetText() override { return clipboard_; }

private:
    std::map<int, Answer> answers_;
    int nextId_ = 1;
    std::string clipboard_;
};

}  // namespace

namespace detail {

Backend& HeadlessDialogs()
{
    static HeadlessDialogsImpl backend;
    return backend;
}

}  // namespace detail
}  // namespace dialogs
