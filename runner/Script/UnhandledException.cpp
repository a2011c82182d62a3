/*
 * Ends the game when an exception was caught nowhere, after giving a handler installed by the game
 * a chance to run. F_ExceptionUnhandledHandler swaps the handler held in s_handler, and
 * VM_HandleUncaughtException calls it and exits with its result as the process code. Without a
 * handler, or when the handler throws, ComposeReport turns the value into text, which is shown as
 * a fatal error before the process exits with 1. Thrown values that are not exception structs are
 * reported through ThrownText as bare text.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/Base/NumberText.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructText.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// The installed handler; an object value is kept alive in the object container.
RValue s_handler = RValue_Undefined();

bool IsFunctionIndexKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// A number names a built-in or a script, and becomes the method value that calling it makes.
bool MethodFromIndex(int32_t index, RValue* out)
{
    // Indexes from the end of the built-ins up to the script base name nothing and are refused.
    const bool names = index >= 0 && (index < Function_Count() || (index >= SCRIPT_ID_BASE && Script_Exists(index)));
    if (!names) return false;
    Method_FromFunctionId(out, nullptr, nullptr, index);
    return true;
}

std::string NumberText(double x)
{
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    // Also catches negative zero, which compares equal to 0.
    if (x == 0) return "0";
    char buffer[64];
    return NumberText_Format(buffer, &x, 0, sizeof buffer) ? buffer : "";
}

std::string ValueText(RValue* value)
{
    char* text = nullptr;
    int capacity = 0;
    RValue_AppendText(&text, &capacity, value);
    // The text is copied out before the buffer, which belongs to this function, is freed.
    std::string s = text ? text : "";
    MEM_FREE(text);
    return s;
}

// The text of a thrown value that is no exception struct.
std::string ThrownText(RValue* value)
{
    switch (RValue_GetKind(value)) {
    case KIND_STRING: return RValue_GetStringOrEmpty(value);
    case KIND_NUMBER: return NumberText(value->val);
    case KIND_INT32: return NumberText(value->v32);
    case KIND_INT64: return NumberText(static_cast<double>(value->v64));
    case KIND_UNDEFINED: return "undefined";
    case KIND_NULL: return "null";
    case KIND_BOOL: return value->val != 0 ? "true" : "false";
    case KIND_OBJECT: {
        if (!value->pObj) return "null";
        RValue out = RValue_Undefined();
        std::string s;
        if (Object_CallToString(value->pObj, &out)) {
            const uint32_t k = RValue_GetKind(&out);
            // An object or array returned by the toString call goes to ValueText, not back into
            // ThrownText, so this function recurses one level at most.
            s = k == KIND_OBJECT || k == KIND_ARRAY ? ValueText(&out) : ThrownText(&out);
        } else {
            StructText_Of(value->pObj, true, &out);
            s = RValue_GetStringOrEmpty(&out);
        }
        RValue_Free(&out);
        return s;
    }
    default: return "[[unknown]]";
    }
}

// Needs a value whose pObj is not null. The pointer returned leads into the struct; null means the
// name is unknown or the struct has no such member of its own.
const RValue* Member(const RValue* structValue, const char* name)
{
    int32_t id = Variable_FindSlotForName(name);
    return id < 0 ? nullptr : structValue->pObj->FindOwnCell(id);
}

void ComposeReport(RValue* exception, TErrStreamConsole* report)
{
    if (!QBKSLException_IsStruct(exception)) {
        report->Output("%s\n", ThrownText(exception).c_str());
        return;
    }
    const std::string rule(92, '#');
    report->Output("%s\n", rule.c_str());
    if (const RValue* longMessage = Member(exception, "longMessage")) {
        // A plain copy, since the text helpers take a non-const value; it is not released, as the
        // struct still owns the contents.
        RValue copy = *longMessage;
        report->Output("%s", RValue_GetKind(&copy) == KIND_STRING ? RValue_GetStringOrEmpty(&copy)
                                                                   : ValueText(&copy).c_str());
    }
    report->Output("%s\n", rule.c_str());
    const RValue* stack = Member(exception, "stacktrace");
    // The report stops after the closing rule when there is no stack array.
    if (!stack || RValue_GetKind(stack) != KIND_ARRAY || !stack->pArray) return;
    RefDynamicArrayOfRValue* array = stack->pArray;
    for (int32_t i = 0; i < array->length; ++i) {
        RValue* element = &array->items[i];
        if (RValue_GetKind(element) == KIND_STRING)
            report->Output("%s\n", RValue_GetStringOrEmpty(element));
        else
            report->Output("%s\n", ValueText(element).c_str());
    }
}

// The consoles flush every line; what else is buffered goes out before the process ends.
[[noreturn]] void EndProcess(int code)
{
    // _Exit skips exit handlers and static destructors and need not flush streams, hence the
    // explicit flush.
    std::fflush(nullptr);
    std::_Exit(code);
}
}  // namespace

namespace {
// "exception_unhandled_handler" (handler): installs the handler that an uncaught exception
// runs and answers the one it replaces; undefined removes it. A number names a built-in or a
// script.
BUILTIN(F_ExceptionUnhandledHandler)
{
    RValue handler = RValue_Undefined();
    // A call without arguments counts as undefined and so removes the handler.
    const RValue* given = argc > 0 ? &args[0] : &handler;
    const uint32_t kind = RValue_GetKind(given);
    // Both kinds of bad argument return before s_handler is touched, so the current handler stays
    // installed.
    if (IsFunctionIndexKind(kind)) {
        const int32_t index = RValue_ToInt32(given);
        if (!MethodFromIndex(index, &handler)) {
            VM_Error("attempting to call invalid function with script index %d", index);
            return;
        }
    } else if (kind != KIND_UNDEFINED) {
        if (!JS_IsCallable(given)) {
            VM_Error("argument needs to be callable");
            return;
        }
        RValue_CopyConstruct(&handler, given);
    }
    // Removal comes first: when the same object is installed again, adding before removing could
    // leave it without its entry in the container.
    if (RValue_GetKind(&s_handler) == KIND_OBJECT && s_handler.pObj) ObjectContainer_Remove(s_handler.pObj);
    if (RValue_GetKind(&handler) == KIND_OBJECT && handler.pObj) ObjectContainer_Add(handler.pObj);
    // The old value moves into the result and the new one into s_handler by plain copies, so
    // neither is released here.
    RValue_Free(result);
    *result = s_handler;
    s_handler = handler;
}

const BuiltinFunctionRow kRows[] = {
    {"exception_unhandled_handler", 1, F_ExceptionUnhandledHandler},
};
}  // namespace

void UnhandledException_AddRows() { Function_AddTable(kRows); }

void VM_HandleUncaughtException(const RValue* exception)
{
    RValue value;
    // A copy of its own, because the exception of a failing handler replaces it below.
    RValue_CopyConstruct(&value, exception);
    if (JS_IsCallable(&s_handler)) {
        RValue result = RValue_Undefined();
        try {
            CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
            RValue* args[1] = {&value};
            VM_CallMethod(global, global, &result, 1, &s_handler, args);
            g_SuppressErrors = 1;
            EndProcess(RValue_ToInt32(&result));
        } catch (const QBKSLException& failed) {
            // The handler failed in turn: that failure is reported instead, and is final.
            RValue_Assign(&value, &failed.value);
        }
    }
    TErrStreamConsole report;
    try {
        ComposeReport(&value, &report);
    } catch (const QBKSLException&) {
        // A value whose text cannot be made still ends the game; what was composed is shown.
    }
    Error_ShowFatal(report.GetText() ? report.GetText() : "", true);
    EndProcess(1);
}
