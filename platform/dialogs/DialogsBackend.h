/*
 * Declares the interface a dialog backend implements: Run answers a request directly, while Begin
 * returns an id that the caller passes to Poll until it yields true. The clipboard goes through
 * the same object.
 */
#pragma once
// What a shell backend provides behind platform/dialogs/Dialogs.h (platform use only).
#include "platform/dialogs/Dialogs.h"

namespace dialogs::detail {

class Backend {
public:
    virtual ~Backend() = default;
    virtual Answer Run(const Request& request) = 0;
    virtual int Begin(const Request& request) = 0;
    virtual bool Poll(int id, Answer* answer) = 0;
    virtual bool ClipboardHasText() = 0;
    virtual void ClipboardSetText(const std::string& text) = 0;
    virtual std::string ClipboardGetText() = 0;
};

Backend& SdlDialogs();
Backend& HeadlessDialogs();
void Log(const std::string& line);
Responder& CurrentResponder();

}  // namespace dialogs::detail
