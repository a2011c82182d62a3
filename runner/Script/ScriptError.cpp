/*
 * Implements the exception that carries a script error's value, and the functions that raise it.
 * Each exception holds its own reference to the value, taken on construction and given up in the
 * destructor, so copies made while it is thrown stay balanced.
 */
#include "runner/Script/ScriptError.h"

#include <cstdarg>
#include <cstdio>

#include "runner/Code/CLocale.h"

uint8_t g_SuppressErrors = 0;
bool g_ErrorOccurred = false;

QBKSLException::QBKSLException(const RValue& v) { RValue_CopyConstruct(&value, &v); }
QBKSLException::QBKSLException(const QBKSLException& other) { RValue_CopyConstruct(&value, &other.value); }
QBKSLException& QBKSLException::operator=(const QBKSLException& other)
{
    RValue_Assign(&value, &other.value);
    return *this;
}
QBKSLException::~QBKSLException() { RValue_Free(&value); }

void VM_Error(const char* format, ...)
{
    if (g_SuppressErrors) {
        g_ErrorOccurred = true;
        return;
    }
    char text[1024];
    {
        CLocaleScope c;
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
    }
    RValue message;
    RValue_InitString(&message, text);
    QBKSLException e(message);
    // The exception has its own reference by now, and nothing after the throw would run to release
    // this one.
    RValue_Free(&message);
    throw e;
}

// Passed as an argument, not as the format, so a percent sign in the text is kept as it is.
void VM_ErrorMessage(const char* text) { VM_Error("%s", text ? text : ""); }

const char* QBKSLException_Message(const QBKSLException& e) { return RValue_GetStringOrEmpty(&e.value); }
