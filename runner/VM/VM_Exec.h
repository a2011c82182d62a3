#pragma once
// The bytecode interpreter: running a code entry for a self and an other, its fatal errors,
// the stack-overflow guard and the hand-over of script exceptions to bytecode try blocks.
// Declared here so that code entries and objects can run code; defined in runner/VM.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

class CCode;
class CInstance;
class QBObjectBase;
struct VMFrame;

// Start-up step "VM Init" and the matching shutdown step.
void VM_Init();
void VM_Shutdown();
// Registers the internal built-ins of bytecode try blocks ("@@try_hook@@", "@@try_unhook@@",
// "@@throw@@", "@@finish_catch@@", "@@finish_finally@@"), a run inside the internal group.
void VM_AddTryRows();

// Runs the code to its end; result (may be null) receives the returned value. The argc values
// move into the run bitwise and come back, as they stand at the end, into args. Without locals
// the run makes (and releases) its own.
void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, QBObjectBase* locals, int argc,
                    RValue* args);

// Runs the bytecode script of a method value: new locals whose enclosing scope is the method's
// scope object, arguments padded to the method's "length", the locals freed afterwards unless
// the code keeps them (flag bits 0 and 1).
class CScriptRef;
void VM_RunMethodScript(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                        RValue* args);

// A new struct of class "Locals" with that slot count and no outer scope.
QBObjectBase* VM_NewLocals(int32_t slotCount);

// The interpreter's fatal error: reported, then the process ends with exit code -1. While errors
// are suppressed, or when the fatal hook returns, the run stops after the current instruction.
void VM_ExecError(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests capture fatal errors here instead of ending the process; the hook sees the formatted
// text and may throw. Null puts the default back.
using VMExecErrorHook = void (*)(const char* message);
void VM_SetExecErrorHook(VMExecErrorHook hook);

// Pumped every 4096 branches, so that a long loop still takes in a quit request. Installed
// at start-up; null (the default) pumps nothing.
// Calls of id 500000 and up reach extension function (id - 500000) through this; until the
// extension module installs it they raise "not implemented: extension function <n>".
using VMExtensionCall = void (*)(CInstance* self, CInstance* other, int32_t function, int argc, RValue* args,
                                 RValue* result);
void VM_SetExtensionCall(VMExtensionCall call);

using VMMessagePump = void (*)();
void VM_SetMessagePump(VMMessagePump pump);

// True when a try record with a catch or finally target is active in any running frame.
bool VM_HasScriptTryHandler();
// Makes the value the pending exception and looks for its handler (see VM_ExecTry.cpp).
void VM_ThrowValue(const RValue* value);
// Throws a new "Error" struct named "ReferenceError" with the message. Compiled code catches it
// like any thrown value.
void VM_ThrowReferenceError(const char* message);

// Decodes one typed operand of the value stack (an operand type of the bytecode: 0 double,
// 1 float, 2 int32, 3 int64, 4 bool, 5 whole value, 6 string, 9 undefined) into out and answers
// the read pointer moved past it. Numbers of every width become Number values (a bool a Bool
// holding its number); a string or whole value is moved bitwise, no reference taken. Types 7
// and 8 and those above 9 leave out and the pointer as they were.
const uint8_t* VM_ReadStackValue(RValue* out, uint32_t type, const uint8_t* at);

// The script call-stack text that error structs and warnings embed: always empty.
const char* VM_GetCallstackText();

// The interpreter's run state as error reports see it.
VMFrame* VM_CurrentFrame();

// "-trace": logs each run and script call.
extern bool g_VMTrace;
// Debug commands "VMBadRefsIgnore" (on) and "VMBadRefsCrash" (off): an undefined or unset target
// of a computed access reads undefined and drops writes instead of raising.
extern bool g_VMBadRefsIgnore;
// Whether the debugger link's server exists: runs then take the loop with debugger hooks.
extern bool g_VMDebugServer;

// Native stack kept free below the guard's limit; a run or call that finds less reports
// "Stack Overflow detected!!! exiting...". Tests may raise it to provoke the guard.
void VM_SetStackMargin(size_t bytes);
size_t VM_StackMargin();
// The most a run's value stack may hold (1 GiB by default): a call that would need more reports
// a stack overflow as the native guard does, instead of growing until memory runs out.
void VM_SetValueStackLimit(size_t bytes);

// Counters of the interpreter (runs, returns, branches).
struct VMCounters {
    uint64_t runs;
    uint64_t returns;
    uint64_t branches;
    uint64_t stackGrownBytes;  // added to stack blocks by bytecode calls
};
const VMCounters& VM_GetCounters();

// Forces the loop with debugger hooks for every run (tests compare both loops).
void VM_SetForceDebugLoop(bool on);
