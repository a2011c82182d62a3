#pragma once
// The run frame of a bytecode run: what the interpreter keeps of each run and the debugger
// reads of a paused one (code, position, self and other, locals, stack).
#include <cstdint>

class CCode;
class CInstance;
class QBObjectBase;
class VMBuffer;
struct RValue;
struct VMFastOp;
struct VMFrame;

using VMHandlerFn = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

struct VMFrame {
    VMFrame* inner;
    VMFrame* outer;
    uint8_t* stackBlock;
    int32_t localsOwned;  // 1: supplied by the caller or none; 0: made here and released here
    QBObjectBase* locals;
    CInstance* self;
    CInstance* other;
    CCode* code;
    uint8_t* args;  // argc values of 16 bytes
    int32_t argc;
    const uint32_t* words;
    uint8_t* callBase;
    VMBuffer* buffer;
    VMBuffer* debugBuffer;
    int32_t sourceIndex;
    const char* codeName;
    int32_t stackSize;
    int32_t pc;
    int32_t instrIndex;
    int32_t callDepth;
    int32_t codeLength;
    int32_t instrOffset;
    VMHandlerFn* handlers;
    const int32_t* wordMap;
    const VMFastOp* fastOps;  // the fast loop's form of the buffer (VM_ExecFast.h)
    // Where the arguments of the native routine being called lie (the try hook records the
    // stack position above them).
    uint8_t* nativeCallAt;
    int32_t nativeCallArgc;
    // A fatal error stopped the run (errors suppressed): what the stack holds is no result.
    bool stopped;
    // A ret or exit ended the run (rather than running off the end of the code).
    bool returned;
    // Where the stack stood when an exception left the instruction at instrOffset; null while
    // none is on its way out of the run.
    uint8_t* faultSp;
    // Where the stack stood when the instruction at instrOffset began (the loops set it before
    // each handler): an exception raised inside a call the instruction made, which has not left
    // it yet, finds that level's entries from here.
    uint8_t* instrSp;
    // Cells of the current locals by id (locals ids are variable ids, mostly kept in the
    // member map): valid while localCacheOwner is the current locals and that struct's
    // lookupCache still names this frame (removing a member or remaking the struct resets it).
    // Two ways per set, the newest first, so that two locals whose ids share their low bits do
    // not take each other's place in a loop.
    QBObjectBase* localCacheOwner;
    struct LocalCell {
        int32_t id;
        RValue* cell;
    } localCache[16][2];
};
