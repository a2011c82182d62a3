/*
 * Answers dialogs with SDL message boxes or with a session of the program that program::Find
 * returns, and logs the text when neither can ask. Run tries the message box first and the program
 * second; Begin tries the program first and falls back to Run. Requests started by Begin wait in a
 * map until Poll collects them. The clipboard is SDL's while its video is up and a local string
 * otherwise.
 */
#include <cstring>
#include <map>
#include <memory>

#include "platform/dialogs/DialogProgram.h"
#include "platform/dialogs/DialogsBackend.h"
#include "platform/window/Window.h"
#include "platform/window/sdl/SdlShell.h"

namespace dialogs {
namespace {

std::string Describe(const Request& r)
{
    return r.caption.empty() ? r.prompt : r.caption + ": " + r.prompt;
}

int ShowButtons(const Request& r, const SDL_MessageBoxButtonData* buttons, int count, Uint32 flags)
{
    SDL_MessageBoxData box;
    // Zeroing also clears the parent window and the colour scheme, which SDL takes as no parent
    // and its default colours.
    std::memset(&box, 0, sizeof box);
    box.flags = flags;
    box.title = r.caption.c_str();
    box.message = r.prompt.c_str();
    box.numbuttons = count;
    box.buttons = buttons;
    // SDL leaves -1 for a box closed without pressing a button, so a box that could not be shown
    // is reported as -2 to keep the two apart.
    int pressed = -1;
    if (Sdl().ShowMessageBox(&box, &pressed) != 0) return -2;
    return pressed;
}

Answer ShowOnDisplay(const Request& r, bool* shown)
{
    Answer a;
    *shown = true;
    switch (r.kind) {
    case Kind::Message:
        *shown = Sdl().ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, r.caption.c_str(), r.prompt.c_str(), nullptr) == 0;
        a.ok = true;
        return a;
    case Kind::Question: {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        };
        int pressed = ShowButtons(r, buttons, 2, SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT);
        *shown = pressed != -2;
        a.ok = pressed == 1;
        return a;
    }
    case Kind::ErrorForm: {
        // SDL's box closes on any button; the caller shows it again after Copy and Clear.
        SDL_MessageBoxButtonData buttons[4];
        int n = 0;
        // Return and Escape both press Abort. The ids are the FormButton values themselves, so the
        // result converts straight back; without Ignore the entries stay contiguous and n ends at
        // 3 instead of 4.
        buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                        int(FormButton::Abort), "Abort"};
        if (r.canIgnore) buttons[n++] = {0, int(FormButton::Ignore), "Ignore"};
        buttons[n++] = {0, int(FormButton::Copy), "Copy"};
        buttons[n++] = {0, int(FormButton::Clear), "Clear"};
        int pressed = ShowButtons(r, buttons, n, SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT);
        *shown = pressed != -2;
        a.button = pressed >= 0 ? FormButton(pressed) : pressed == -1 ? FormButton::Abort : FormButton::None;
        return a;
    }
    // SDL has no box for the remaining kinds; shown = false sends Run on to the program.
    default:
        *shown = false;
        return a;
    }
}

struct Pending {
    std::unique_ptr<program::Session> session;
    Answer answer;
};

class SdlDialogsImpl final : public detail::Backend {
public:
    Answer Run(const Request& r) override
    {
        if (window::HasRealDisplay()) {
            bool shown = false;
            Answer a = ShowOnDisplay(r, &shown);
            if (shown) return a;
        }
        program::Program p = program::Find();
        program::Session session;
        if (r.kind != Kind::Message && r.kind != Kind::ErrorForm && session.Start(p, r)) {
            session.Poll(true);
            return session.Result();
        }
        // Nobody to ask: the text goes to the log and the dialog counts as cancelled.
        detail::Log(Describe(r));
        Answer a;
        a.ok = r.kind == Kind::Message;
        return a;
    }

    // Blocks while a message box is open if the session cannot start, because Run then produces
    // the answer before the id is returned.
    int Begin(const Request& r) override
    {
        int id = nextId_++;
        Pending& p = pending_[id];
        auto session = std::make_unique<program::Session>();
        if (session->Start(program::Find(), r))
            p.session = std::move(session);
        else
            p.answer = Run(r);
        return id;
    }

    bool Poll(int id, Answer* answer) override
    {
        auto it = pending_.find(id);
        if (it == pending_.end()) return false;
        // Without a session the answer was already stored by Begin. With one, an unfinished
        // session keeps its entry, so false can mean either "not yet" or an unknown id.
        if (it->second.session) {
            if (!it->second.session->Poll(false)) return false;
            it->second.answer = it->second.session->Result();
        }
        *answer = it->second.answer;
        pending_.erase(it);
        return true;
    }

    bool ClipboardHasText() override
    {
        return window::sdl::VideoUp() ? Sdl().HasClipboardText() == SDL_TRUE : !fallback_.empty();
    }

    void ClipboardSetText(const std::string& text) override
    {
        if (window::sdl::VideoUp())
            Sdl().SetClipboardText(text.c_str());
        else
            fallback_ = text;
    }

    std::string ClipboardGetText() override
    {
        if (!window::sdl::VideoUp()) return fallback_;
        char* text = Sdl().GetClipboardText();
        // The text is copied before SDL's own buffer is released, and a null result becomes an
        // empty string because std::string cannot be built from null.
        std::string out = text ? text : "";
        Sdl().free(text);
        return out;
    }

private:
    std::map<int, Pending> pending_;
    int nextId_ = 1;
    std::string fallback_;
};

}  // namespace

namespace detail {

Backend& SdlDialogs()
{
    static SdlDialogsImpl backend;
    return backend;
}

}  // namespace detail
}  // namespace dialogs
