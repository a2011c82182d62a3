#pragma once
// Runtime errors of scripts and built-ins travel as one native exception carrying one value.
#include <cstdint>

#include "runner/Code/RValue.h"

class QBKSLException {
public:
    // Takes a reference to the value.
    explicit QBKSLException(const RValue& value);
    QBKSLException(const QBKSLException& other);
    QBKSLException& operator=(const QBKSLException& other);
    ~QBKSLException();

    RValue value;
};

// While set, VM_Error only raises g_ErrorOccurred and returns.
extern uint8_t g_SuppressErrors;
extern bool g_ErrorOccurred;

// Formats into at most 1023 characters and throws a QBKSLException carrying the text; returns
// only while errors are suppressed.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VM_ErrorMessage(const char* text);

// The message of an exception raised by VM_Error; the empty text for other thrown values.
const char* QBKSLException_Message(const QBKSLException& e);
