#pragma once
// Message boxes, the error form, text-input and file dialogs, and the clipboard.
// Under SDL: SDL's message box when a display exists (else the text is logged), and a desktop
// dialog program from the PATH (zenity, else kdialog) for what SDL cannot show, else the
// dialog counts as cancelled. Headless: a scripted responder answers at once.
#include <functional>
#include <string>

namespace dialogs {

enum class Kind { Message, Question, Input, Login, OpenFile, SaveFile, ErrorForm };

struct Request {
    Kind kind = Kind::Message;
    std::string caption;
    std::string prompt;        // message text, question, input prompt, error text
    std::string text;          // default input text, default user name, default file name
    std::string password;      // default password (login)
    std::string filter;        // file dialogs: "Description|*.a;*.b|Description|*.c"
    std::string directory;     // file dialogs: starting folder
    std::string defaultExtension;   // save dialog: added to a name typed without one
    bool canIgnore = false;    // error form: offer Ignore
};

// Buttons of the error form.
enum class FormButton { None, Abort, Ignore, Copy, Clear };

struct Answer {
    bool ok = false;           // OK, Yes, or a file chosen
    std::string text;          // entered text, user name, file name
    std::string password;
    FormButton button = FormButton::None;
};

// Modal dialogs (headless: answered by the responder).
void ShowMessage(const std::string& caption, const std::string& text);
bool ShowQuestion(const std::string& caption, const std::string& prompt);
// True with the entered text on OK; false (result untouched) on cancel.
bool InputQuery(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                std::string* result);
bool OpenFileDialog(const std::string& filter, const std::string& name, const std::string& directory,
                    const std::string& title, std::string* chosen);
bool SaveFileDialog(const std::string& filter, const std::string& name, const std::string& directory,
                    const std::string& title, const std::string& defaultExtension, std::string* chosen);
// The error form: 1 Abort, 0 Ignore, -1 when it cannot be shown. Copy puts the text on the
// clipboard and Clear forgets it (Copy then does nothing); either shows the form again.
int ShowErrorForm(const std::string& caption, const std::string& text, bool canIgnore);
Answer Run(const Request& request);

// Dialogs that do not hold the caller: Begin answers an id (> 0), Poll answers true once the
// answer is there. Under SDL without a dialog program a message or question is shown modally
// inside Begin.
int Begin(const Request& request);
bool Poll(int id, Answer* answer);

// The clipboard holds UTF-8 text; an empty text empties it.
bool ClipboardHasText();
void ClipboardSetText(const std::string& text);
std::string ClipboardGetText();

// Where texts go that cannot be shown (default: standard error).
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// Headless: the responder answers every dialog. The default one confirms messages, aborts
// error forms and cancels everything else.
using Responder = std::function<Answer(const Request&)>;
void SetResponder(Responder responder);

}  // namespace dialogs
