#pragma once
// The message a call raises as a script exception, or "" when it raises nothing.
#include <string>

#include "runner/Code/ScriptError.h"

template <class F>
std::string RaisedMessage(F&& f)
{
    try {
        f();
    } catch (const QBKSLException& e) {
        return QBKSLException_Message(e);
    }
    return "";
}
