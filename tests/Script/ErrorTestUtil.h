#pragma once
// Helpers of the error tests: a fixture that puts the error state, the run-state hooks and the
// script frame chain back after each test and captures the memory log, and readers for the
// members of an exception struct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

class ErrorStateFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        m_memoryLog = g_MemoryLog;
        // Set aside, not shared: a report in the test releases the text it replaces.
        m_errorLast = g_ErrorLast;
        g_ErrorLast = nullptr;
        m_hooks = g_RunStateHooks;
        m_frames = g_ScriptFrameHead;
        g_MemoryLog = &log;
        g_RunStateHooks = {};
        g_ScriptFrameHead = nullptr;
        g_EventType = 0;
        g_EventNumber = 0;
        g_EventObject = 0;
        g_EventAction = 0;
        g_PendingRoom = PENDING_ROOM_NONE;
        g_Headless = true;
        g_ShowErrorDialogs = true;
        g_AbortOnError = false;
        g_FatalError = false;
        g_ErrorOccurred = false;
        g_SuppressErrors = 0;
    }
    void TearDown() override
    {
        g_MemoryLog = m_memoryLog;
        if (g_ErrorLast) RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = m_errorLast;
        g_RunStateHooks = m_hooks;
        g_ScriptFrameHead = m_frames;
        g_EventType = g_EventNumber = g_EventObject = g_EventAction = 0;
        g_PendingRoom = PENDING_ROOM_NONE;
        g_Headless = false;
        g_ShowErrorDialogs = true;
        g_AbortOnError = false;
        g_FatalError = false;
        g_ErrorOccurred = false;
        g_SuppressErrors = 0;
        dialogs::SetResponder(nullptr);
        ObjectFixture::TearDown();
    }

    // The memory log as the error reports see it. The real one is kept for child processes.
    CaptureConsole log;
    tagIConsole* m_memoryLog = nullptr;

private:
    RefCountedString* m_errorLast = nullptr;
    RunStateHooks m_hooks = {};
    ScriptFrame* m_frames = nullptr;
};

// The value that f throws as a QBKSLException; undefined when it throws nothing.
template <class F>
Value ThrownBy(F&& f)
{
    Value thrown;
    try {
        f();
    } catch (const QBKSLException& e) {
        RValue_Assign(&thrown.v, &e.value);
    }
    return thrown;
}

// A member of a struct value as a bitwise copy; unset when missing.
inline RValue MemberOf(const Value& object, const char* name)
{
    RValue out = RValue_Unset();
    if (RValue_GetKind(&object.v) == KIND_OBJECT && object.v.pObj) JS_GetOwnProperty(object.v.pObj, &out, name);
    return out;
}

inline std::string StringMember(const Value& object, const char* name)
{
    RValue member = MemberOf(object, name);
    return RValue_GetKind(&member) == KIND_STRING ? RValue_GetStringOrEmpty(&member) : "<not a string>";
}

inline std::vector<std::string> StackTraceOf(const Value& object)
{
    std::vector<std::string> texts;
    RValue member = MemberOf(object, "stacktrace");
    if (RValue_GetKind(&member) != KIND_ARRAY || !member.pArray) return texts;
    for (int32_t i = 0; i < member.pArray->length; ++i) texts.push_back(RValue_GetStringOrEmpty(&member.pArray->items[i]));
    return texts;
}

// Script frames pushed for the length of a scope, outermost first.
class FrameStack {
public:
    struct Entry {
        const char* name;
        int32_t line;
    };
    explicit FrameStack(std::initializer_list<Entry> entries)
    {
        m_saved = g_ScriptFrameHead;
        m_frames.resize(entries.size());
        size_t i = 0;
        for (const Entry& e : entries) ScriptFrame_Push(&m_frames[i++], e.name, e.line);
    }
    ~FrameStack() { ScriptFrame_Restore(m_saved); }
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;

private:
    std::vector<ScriptFrame> m_frames;
    ScriptFrame* m_saved = nullptr;
};
