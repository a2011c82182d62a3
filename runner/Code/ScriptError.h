#pragma once
// Runtime errors of scripts and built-ins, and every value a script throws, travel as one
// native exception carrying one value. Runtime errors carry a struct of class "QBKSLException"
// with the members "message", "longMessage", "script", "line" and "stacktrace".
// Declared with the values, which raise errors everywhere.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

class QBKSLException {
public:
    // Takes a reference to the value.
    explicit QBKSLException(const RValue& value);
    // Builds the exception struct. The stack texts are memory-manager texts, freed here.
    QBKSLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                   const char* scriptName, int32_t line, char** stackTexts, int32_t stackCount);
    QBKSLException(const QBKSLException& other);
    QBKSLException& operator=(const QBKSLException& other);
    ~QBKSLException();

    RValue value;
};

// While set, VM_Error only raises g_ErrorOccurred and returns.
extern uint8_t g_SuppressErrors;
// What scripts read as error_occurred: a report was shown, or an error was raised while errors
// were suppressed.
extern bool g_ErrorOccurred;

// Formats into at most 1023 characters and throws a QBKSLException carrying the exception
// struct; returns only while errors are suppressed.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is never read as a format.
void VM_ErrorMessage(const char* text);
void VM_ReportTypeError(const char* text);

// A struct of class "QBKSLException".
bool QBKSLException_IsStruct(const RValue* value);
// The "message" of an exception struct, the text of a thrown string, else the empty text.
const char* QBKSLException_Message(const QBKSLException& e);

// The script call-stack text that error structs and warnings embed: always empty.
const char* VM_GetCallstackText();
