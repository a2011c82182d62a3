/*
 * Turns runtime errors into a native exception whose value is a struct scripts can read, and gets
 * the message back from whatever was thrown. VM_Error formats its text and passes it to
 * Error_BuildAndRaise, unless suppression reduces the error to a flag. The long constructor fills
 * the struct, links it to a fresh prototype and uses up the stack texts. Copying, assignment and
 * destruction manage the carried value's reference, so each exception object can be destroyed
 * independently.
 */
#include "runner/Code/ScriptError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Object/StructText.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Variable/Variable_Names.h"

uint8_t g_SuppressErrors = 0;
bool g_ErrorOccurred = false;

namespace {
constexpr const char* kClassName = "QBKSLException";
constexpr uint32_t kDataMember = 1 | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
constexpr uint32_t kRuntimeMember = MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// Every exception struct gets a prototype of its own.
QBObjectBase* NewExceptionPrototype()
{
    RValue value = RValue_Undefined();
    QBObjectBase* prototype = VM_NewStruct(&value);
    // The brackets keep this name different from kClassName, so QBKSLException_IsStruct does not
    // take a prototype for an exception.
    prototype->className = "[[QBKSLException]]";
    prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
    // Ends the prototype chain here.
    prototype->prototype = nullptr;
    prototype->getOwnProperty = JS_GetOwnProperty;
    Struct_SetObject(prototype, "toString", JS_NewNativeFunction(StructText_ToStringRoutine(true), 0, false), kRuntimeMember);
    return prototype;
}

void SetStackTrace(QBObjectBase* object, char** texts, int32_t count)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    // With no frames, or when storage cannot be had, the array stays empty and the struct still
    // gets its "stacktrace" member.
    if (count > 0 && Array_Grow(array, count)) {
        for (int32_t i = 0; i < count; ++i) RValue_SetString(&array->items[i], texts[i] ? texts[i] : "");
    }
    RValue value = RValue_Undefined();
    value.kind = KIND_ARRAY;
    value.pArray = array;
    Struct_SetValue(object, "stacktrace", &value, kDataMember);
    RValue_Free(&value);
}

const RValue* MemberOrNull(const RValue* structValue, const char* name)
{
    // A negative id means the name has no slot, which reads here as a missing member.
    int32_t id = Variable_FindSlotForName(name);
    return id < 0 ? nullptr : structValue->pObj->FindOwnCell(id);
}
}  // namespace

QBKSLException::QBKSLException(const RValue& v) { RValue_CopyConstruct(&value, &v); }

QBKSLException::QBKSLException(CInstance*, CInstance*, const char* message, const char* longMessage,
                               const char* scriptName, int32_t line, char** stackTexts, int32_t stackCount)
{
    value = RValue_Undefined();
    JS_NewObject(&value);
    QBObjectBase* object = value.pObj;
    object->className = kClassName;
    object->SetPrototype(NewExceptionPrototype());
    // The prototype link is reported to the collector after it is stored.
    GC_WriteBarrier(object, object->prototype);
    Struct_SetString(object, "message", message ? message : "", kDataMember);
    Struct_SetString(object, "longMessage", longMessage ? longMessage : "", kDataMember);
    Struct_SetString(object, "script", scriptName ? scriptName : "unknown", kDataMember);
    Struct_SetReal(object, "line", line, kDataMember);
    SetStackTrace(object, stackTexts, stackCount);
    // The array already holds copies of these texts. Only the texts are freed; the pointer table
    // itself remains the caller's.
    for (int32_t i = 0; i < stackCount; ++i) MEM_FREE(stackTexts[i]);
}

QBKSLException::QBKSLException(const QBKSLException& other) { RValue_CopyConstruct(&value, &other.value); }
QBKSLException& QBKSLException::operator=(const QBKSLException& other)
{
    // Assign rather than CopyConstruct, because this value may already own something that has to
    // be released.
    RValue_Assign(&value, &other.value);
    return *this;
}
QBKSLException::~QBKSLException() { RValue_Free(&value); }

void VM_Error(const char* format, ...)
{
    // While errors are suppressed, the code after a VM_Error call does run, so callers need a
    // usable result to return.
    if (g_SuppressErrors) {
        g_ErrorOccurred = true;
        return;
    }
    // The inner block ends the locale scope and the argument list before the raise, which normally
    // leaves by an exception.
    char text[1024];
    {
        CLocaleScope c;
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format ? format : "", ap);
        va_end(ap);
    }
    Error_BuildAndRaise(text, false, false);
}

void VM_ErrorMessage(const char* text) { VM_Error("%s", text ? text : ""); }

void VM_ReportTypeError(const char* text) { VM_Error("%s", text ? text : ""); }

// Error reports list the script frames themselves (Error_CollectStackTexts).
const char* VM_GetCallstackText() { return ""; }

// Decides by the text of the class name, not by its address or the prototype, so a struct given
// the same class name also passes.
bool QBKSLException_IsStruct(const RValue* value)
{
    return RValue_GetKind(value) == KIND_OBJECT && value->pObj && value->pObj->className &&
           std::strcmp(value->pObj->className, kClassName) == 0;
}

const char* QBKSLException_Message(const QBKSLException& e)
{
    if (QBKSLException_IsStruct(&e.value)) {
        // An exception struct whose "message" member is gone gives the empty text.
        const RValue* message = MemberOrNull(&e.value, "message");
        return message ? RValue_GetStringOrEmpty(message) : "";
    }
    return RValue_GetStringOrEmpty(&e.value);
}
